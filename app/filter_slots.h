// The filter slots of a graph hold IBaseFilter pointers (slot 15 the recorder, an IUnknown).
#pragma once

#include <windows.h>
#include <strmif.h>

#include "app/bda_filter_graph.h"

inline IBaseFilter* SlotFilter(const CBDAFilterGraph& graph, int slot) {
  return static_cast<IBaseFilter*>(graph.filterSlots[slot]);
}

// Takes over the reference the caller holds.
inline void SetSlotFilter(CBDAFilterGraph& graph, int slot, IBaseFilter* filter) {
  if (graph.filterSlots[slot]) graph.filterSlots[slot]->Release();
  graph.filterSlots[slot] = filter;
}

inline void ReleaseSlot(CBDAFilterGraph& graph, int slot) {
  if (graph.filterSlots[slot]) graph.filterSlots[slot]->Release();
  graph.filterSlots[slot] = nullptr;
}

template <typename T>
void ReleaseAndNull(T*& p) {
  if (p) p->Release();
  p = nullptr;
}
