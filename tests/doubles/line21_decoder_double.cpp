#include "tests/doubles/line21_decoder_double.h"

#include "tests/doubles/double_counters.h"
#include "dshow/thread_name.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

CUnknown* WINAPI CLine21DecoderDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // Absent in a process that asks for a plain Wine system.
  if (GetEnvironmentVariableW(kLine21AbsentVariable, nullptr, 0) != 0) {
    // Reached for any value, even an empty one: without a buffer the call returns the size needed,
    // terminator included, and 0 means the variable is absent.
    if (phr) *phr = REGDB_E_CLASSNOTREG;
    return nullptr;
  }
  auto* filter = new (std::nothrow) CLine21DecoderDouble(outer, phr);
  // The nothrow form returns null when memory runs out, so no exception crosses into COM and the
  // caller gets an HRESULT instead.
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CLine21DecoderDouble::CLine21DecoderDouble(LPUNKNOWN outer, HRESULT* phr)
    : CTransformDouble(TEXT("Line 21 decoder double"), outer, CLSID_Line21Decoder2Double, phr, L"Line21 In",
                       L"Line21 Out") {}

STDMETHODIMP CLine21DecoderDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMLine21Decoder) return GetInterface(static_cast<IAMLine21Decoder*>(this), ppv);
  return CTransformDouble::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CLine21DecoderDouble::CheckInputType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_AUXLine21Data && *pmt->Subtype() == MEDIASUBTYPE_Line21_BytePair
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLine21DecoderDouble::GetOutputType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  // Position 0 is the single type on offer. This end mark is a success code, so a caller must
  // compare with S_OK; SUCCEEDED would take it for a type.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  VIDEOINFOHEADER vih = {};
  vih.rcSource = vih.rcTarget = {0, 0, kWidth, kHeight};
  // In units of 100 ns: 33.3667 ms, or about 29.97 pictures a second. Process adds the same length
  // to get its stop time.
  vih.AvgTimePerFrame = 333667;
  vih.bmiHeader.biSize = sizeof vih.bmiHeader;
  vih.bmiHeader.biWidth = kWidth;
  vih.bmiHeader.biHeight = kHeight;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 32;
  vih.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels already end on a DWORD boundary, so the size needs no padding.
  vih.bmiHeader.biSizeImage = kWidth * kHeight * 4;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_RGB32);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
  pmt->SetSampleSize(vih.bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CLine21DecoderDouble::Process(IMediaSample*) {
  DoubleCounters* shared = SharedDoubleCounters();
  if (shared) InterlockedIncrement(&shared->captionReceived);
  // Runs once per thread, on the first sample it brings; the comma expression names the thread and
  // yields true.
  static thread_local bool named = (NameCurrentThread(L"line21 decoder"), true);
  (void)named;
  const AM_SAMPLE2_PROPERTIES* props = Input()->SampleProps();
  // Without this flag tStart has no meaning, so the output goes out untimed as well.
  bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  REFERENCE_TIME start = props->tStart, stop = props->tStart + 333667;
  HRESULT hr = Send(nullptr, OutputBufferSize(), timed ? &start : nullptr, timed ? &stop : nullptr, true, false);
  // Only S_OK counts as delivered. Another success code is left uncounted but still returned as
  // S_OK, while a failure goes back to the caller unchanged.
  if (hr == S_OK && shared) InterlockedIncrement(&shared->captionDelivered);
  return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CLine21DecoderDouble::GetDecoderLevel(AM_LINE21_CCLEVEL* level) {
  if (!level) return E_POINTER;
  *level = AM_L21_CCLEVEL_TC2;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetCurrentService(AM_LINE21_CCSERVICE* service) {
  if (!service) return E_POINTER;
  *service = m_Service;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::SetCurrentService(AM_LINE21_CCSERVICE service) {
  m_Service = service;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetServiceState(AM_LINE21_CCSTATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::SetServiceState(AM_LINE21_CCSTATE state) {
  // Anything but On and Off is refused and the former state stays; the service, colour and mode
  // setters store what they are given.
  if (state != AM_L21_CCSTATE_On && state != AM_L21_CCSTATE_Off) return E_INVALIDARG;
  m_State = state;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetOutputFormat(LPBITMAPINFOHEADER format) {
  if (!format) return E_POINTER;
  *format = {};
  // The fields left at zero include biCompression, which makes it BI_RGB and matches the type from
  // GetOutputType.
  format->biSize = sizeof *format;
  format->biWidth = kWidth;
  format->biHeight = kHeight;
  format->biPlanes = 1;
  format->biBitCount = 32;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetBackgroundColor(DWORD* color) {
  if (!color) return E_POINTER;
  *color = m_Background;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::SetBackgroundColor(DWORD color) {
  m_Background = color;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetRedrawAlways(LPBOOL always) {
  if (!always) return E_POINTER;
  *always = m_RedrawAlways;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::SetRedrawAlways(BOOL always) {
  m_RedrawAlways = always;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* mode) {
  if (!mode) return E_POINTER;
  *mode = m_BackgroundMode;
  return S_OK;
}

STDMETHODIMP CLine21DecoderDouble::SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE mode) {
  m_BackgroundMode = mode;
  return S_OK;
}
