// The library's own interface on the caption filter. Its parameters are kept for the property
// page; nothing in the filter reads them.
#pragma once

#include <windows.h>
#include <unknwn.h>

struct IPlinth : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetParams(INT32* params) = 0;  // a pair of int32
  virtual HRESULT STDMETHODCALLTYPE SetParams(INT64 params) = 0;   // the pair, low word first
  virtual HRESULT STDMETHODCALLTYPE SetPage(HWND window, IUnknown* page) = 0;
};
