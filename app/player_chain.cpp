// The player chain: video and audio decoders, the renderers and, for renderer types 6 and 7, the
// caption chain, behind the demultiplexer in the tuner graph (live) or behind a source filter
// in the player graph (the time-shift buffer, a recording).
#include <control.h>
#include <wrl/client.h>

#include <cwchar>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/window_messages.h"
#include "app/hresult_name.h"
#include "app/player_filters.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/interface_ids.h"

using Microsoft::WRL::ComPtr;

namespace {

// The extension of a path (from the last dot of its last component), "" without one.
const wchar_t* Extension(const wchar_t* path) {
  if (!path) return L"";
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  const wchar_t* dot = wcsrchr(name, L'.');
  return dot ? dot : L"";
}

bool Captioned(uint32_t rendererType) { return rendererType == 6 || rendererType == 7; }

HWND MainWindow() { return g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr; }

void RemoveAndRelease(IGraphBuilder* graph, IBaseFilter*& filter) {
  if (graph && filter) graph->RemoveFilter(filter);
  ReleaseAndNull(filter);
}

void RemoveSlot(IGraphBuilder* graph, CBDAFilterGraph& owner, int slot) {
  if (graph && SlotFilter(owner, slot)) graph->RemoveFilter(SlotFilter(owner, slot));
  ReleaseSlot(owner, slot);
}

}  // namespace

HRESULT CBDAFilterGraph::BuildPlayerGraph(IGraphBuilder* graph, int type, const wchar_t* path) {
  if (!graph) {
    playerState = 0;
    return E_POINTER;
  }
  // The type this chain is built with: the settings may change it before the chain goes.
  const uint32_t renderer = g_tunerManager ? g_tunerManager->options.RendererType : 0;
  IBaseFilter* source = nullptr;
  int step = 0;  // the step that failed
  HRESULT hr = S_OK;
  do {
    // 1. The source.
    step = 1;
    const wchar_t* extension = Extension(path);
    if (type == 1) {
      source = SlotFilter(*this, kSlotDemux);
    } else if ((type == 2 && wcscmp(extension, L".lst") == 0) || (type == 3 && wcscmp(extension, L".mpg") == 0)) {
      if (SUCCEEDED(AddMpeg2Source(type == 2 ? bufferPath : path))) source = SlotFilter(*this, kSlotMpeg2Source);
      playerSourceIsStreamBuffer = 0;
    } else if ((type == 2 && wcscmp(extension, L".tmp") == 0) || (type == 3 && wcscmp(extension, L".dvr-ms") == 0)) {
      if (SUCCEEDED(AddStreamBufferSource(path))) source = SlotFilter(*this, kSlotStreamBufferSource);
      playerSourceIsStreamBuffer = 1;
    }
    if (!source) break;

    // 2. The caption chain; the video decoder then hangs from the video tee.
    step = 2;
    IBaseFilter* upstream = source;
    if (Captioned(renderer)) {
      AddCaptionDecoders(graph, source);
      upstream = SlotFilter(*this, kSlotVideoTee);
    }

    // 3. to 5. The decoders.
    step = 3;
    IBaseFilter* videoDecoder = nullptr;
    hr = ConnectVideoDecoder(upstream, &videoDecoder);
    SetSlotFilter(*this, kSlotVideoDecoder, videoDecoder);
    if (FAILED(hr)) break;
    step = 4;
    if (FAILED(AddAudioDecoder(graph)) || !SlotFilter(*this, kSlotAudioDecoder)) break;
    step = 5;
    hr = ConnectFiltersWithType(source, SlotFilter(*this, kSlotAudioDecoder), nullptr);
    if (FAILED(hr)) {
      ShowErrorBox("Can not connect audio decoder to upstream filter. Error %s", GetHResultName(hr));
      break;
    }

    // 6. to 8. The renderers.
    step = 6;
    if (FAILED(AddVideoRenderer(graph, videoDecoder, renderer))) break;
    if (Captioned(renderer))
      ConnectFiltersWithType(SlotFilter(*this, kSlotLine21Decoder), SlotFilter(*this, kSlotVideoRenderer), nullptr);
    step = 8;
    if (FAILED(AddAudioRenderer(graph))) break;

    // 9. The live chain is done.
    if (type == 1) {
      playerState = 1;
      return S_OK;
    }

    // 10. Recordings carry the now-playing record for the text renderer; events go to the main
    // window.
    step = 10;
    IBaseFilter* text = nullptr;
    hr = AddTextRendererForPin(source, &text);
    SetSlotFilter(*this, kSlotTextRenderer, text);
    if (FAILED(hr)) break;
    ComPtr<IMediaEventEx> events;
    if (SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&events))))
      events->SetNotifyWindow(reinterpret_cast<OAHWND>(MainWindow()), WM_PLAYER_GRAPH_EVENT, 0);
    playerState = uint8_t(type);
    return S_OK;
  } while (false);

  // Undo, from the failing step backwards.
  if (step == 10) {
    RemoveTextRenderer(graph, &filterSlots[kSlotTextRenderer]);
    ReleaseSlot(*this, kSlotTextRenderer);
    RemoveAndRelease(graph, audioRenderer);
  }
  if (step >= 8) RemoveVideoRenderer(graph);
  if (step >= 4) RemoveSlot(graph, *this, kSlotAudioDecoder);
  if (step >= 3) RemoveSlot(graph, *this, kSlotVideoDecoder);
  if (step >= 2 || Captioned(renderer)) RemoveCaptionDecoders(graph);
  if (type == 2 || type == 3) {
    if (playerSourceIsStreamBuffer)
      RemoveStreamBufferSource();
    else
      RemoveSlot(playerGraph, *this, kSlotMpeg2Source);
  }
  playerState = 0;
  return E_FAIL;
}

