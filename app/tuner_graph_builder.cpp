// The tuner graph of a CBDAFilterGraph: built for TunerState 16 (live) or 32 (time-shift), torn
// down, and stopped. Every failed step takes back what the build added, so a failed build
// leaves the (reused) tuner graph empty and TunerState 0.
#include <windows.h>
#include <control.h>
#include <uuids.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "app/window_messages.h"
#include "dshow/sdk/interface_ids.h"

using Microsoft::WRL::ComPtr;

namespace {

// The filter that the next stage connects to: a chain length of 2 gives tunerChain[1]. An unset or
// out-of-range length gives null.
IBaseFilter* LastOfChain(const CBDAFilterGraph& graph) {
  int last = graph.tunerChainLength;
  if (last < 1 || last > 3) return nullptr;
  return graph.tunerChain[last - 1];
}

HWND MainWindow() { return g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr; }

}  // namespace

HRESULT CBDAFilterGraph::BuildTunerGraph(uint8_t target) {
  // A graph left from an earlier build is used again; DestroyTunerGraph releases it, after which
  // the next build creates a new one.
  if (!tunerGraph) {
    IFilterGraph2* created = nullptr;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, 0x17, IID_IFilterGraph2, reinterpret_cast<void**>(&created));
    if (FAILED(hr) || !created) {
      ShowErrorBox("Couldn't CoCreate IGraphBuilder\n");
      tunerState = 0;
      return E_FAIL;
    }
    tunerGraph = created;  // an IFilterGraph2 is an IGraphBuilder
  }
  if (target == 0) {
    tunerState = 0;
    return S_OK;
  }
  if (target != 16 && target != 32) {
    tunerState = 0;
    return E_FAIL;
  }
  // The last step of each rollback: the filter leaves the graph before its reference is dropped.
  auto removeProvider = [this] {
    if (networkProvider) tunerGraph->RemoveFilter(networkProvider);
    ReleaseAndNull(networkProvider);
  };
  // The provider comes first because AddTuner connects it to the tuner filter. When AddTuner fails
  // it has already taken back its own filter, so just the provider is left to remove.
  if (FAILED(AddNetworkProvider())) {
    tunerState = 0;
    return E_FAIL;
  }
  tunerChainLength = 0;
  if (FAILED(AddTuner())) {
    removeProvider();
    tunerState = 0;
    return E_FAIL;
  }

  // Live viewing needs no tee: the end of the tuner chain feeds the demux, which feeds the section
  // buffer. Each step relies on the slot filled by the one before it.
  if (target == 16) {
    bool built = false;
    if (FAILED(AddDemux())) {
      ShowErrorBox("Can not load demux\n");
    } else if (FAILED(ConnectFilters(LastOfChain(*this), SlotFilter(*this, kSlotDemux)))) {
      ShowErrorBox("Can not connect demux to tuner");
    } else if (FAILED(AddSectionBuffer())) {
      ShowErrorBox("Can not load TIF");
    } else {
      built = true;
    }
    if (built) {
      tunerState = 16;
      return S_OK;
    }
    // Also reached when AddDemux itself failed; RemoveDemux makes no graph call for an empty slot.
    RemoveDemux();
    RemoveTuner();
    removeProvider();
    tunerState = 0;
    return E_FAIL;
  }

  // Target 32: the step that failed decides what is taken back.
  int failed = 0;
  HRESULT hr = S_OK;
  // failed holds the number of the step under way. The thresholds after the loop depend on this
  // numbering, so a step added or moved here must be matched there.
  do {
    failed = 1;
    if (FAILED(AddSmartTee())) break;
    failed = 2;
    if (FAILED(ConnectFilters(LastOfChain(*this), smartTee))) {
      ShowErrorBox("Cannot connect tee to tuner component");
      break;
    }
    failed = 3;
    if (FAILED(AddTsSink())) break;
    failed = 4;
    if (FAILED(ConnectFilters(smartTee, SlotFilter(*this, kSlotStreamSink)))) {
      ShowErrorBox("Cannot connect sink to tee\n");
      break;
    }
    failed = 5;
    if (FAILED(AddDemux())) {
      ShowErrorBox("Cannot load demux\n");
      break;
    }
    failed = 6;
    if (FAILED(ConnectFilters(smartTee, SlotFilter(*this, kSlotDemux)))) {
      ShowErrorBox("Cannot connect demux to tuner");
      break;
    }
    failed = 7;
    if (FAILED(AddSectionBuffer())) {
      ShowErrorBox("Cannot load TIF");
      break;
    }
    failed = 8;
    if (FAILED(AddTextSource(tunerGraph))) break;
    failed = 9;
    const uint8_t format = g_tunerManager ? g_tunerManager->options.TimeShiftFormat : 0;
    // Stored before the sink is made, because the rollback below and DestroyTunerGraph choose the
    // remover from it, even if the option changes meanwhile. A format other than 0 or 1 adds no
    // sink and the build goes on.
    timeShiftSinkKind = format;
    if (format == 1) {
      if (FAILED(SetupStreamBuffer())) break;
    } else if (format == 0) {
      if (FAILED(AddTimeShiftSink()) || FAILED(SetupBufferFile())) break;
    }
    failed = 10;
    ComPtr<IMediaEventEx> events;
    hr = tunerGraph->QueryInterface(IID_PPV_ARGS(&events));
    // The graph posts its events to the main window as messages.
    if (SUCCEEDED(hr)) hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(MainWindow()), WM_TUNER_GRAPH_EVENT, 0);
    if (FAILED(hr)) {
      ShowErrorBox("Can't query IMediaEventEx interface on sink graph. Error: %s", GetHResultName(hr));
      break;
    }
    tunerState = 32;
    return S_OK;
  } while (false);

  // An Add step that fails cleans up after itself, so its filter is removed here only for later
  // failures. If connecting the demux fails (6), the demux, sink and tee go, but not the section
  // buffer, which was never added. Step 9 may leave half a sink setup, so it is included.
  if (failed >= 9) {
    if (timeShiftSinkKind == 1)
      RemoveStreamBufferSink();
    else if (timeShiftSinkKind == 0)
      RemoveBufferSink();
    RemoveTextSource(tunerGraph);
  }
  if (failed >= 8) RemoveSectionBuffer();
  if (failed >= 6) RemoveDemux();
  if (failed >= 4) RemoveTsSink();
  if (failed >= 2) {
    if (smartTee) tunerGraph->RemoveFilter(smartTee);
    ReleaseAndNull(smartTee);
  }
  RemoveTuner();
  removeProvider();
  tunerState = 0;
  return E_FAIL;
}

