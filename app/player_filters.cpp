// The player chain's decoders, audio renderer, sources and text renderer.
#include "app/player_filters.h"

#include <control.h>
#include <oleauto.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/device_enum.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/own_filters.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/stream_buffer.h"

using Microsoft::WRL::ComPtr;

namespace {

// The graph a filter is in, as IGraphBuilder.
HRESULT GraphOf(IBaseFilter* filter, ComPtr<IGraphBuilder>* graph) {
  // On success the caller's ComPtr holds a reference of its own to the graph.
  if (!filter) return E_POINTER;
  FILTER_INFO info = {};
  HRESULT hr = filter->QueryFilterInfo(&info);
  if (FAILED(hr)) return hr;
  if (!info.pGraph) return VFW_E_NOT_IN_GRAPH;
  hr = info.pGraph->QueryInterface(IID_PPV_ARGS(graph->ReleaseAndGetAddressOf()));
  // QueryFilterInfo returns the graph with a reference added, which has to be given back whether
  // or not the query succeeded.
  info.pGraph->Release();
  return hr;
}

// Removes a filter of a slot from its graph (when it is in one) and releases the slot.
void RemoveAndRelease(IGraphBuilder* graph, CBDAFilterGraph& owner, int slot) {
  // The graph goes first, while the slot still holds the filter; a failed removal does not keep
  // the slot from being released.
  if (graph && SlotFilter(owner, slot)) graph->RemoveFilter(SlotFilter(owner, slot));
  ReleaseSlot(owner, slot);
}

}  // namespace

// Builds the decoder into whatever graph the upstream filter is in, so the same code serves the
// live chain and the player graph.
HRESULT ConnectVideoDecoder(IBaseFilter* upstream, IBaseFilter** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IGraphBuilder> graph;
  HRESULT hr = GraphOf(upstream, &graph);
  if (FAILED(hr)) return hr;
  hr = AddVideoDecoderFromMoniker(graph.Get(), out);
  if (FAILED(hr)) return hr;
  // When the connection fails, *out keeps the decoder, already in the graph. BuildPlayerGraph
  // stores it in its slot before it checks the result, and its undo then removes it.
  hr = ConnectFiltersWithType(upstream, *out, nullptr);
  if (FAILED(hr)) ShowErrorBox("Video decoder failed to connect to upstream filter. Error: %s", GetHResultName(hr));
  return hr;
}

// Creates the configured decoder and adds it to the graph without connecting it; BuildPlayerGraph
// does that as its next step.
HRESULT CBDAFilterGraph::AddAudioDecoder(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  ComPtr<IBindCtx> context;
  ComPtr<IMoniker> moniker;
  // Without a tuner manager a null name is parsed, and a failure ends here before a filter exists.
  HRESULT hr = ParseDecoderName(g_tunerManager ? g_tunerManager->audioDecoder : nullptr, &context, &moniker);
  if (FAILED(hr)) {
    ShowErrorBox("Invalid audio decoder. Error: %s\n", GetHResultName(hr));
    return hr;
  }
  ComPtr<IBaseFilter> decoder;
  hr = moniker->BindToObject(context.Get(), nullptr, IID_PPV_ARGS(&decoder));
  if (FAILED(hr)) {
    ShowErrorBox("Couldn't create audio decoder. Error: %s\n", GetHResultName(hr));
    return hr;
  }
  // Detach hands the decoder's reference to the slot. From here on a failure leaves the filter
  // there, and the caller's undo has to take it out of the graph and release it.
  SetSlotFilter(*this, kSlotAudioDecoder, decoder.Detach());
  wchar_t friendly[MAX_FILTER_NAME];
  // The friendly name becomes the filter's name in the graph; if it cannot be read, the decoder is
  // not added.
  hr = ReadFriendlyName(moniker.Get(), context.Get(), friendly, MAX_FILTER_NAME);
  if (FAILED(hr)) return hr;
  return graph->AddFilter(SlotFilter(*this, kSlotAudioDecoder), friendly);
}