HRESULT CBDAFilterGraph::RemovePlayerFilters(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // The renderer type the chain was built with, not the options' (the settings may have
  // changed it since).
  const uint32_t built = rendererType;
  HRESULT hr = S_OK;
  RemoveAndRelease(graph, audioRenderer);
  RemoveVideoRenderer(graph);
  RemoveSlot(graph, *this, kSlotAudioDecoder);
  RemoveSlot(graph, *this, kSlotVideoDecoder);
  if (Captioned(built) || filterSlots[kSlotVideoTee] || filterSlots[kSlotCaptionParser] ||
      filterSlots[kSlotLine21Decoder])
    hr = RemoveCaptionDecoders(graph);
  if (playerState == 2 || playerState == 3) {
    if (IBaseFilter* source = SlotFilter(*this, kSlotStreamBufferSource)) {
      HRESULT removed = graph->RemoveFilter(source);
      if (FAILED(removed)) ShowErrorBox("Can't remove stream buffer source filter. Error: %s", GetHResultName(removed));
      ReleaseSlot(*this, kSlotStreamBufferSource);
    }
    if (IBaseFilter* source = SlotFilter(*this, kSlotMpeg2Source)) {
      HRESULT removed = graph->RemoveFilter(source);
      if (FAILED(removed)) ShowErrorBox("Can't remove MPEG2Source filter. Error: %s", GetHResultName(removed));
      ReleaseSlot(*this, kSlotMpeg2Source);
    }
    if (IBaseFilter* text = SlotFilter(*this, kSlotTextRenderer)) {
      HRESULT removed = graph->RemoveFilter(text);
      if (FAILED(removed))
        ShowErrorBox("Can not remove text render filter from graph. Error: %s", GetHResultName(removed));
      ReleaseSlot(*this, kSlotTextRenderer);
    }
    ComPtr<IMediaEventEx> events;
    hr = graph->QueryInterface(IID_PPV_ARGS(&events));
    if (SUCCEEDED(hr)) events->SetNotifyWindow(0, 0, 0);
  }
  playerState = 0;
  return hr;
}

HRESULT CBDAFilterGraph::DestroyPlayerGraph() {
  switch (playerState) {
    case 0:
      return S_OK;
    case 1:
      RemovePlayerFilters(tunerGraph);
      return S_OK;
    case 2:
    case 3:
      RemovePlayerFilters(playerGraph);
      ReleaseAndNull(playerGraph);
      return S_OK;
    default:
      return E_FAIL;
  }
}
