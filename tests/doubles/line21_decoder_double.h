// Stands in for the platform's Line 21 Decoder 2 under its class identifier: takes the Line 21
// byte pairs of the caption parser and delivers, for each sample, a caption picture (an
// RGB32 frame, cleared) for a renderer's second input stream. IAMLine21Decoder keeps the
// service state it is given.
#pragma once

#include "dshow/sdk/line21_decoder.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/transform_double.h"

class CLine21DecoderDouble : public CTransformDouble, public IAMLine21Decoder {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMLine21Decoder
  STDMETHODIMP GetDecoderLevel(AM_LINE21_CCLEVEL* level) override;
  STDMETHODIMP GetCurrentService(AM_LINE21_CCSERVICE* service) override;
  STDMETHODIMP SetCurrentService(AM_LINE21_CCSERVICE service) override;
  STDMETHODIMP GetServiceState(AM_LINE21_CCSTATE* state) override;
  STDMETHODIMP SetServiceState(AM_LINE21_CCSTATE state) override;
  STDMETHODIMP GetOutputFormat(LPBITMAPINFOHEADER format) override;
  STDMETHODIMP SetOutputFormat(LPBITMAPINFO) override { return E_NOTIMPL; }
  STDMETHODIMP GetBackgroundColor(DWORD* color) override;
  STDMETHODIMP SetBackgroundColor(DWORD color) override;
  STDMETHODIMP GetRedrawAlways(LPBOOL always) override;
  STDMETHODIMP SetRedrawAlways(BOOL always) override;
  STDMETHODIMP GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* mode) override;
  STDMETHODIMP SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE mode) override;

  static constexpr LONG kWidth = 320, kHeight = 240;

 protected:
  HRESULT CheckInputType(const CMediaType* pmt) override;
  HRESULT GetOutputType(int position, CMediaType* pmt) override;
  long OutputBufferSize() override { return kWidth * kHeight * 4; }
  HRESULT Process(IMediaSample* sample) override;

 private:
  CLine21DecoderDouble(LPUNKNOWN outer, HRESULT* phr);

  AM_LINE21_CCSERVICE m_Service = AM_L21_CCSERVICE_Caption1;
  AM_LINE21_CCSTATE m_State = AM_L21_CCSTATE_Off;
  DWORD m_Background = 0;
  BOOL m_RedrawAlways = FALSE;
  AM_LINE21_DRAWBGMODE m_BackgroundMode = AM_L21_DRAWBGMODE_Transparent;
};
