#include "app/bda_filter_graph.h"

#include <objbase.h>

#include <cstdio>

#include "app/error_box.h"
#include "common/format_text.h"

HWND g_ChannelDialog = nullptr;

namespace {

// Numbers the graphs of one start.
unsigned g_graphNumber = 1;

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

void ResetGraphNumbering() { g_graphNumber = 1; }

CBDAFilterGraph::CBDAFilterGraph() {
  // The locks exist as members; a Start that throws unwinds them with the object.
  Start();
  FormatText(graphName, sizeof graphName, "T%u", g_graphNumber++);
}

CBDAFilterGraph::~CBDAFilterGraph() {
  if (!shutDown_ && !Shutdown()) {
    WaitUntilGone();
    ReleaseEverything();
  }
}

bool CBDAFilterGraph::Shutdown() {
  if (shutDown_) return true;
  // Stop dispatches the UI thread's messages while the graph thread tears the graphs down: the
  // one-second poll must not read what that teardown releases.
  shuttingDown_ = true;
  // Messages are handled in posting order: queued tunes, then the teardown, then the end.
  if (Running()) Post(WM_SET_MODE, 0, 0);
  try {
    Stop();
  } catch (const char* text) {
    // The thread may still be using the graphs: report, and leave them to it.
    ShowErrorBox("%s", text);
    return false;
  }
  ReleaseEverything();
  shutDown_ = true;
  return true;
}

void CBDAFilterGraph::Destroy(CBDAFilterGraph* graph) {
  if (graph && graph->Shutdown()) delete graph;
}

void CBDAFilterGraph::ReleaseEverything() {
  ReleaseAndClear(packetBuffer);
  ReleaseAndClear(sectionBuffer);
  ReleaseAndClear(audioRenderer);
  for (int slot = kLastSlot; slot >= kFirstSlot; --slot) ReleaseAndClear(filterSlots[slot]);
  if (registryKey) {
    RegCloseKey(registryKey);
    registryKey = nullptr;
  }
  for (IBaseFilter*& filter : tunerChain) ReleaseAndClear(filter);
  tunerChainLength = 0;
  ReleaseAndClear(networkProvider);
  ReleaseAndClear(smartTee);
  ReleaseAndClear(rendererControl);
  ReleaseAndClear(overlayCallback);
  ReleaseAndClear(playerGraph);
  ReleaseAndClear(tunerGraph);
  ClearPsiPids();
}

void CBDAFilterGraph::ClearPsiPids() {
  CriticalSectionGuard lock(pidListLock);
  FreeCircularList(psiPids);
}

void CBDAFilterGraph::PostTuneRequest(const TuneRequest& request, bool remember) {
  if (remember) currentChannel = request;
  auto* copy = static_cast<TuneRequest*>(CoTaskMemAlloc(sizeof(TuneRequest)));
  if (!copy) return;
  *copy = request;
  // Counting and posting under one lock: the graph thread's count always includes its message.
  CriticalSectionGuard lock(graphLock);
  if (!Post(WM_TUNE_REQUEST, 0, reinterpret_cast<LPARAM>(copy))) {
    CoTaskMemFree(copy);
    return;
  }
  ++pendingTuneCount;
}

void CBDAFilterGraph::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TUNE_REQUEST: {
      LONG pending;
      {
        CriticalSectionGuard lock(graphLock);
        pending = pendingTuneCount--;
      }
      auto* request = reinterpret_cast<TuneRequest*>(lParam);
      if (pending == 1 && request) TuneChannel(*request);  // the newest request still queued
      CoTaskMemFree(request);
      break;
    }
    case WM_SET_MODE: {
      CriticalSectionGuard lock(graphLock);
      SetMode(uint8_t(wParam), uint8_t(lParam));
      break;
    }
    case WM_POLL:
      Poll();
      break;
    default:
      break;
  }
}
