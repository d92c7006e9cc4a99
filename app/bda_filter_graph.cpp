#include "app/bda_filter_graph.h"

CBDAFilterGraph::CBDAFilterGraph() = default;

CBDAFilterGraph::~CBDAFilterGraph() { ClearPsiPids(); }

void CBDAFilterGraph::ClearPsiPids() {
  CriticalSectionGuard lock(pidListLock);
  psiPids.FreeAll();
}

void CBDAFilterGraph::OnThreadMessage(UINT, WPARAM, LPARAM) {}
