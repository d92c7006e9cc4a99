/*
 * Joins two filters by trying free output pins against free input pins in enumeration order until
 * a direct connection succeeds. The other two entry points only choose the graph and the media
 * type before calling ConnectFiltersIn.
 */
#include "app/filter_connect.h"

#include <vfwmsgs.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"

using Microsoft::WRL::ComPtr;

namespace {

// An output or input pin that is not connected yet.
bool Unconnected(IPin* pin) {
  ComPtr<IPin> peer;
  // Any other failure counts as not free, so a pin in an unclear state is left alone.
  return pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED;
}

}  // namespace

HRESULT ConnectFiltersIn(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                         const AM_MEDIA_TYPE* type) {
  if (!graph || !upstream || !downstream) return E_POINTER;
  ComPtr<IEnumPins> upPins;
  HRESULT hr = upstream->EnumPins(&upPins);
  if (FAILED(hr)) {
    ShowErrorBox("Cannot Enumerate Upstream Filter's Pins\n");
    return hr;
  }
  ComPtr<IPin> up;
  while (upPins->Next(1, &up, nullptr) == S_OK) {
    PIN_INFO upInfo = {};
    hr = up->QueryPinInfo(&upInfo);
    if (FAILED(hr)) {
      ShowErrorBox("Cannot Obtain Upstream Filter's PIN_INFO\n");
      return hr;
    }
    // QueryPinInfo adds a reference to the owning filter; only the direction is needed, so it is
    // dropped at once.
    if (upInfo.pFilter) upInfo.pFilter->Release();
    if (upInfo.dir == PINDIR_OUTPUT && Unconnected(up.Get())) {
      ComPtr<IEnumPins> downPins;
      // A fresh enumerator lets each output pin start again at the first input pin.
      hr = downstream->EnumPins(&downPins);
      if (FAILED(hr)) {
        ShowErrorBox("Cannot enumerate pins on downstream filter!\n");
        return hr;
      }
      ComPtr<IPin> down;
      while (downPins->Next(1, &down, nullptr) == S_OK) {
        PIN_INFO downInfo = {};
        if (SUCCEEDED(down->QueryPinInfo(&downInfo))) {
          if (downInfo.pFilter) downInfo.pFilter->Release();
          ComPtr<IPin> peer;
          HRESULT connected = down->ConnectedTo(&peer);
          // Reported, but the search goes on with the next input pin.
          if (FAILED(connected) && connected != VFW_E_NOT_CONNECTED) {
            ShowErrorBox("Failed in pIPinDownstream->ConnectedTo()!\n");
          } else if (downInfo.dir == PINDIR_INPUT && connected == VFW_E_NOT_CONNECTED &&
                     SUCCEEDED(graph->ConnectDirect(up.Get(), down.Get(), type))) {
            return S_OK;
          }
        }
        down.Reset();
      }
    }
    up.Reset();
  }
  return E_FAIL;
}

HRESULT ConnectFiltersWithType(IBaseFilter* upstream, IBaseFilter* downstream, const AM_MEDIA_TYPE* type) {
  if (!upstream || !downstream) return E_POINTER;
  FILTER_INFO info = {};
  // A filter outside a graph answers with success and a null `pGraph`, hence the second test.
  if (FAILED(upstream->QueryFilterInfo(&info)) || !info.pGraph) return E_FAIL;
  ComPtr<IGraphBuilder> graph;
  HRESULT hr = info.pGraph->QueryInterface(IID_PPV_ARGS(&graph));
  // Gives back the reference from QueryFilterInfo; `graph` holds its own if the query succeeded.
  info.pGraph->Release();
  if (FAILED(hr)) return E_FAIL;
  return ConnectFiltersIn(graph.Get(), upstream, downstream, type);
}

HRESULT CBDAFilterGraph::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
  // Before the tuner graph exists this returns E_POINTER.
  return ConnectFiltersIn(tunerGraph, upstream, downstream, nullptr);
}
