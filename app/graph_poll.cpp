// The one-second poll of a graph, and the two graph-control operations the engine uses.
#include <control.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "common/format_text.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/bda_guids.h"
#include "filters/find_bda_node_type.h"
#include "filters/inetwork_provider.h"

namespace {

// Counts polls in progress on the UI thread's stack: a poll never starts inside another.
int g_pollGuard = 0;

struct PollGuard {
  PollGuard() { ++g_pollGuard; }
  ~PollGuard() { --g_pollGuard; }
};

constexpr ULONG kFixedPids[] = {0x0000, 0x1FFB, 0x1FFC, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014};
constexpr ULONG kMaxPids = 200;
constexpr int kMaxSectionsPerPoll = 101;

bool HasPinNamed(IUnknown* filterUnknown, const wchar_t* name) {
  IBaseFilter* filter = nullptr;
  if (!filterUnknown || FAILED(filterUnknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
    return false;
  bool found = false;
  IEnumPins* pins = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins))) {
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_INFO info = {};
      if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        found = lstrcmpW(info.achName, name) == 0;
        if (info.pFilter) info.pFilter->Release();
      }
      pin->Release();
    }
    pins->Release();
  }
  filter->Release();
  return found;
}

}  // namespace

HRESULT CBDAFilterGraph::Poll() {
  if (g_pollGuard != 0 || shuttingDown_) return S_OK;
  PollGuard guard;
  HRESULT hr = S_OK;

  if (tunerState != 0 && filterSlots[kSlotTextSource]) {
    FormatNowPlaying(nowPlaying, currentChannel, uint8_t(signalQuality));
    if (g_EngineHooks.sendNowPlaying) hr = g_EngineHooks.sendNowPlaying(*this);
  }

  if (tunerState != 0) {
    ++pollCount;

    if (HasPinNamed(filterSlots[kSlotDemux], L"1")) {
      ULONG pids[kMaxPids];
      ULONG count = 0;
      for (ULONG pid : kFixedPids) pids[count++] = pid;
      {
        CriticalSectionGuard lock(pidListLock);
        psiPids.StartWalk();
        while (count < kMaxPids) {
          PsiPidEntry* entry = psiPids.TakeNext();
          if (!entry) break;
          pids[count++] = ULONG(entry->pid);
        }
      }
      INetworkProvider* provider = nullptr;
      if (networkProvider &&
          SUCCEEDED(hr = networkProvider->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(&provider)))) {
        const BOOLEAN whole = g_tunerManager && g_tunerManager->options.WholeTransportStream ? 1 : 0;
        hr = provider->MapPsiPids(pids, count, whole);
        provider->Release();
      }
    }

    if (packetBuffer) {
      for (int handled = 0; handled < kMaxSectionsPerPoll; ++handled) {
        BYTE* data = nullptr;
        LONG length, channelMap, physical, modulation, tsid;
        WORD pid;
        hr = packetBuffer->GetNextSection(&data, &length, &channelMap, &physical, &modulation, &tsid, &pid);
        if (FAILED(hr)) break;
        OnSection(data, length, channelMap, physical, modulation, tsid, pid);
        CoTaskMemFree(data);
      }
    }

    if (currentChannel.key.value != 0 && tunerChain[0]) {
      IBDA_Topology* topology = nullptr;
      if (SUCCEEDED(tunerChain[0]->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology)))) {
        ULONG nodeType = 0;
        IUnknown* node = nullptr;
        if (SUCCEEDED(FindBdaNodeType(&nodeType, topology, KSNODE_BDA_RF_TUNER)) &&
            SUCCEEDED(topology->GetControlNode(0, 1, nodeType, &node)) && node) {
          IBDA_SignalStatistics* statistics = nullptr;
          if (SUCCEEDED(node->QueryInterface(IID_IBDA_SignalStatistics, reinterpret_cast<void**>(&statistics)))) {
            LONG quality = 0;
            hr = statistics->get_SignalQuality(&quality);
            if (SUCCEEDED(hr))
              signalQuality = quality;
            else
              Trace("IBDA_SignalStatistics::get_SignalQuality %s\n", GetHResultName(hr));
            statistics->Release();
          }
          node->Release();
        }
        topology->Release();
      }
    }
  }

  if (playerState != 0 && g_EngineHooks.readVideoSize) {
    hr = g_EngineHooks.readVideoSize(*this);
    const VideoFormat& now = videoFormat[0];
    if (now.aspectX != previousVideoSize.aspectX || now.aspectY != previousVideoSize.aspectY ||
        now.width != previousVideoSize.width || now.height != previousVideoSize.height) {
      if (g_EngineHooks.placeVideoWindow) g_EngineHooks.placeVideoWindow();
    }
  }
  return hr;
}

namespace {

// Stops each filter of a graph that is not stopped. A graph whose run fails while its filters
// are pausing may still count itself stopped, and its own Stop then reaches none of them: the
// filters that did pause would refuse to leave the graph, and releasing it would never end.
void StopFiltersLeftRunning(IGraphBuilder* graph) {
  Microsoft::WRL::ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(&filters))) return;
  Microsoft::WRL::ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    FILTER_STATE state = State_Running;
    if (FAILED(filter->GetState(0, &state)) || state != State_Stopped) filter->Stop();
  }
}

}  // namespace

HRESULT RunGraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  IMediaControl* control = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) {
    ShowErrorBox("Can not query IMediaControl interface. Error: %s", GetHResultName(hr));
    return hr;
  }
  hr = control->Run();
  if (FAILED(hr)) {
    ShowErrorBox("Can not run graph. Error: %s", GetHResultName(hr));
    control->Stop();
    StopFiltersLeftRunning(graph);
  } else {
    hr = S_OK;
  }
  control->Release();
  return hr;
}

HRESULT StopGraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  IMediaControl* control = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) {
    ShowErrorBox("Can not query IMediaControl interface. Error: %s\n", GetHResultName(hr));
    return E_FAIL;
  }
  hr = control->Stop();
  if (hr == S_FALSE) {
    // Filters still stopping: the stop succeeded once the state is reached within a second.
    OAFilterState state = State_Running;
    hr = control->GetState(1000, &state) == S_OK && state == State_Stopped ? S_OK : E_FAIL;
  } else if (hr != S_OK) {
    hr = E_FAIL;
  }
  // A graph whose run failed half way may count itself stopped while filters it paused still
  // run: its Stop reached none of them, and its release would wait for them forever.
  if (hr == S_OK) StopFiltersLeftRunning(graph);
  control->Release();
  return hr;
}
