#pragma once
// Declares IMFVideoProcessor (absent from MinGW-w64's evr.h): the Enhanced Video Renderer
// mixer's processing controls, with the published identifier and the documented method order.
// Only the background colour is used here; the DXVA2 records the other methods take are
// passed by pointer and left opaque.
#include <windows.h>
#include <unknwn.h>

inline constexpr IID IID_IMFVideoProcessor = {
    0x6AB0000C, 0xFECE, 0x4D1F, {0xA2, 0xAC, 0xA9, 0x57, 0x35, 0x30, 0x65, 0x6E}};

struct IMFVideoProcessor : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAvailableVideoProcessorModes(UINT* count, GUID** modes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorCaps(LPGUID mode, void* caps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorMode(LPGUID mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVideoProcessorMode(LPGUID mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProcAmpRange(DWORD property, void* range) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProcAmpValues(DWORD flags, void* values) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProcAmpValues(DWORD flags, void* values) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilteringRange(DWORD property, void* range) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilteringValue(DWORD property, void* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFilteringValue(DWORD property, void* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(COLORREF* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF colour) = 0;
};
__CRT_UUID_DECL(IMFVideoProcessor, 0x6AB0000C, 0xFECE, 0x4D1F, 0xA2, 0xAC, 0xA9, 0x57, 0x35, 0x30, 0x65, 0x6E)