// The audio decoder must already be in its slot, as the renderer is connected to it here. After a
// failed creation, addition or connection audioRenderer is null again.
HRESULT CBDAFilterGraph::AddAudioRenderer(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // A renderer left from before is released first, since the creation below overwrites the pointer
  // and its reference would be lost.
  ReleaseAndNull(audioRenderer);
  HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&audioRenderer));
  if (FAILED(hr)) {
    audioRenderer = nullptr;
    ShowErrorBox("Creating audio renderer failed. Error %s", GetHResultName(hr));
    return E_FAIL;
  }
  hr = graph->AddFilter(audioRenderer, L"Audio Renderer");
  if (FAILED(hr)) {
    ShowErrorBox("Adding audio renderer failed. Error: %s", GetHResultName(hr));
    ReleaseAndNull(audioRenderer);
    return E_FAIL;
  }
  hr = ConnectFiltersWithType(SlotFilter(*this, kSlotAudioDecoder), audioRenderer, nullptr);
  if (FAILED(hr)) {
    ShowErrorBox("Connecting audio renderer failed. Error: %s", GetHResultName(hr));
    // By now the graph holds the renderer too, so releasing the member alone would leave an
    // unconnected filter in it.
    graph->RemoveFilter(audioRenderer);
    ReleaseAndNull(audioRenderer);
    return E_FAIL;
  }
  // The hook is optional and its result is ignored: a volume that cannot be set does not stop
  // playback.
  if (g_EngineHooks.applyVolume) g_EngineHooks.applyVolume(audioRenderer);
  return S_OK;
}

