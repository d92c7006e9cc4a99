// A demultiplexer made as the tuner graph makes it (its creation function, no COM registration),
// and the filter object behind its IBaseFilter.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include "demux/win/mpeg2_demultiplexer.h"

inline Microsoft::WRL::ComPtr<IBaseFilter> NewDemux() {
  HRESULT hr = E_FAIL;
  CUnknown* object = CMPEG2Demultiplexer::CreateInstance(nullptr, &hr);
  Microsoft::WRL::ComPtr<IBaseFilter> filter;
  if (object) object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
  return filter;
}

inline CMPEG2Demultiplexer* Impl(IBaseFilter* filter) {
  return static_cast<CMPEG2Demultiplexer*>(static_cast<CBaseFilter*>(filter));
}
