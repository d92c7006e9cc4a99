#pragma once
// Declares IAMLine21Decoder and its enumerations (absent from MinGW-w64), with the
// published identifier and the documented method order.
#include <windows.h>
#include <dshow.h>

enum AM_LINE21_CCLEVEL { AM_L21_CCLEVEL_TC2 = 0 };

enum AM_LINE21_CCSERVICE {
  AM_L21_CCSERVICE_None = 0,
  AM_L21_CCSERVICE_Caption1,
  AM_L21_CCSERVICE_Caption2,
  AM_L21_CCSERVICE_Text1,
  AM_L21_CCSERVICE_Text2,
  AM_L21_CCSERVICE_XDS,
  // The explicit 10 leaves a gap after XDS, which is 5, and makes Invalid 11.
  AM_L21_CCSERVICE_DefChannel = 10,
  AM_L21_CCSERVICE_Invalid
};

enum AM_LINE21_CCSTATE { AM_L21_CCSTATE_Off = 0, AM_L21_CCSTATE_On };

enum AM_LINE21_CCSTYLE { AM_L21_CCSTYLE_None = 0, AM_L21_CCSTYLE_PopOn, AM_L21_CCSTYLE_PaintOn, AM_L21_CCSTYLE_RollUp };

enum AM_LINE21_DRAWBGMODE { AM_L21_DRAWBGMODE_Opaque, AM_L21_DRAWBGMODE_Transparent };

inline constexpr IID IID_IAMLine21Decoder = {
    0x6e8d4a21, 0x310c, 0x11d0, {0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}};

struct IAMLine21Decoder : public IUnknown {
  // Declaration order fixes the vtable slots: after IUnknown's three this is slot 3, and
  // SetDrawBackgroundMode is slot 15. Moving or inserting a method would make calls land on the
  // wrong function.
  virtual HRESULT STDMETHODCALLTYPE GetDecoderLevel(AM_LINE21_CCLEVEL* level) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentService(AM_LINE21_CCSERVICE* service) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentService(AM_LINE21_CCSERVICE service) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetServiceState(AM_LINE21_CCSTATE* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetServiceState(AM_LINE21_CCSTATE state) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputFormat(LPBITMAPINFOHEADER format) = 0;
  // Takes a whole BITMAPINFO, colour table included, while GetOutputFormat fills only the header.
  virtual HRESULT STDMETHODCALLTYPE SetOutputFormat(LPBITMAPINFO format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(DWORD* color) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(DWORD color) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRedrawAlways(LPBOOL always) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRedrawAlways(BOOL always) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE mode) = 0;
};
// Ties the identifier to the type for __uuidof; it must equal IID_IAMLine21Decoder above.
__CRT_UUID_DECL(IAMLine21Decoder, 0x6e8d4a21, 0x310c, 0x11d0, 0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7)