HRESULT CBDAFilterGraph::DestroyTunerGraph() {
  // States 32 and 48 run this block and then the next; state 16 runs just the next. tunerState
  // must therefore stay unchanged until both tests are done, and RemoveTuner, which zeroes it,
  // comes after them.
  if (tunerGraph && tunerState >= 32) {
    // A recording graph (48) ends its recording first; what it holds still goes here.
    RemoveTextSource(tunerGraph);
    if (IBaseFilter* sink = SlotFilter(*this, kSlotStreamSink)) {
      HRESULT hr = tunerGraph->RemoveFilter(sink);
      // When removal fails the slot keeps its reference, and the teardown still continues.
      if (FAILED(hr))
        ShowErrorBox("Can't remove TS sink filter from graph. Error %s", GetHResultName(hr));
      else
        ReleaseSlot(*this, kSlotStreamSink);
    }
    if (smartTee) {
      if (FAILED(tunerGraph->RemoveFilter(smartTee)))
        ShowErrorBox("Unable to remove tee filter from graph\n");
      else
        ReleaseAndNull(smartTee);
    }
    if (timeShiftSinkKind == 1)
      RemoveStreamBufferSink();
    else if (timeShiftSinkKind == 0)
      RemoveBufferSink();
  }
  if (tunerGraph && tunerState >= 16) {
    if (networkProvider) tunerGraph->RemoveFilter(networkProvider);
    ReleaseAndNull(networkProvider);
    RemoveSectionBuffer();
    RemoveDemux();
    RemoveTuner();
    ComPtr<IMediaEventEx> events;
    // Turns event messages off before the graph's reference is dropped. A live graph had no window
    // set by its build, so for it this changes nothing.
    if (SUCCEEDED(tunerGraph->QueryInterface(IID_PPV_ARGS(&events)))) events->SetNotifyWindow(0, 0, 0);
  }
  // Done for every state, including 0, where a failed build has left an empty graph behind.
  ReleaseAndNull(tunerGraph);
  tunerState = 0;
  return S_OK;
}

// tunerState and the filters stay as they are, and the result is S_OK whatever StopGraph meets.
HRESULT CBDAFilterGraph::StopTunerGraph() {
  StopGraph(tunerGraph);
  return S_OK;
}
