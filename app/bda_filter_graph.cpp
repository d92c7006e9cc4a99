#include "app/bda_filter_graph.h"

CBDAFilterGraph::CBDAFilterGraph() = default;

CBDAFilterGraph::~CBDAFilterGraph() { ClearPsiPids(); }

void CBDAFilterGraph::ClearPsiPids() {
  CriticalSectionGuard lock(pidListLock);
  FreeCircularList(psiPids);
}

void CBDAFilterGraph::OnThreadMessage(UINT, WPARAM, LPARAM) {}