// Works on playerGraph and leaves a loaded but unconnected source in the slot, from which
// BuildPlayerGraph goes on. A missing graph or path gives E_POINTER, a later failure E_FAIL with
// its message shown.
HRESULT CBDAFilterGraph::AddMpeg2Source(const wchar_t* path) {
  if (!playerGraph || !path) return E_POINTER;
  IBaseFilter* source = nullptr;
  HRESULT hr =
      CreateFilterInstance(g_OwnFilters.mpeg2Source, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source));
  if (FAILED(hr)) {
    ShowErrorBox("Can't create ASF source filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  // The slot takes over the creation's reference; the local pointer is only borrowed from here on.
  SetSlotFilter(*this, kSlotMpeg2Source, source);
  hr = playerGraph->AddFilter(source, L"MPEG-2 Source");
  if (FAILED(hr)) {
    ShowErrorBox("Can't add ASF source filter to graph. Error: %s", GetHResultName(hr));
    // The filter never got into the graph, so releasing the slot is enough here, unlike after a
    // failed load.
    ReleaseSlot(*this, kSlotMpeg2Source);
    return E_FAIL;
  }
  ComPtr<IFileSourceFilter> file;
  hr = source->QueryInterface(IID_PPV_ARGS(&file));
  if (FAILED(hr)) {
    ShowErrorBox("Can't query FileSourceFilter interface. Error: %s", GetHResultName(hr));
  } else if (FAILED(hr = file->Load(path, nullptr))) {
    ShowErrorBoxW(L"Player can not load file \"%ls\". Error: %hs", path, GetHResultName(hr));
  }
  // Covers both a missing file interface and a failed load, each of which has shown its own
  // message.
  if (FAILED(hr)) {
    // Nothing of a failed source stays in the graph.
    RemoveAndRelease(playerGraph, *this, kSlotMpeg2Source);
    return E_FAIL;
  }
  return S_OK;
}

// Follows the same steps as AddMpeg2Source, but with a system filter created through COM, which
// also needs the registry key.
HRESULT CBDAFilterGraph::AddStreamBufferSource(const wchar_t* path) {
  if (!playerGraph || !path) return E_POINTER;
  IBaseFilter* source = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_StreamBufferSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&source));
  if (FAILED(hr)) {
    ShowErrorBox("Can't create stream buffer source filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  SetSlotFilter(*this, kSlotStreamBufferSource, source);
  hr = playerGraph->AddFilter(source, L"StreamBufferSource");
  if (FAILED(hr)) {
    ShowErrorBox("Can't add stream buffer source filter to graph. Error: %s", GetHResultName(hr));
    ReleaseSlot(*this, kSlotStreamBufferSource);
    return E_FAIL;
  }
  ComPtr<IFileSourceFilter> file;
  hr = source->QueryInterface(IID_PPV_ARGS(&file));
  if (FAILED(hr)) {
    ShowErrorBox("Can't query FileSourceFilter interface. Error: %s", GetHResultName(hr));
  } else {
    ComPtr<IStreamBufferInitialize> initialize;
    // The key is handed over before Load, so that the file is opened with it in place. A source
    // without this interface, or one that refuses the key, still goes on to the load.
    if (SUCCEEDED(source->QueryInterface(IID_PPV_ARGS(&initialize)))) initialize->SetHKEY(registryKey);
    hr = file->Load(path, nullptr);
    if (FAILED(hr)) ShowErrorBoxW(L"Player can not load file \"%ls\". Error: %hs", path, GetHResultName(hr));
  }
  if (FAILED(hr)) {
    RemoveAndRelease(playerGraph, *this, kSlotStreamBufferSource);
    return E_FAIL;
  }
  return S_OK;
}

// With no player graph or no source there is nothing to take out, and the answer is S_OK.
HRESULT CBDAFilterGraph::RemoveStreamBufferSource() {
  IBaseFilter* source = SlotFilter(*this, kSlotStreamBufferSource);
  if (!playerGraph || !source) return S_OK;
  HRESULT hr = playerGraph->RemoveFilter(source);
  if (FAILED(hr)) ShowErrorBox("Can't remove stream buffer source filter. Error: %s", GetHResultName(hr));
  // Released even when the removal failed; the caller still gets the removal's result.
  ReleaseSlot(*this, kSlotStreamBufferSource);
  return hr;
}

// Only creates and adds the renderer; the connection is left to AddTextRendererForPin. On success
// *out carries a reference that the caller owns.
HRESULT AddTextRenderer(IGraphBuilder* graph, IBaseFilter* source, IBaseFilter** out) {
  if (!graph || !source || !out) return E_POINTER;
  HRESULT hr = CreateFilterInstance(g_OwnFilters.textRenderer, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    ShowErrorBox("Can not create text renderer filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  hr = graph->AddFilter(*out, L"text renderer");
  if (FAILED(hr)) {
    ShowErrorBox("Can not add text renderer filter to graph. Error: %s", GetHResultName(hr));
    // The graph did not take the filter, so this is the last reference, and nulling *out keeps the
    // caller from using it.
    ReleaseAndNull(*out);
    return E_FAIL;
  }
  return S_OK;
}

// S_FALSE means that the renderer is in the graph but unconnected. It passes FAILED checks as a
// success, so BuildPlayerGraph carries on, and *out has to be kept and removed later in both
// cases.
HRESULT AddTextRendererForPin(IBaseFilter* source, IBaseFilter** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IGraphBuilder> graph;
  HRESULT hr = GraphOf(source, &graph);
  if (FAILED(hr)) return hr;
  hr = AddTextRenderer(graph.Get(), source, out);
  if (FAILED(hr)) return hr;
  // A recording without a channel info stream plays without it.
  return SUCCEEDED(ConnectFiltersWithType(source, *out, nullptr)) ? S_OK : S_FALSE;
}

// An empty slot gives E_FAIL without a message. The slot must hold a pointer stored as an
// IBaseFilter, because the cast below does not check it.
HRESULT RemoveTextRenderer(IGraphBuilder* graph, IUnknown** slot) {
  if (!slot || !*slot) return E_FAIL;
  // A null graph counts as a failed removal. Unlike RemoveStreamBufferSource, a failure here keeps
  // the slot filled; BuildPlayerGraph therefore releases it itself afterwards.
  HRESULT hr = graph ? graph->RemoveFilter(static_cast<IBaseFilter*>(*slot)) : E_POINTER;
  if (FAILED(hr)) {
    ShowErrorBox("Can not remove text render filter from graph. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  ReleaseAndNull(*slot);
  return S_OK;
}
