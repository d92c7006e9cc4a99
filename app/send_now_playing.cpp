/*
 * Borrows the filter from its slot without adding a reference, releases only the interface it
 * queried and returns what SetChannelInfo returned.
 */
#include "app/send_now_playing.h"

#include "app/bda_filter_graph.h"
#include "filters/itext_source.h"

HRESULT SendNowPlaying(CBDAFilterGraph& graph) {
  IUnknown* filter = graph.filterSlots[kSlotTextSource];
  if (!filter) return S_FALSE;
  ITextSource* text = nullptr;
  HRESULT hr = filter->QueryInterface(IID_ITextSource, reinterpret_cast<void**>(&text));
  if (FAILED(hr)) return hr;
  hr = text->SetChannelInfo(&graph.nowPlaying);
  text->Release();
  return hr;
}
