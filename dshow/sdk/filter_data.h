#pragma once
// Declares IAMFilterData (absent from MinGW-w64): the filter mapper's packing and unpacking
// of REGFILTER2 records, with its published identifier and documented method order.
#include <windows.h>
#include <dshow.h>

inline constexpr IID IID_IAMFilterData = {0x97f7c4d4, 0x547b, 0x4a5f, {0x83, 0x32, 0x53, 0x64, 0x30, 0xad, 0x2e, 0x4d}};

struct IAMFilterData : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ParseFilterData(BYTE* filterData, ULONG size, BYTE** regFilter2) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFilterData(REGFILTER2* regFilter2, BYTE** filterData, ULONG* size) = 0;
};
__CRT_UUID_DECL(IAMFilterData, 0x97f7c4d4, 0x547b, 0x4a5f, 0x83, 0x32, 0x53, 0x64, 0x30, 0xad, 0x2e, 0x4d)
