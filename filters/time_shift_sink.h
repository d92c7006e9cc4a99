// CTimeShiftSink: the application's own time-shift sink (recording format 0). It writes the live
// streams into a ring of at most eight program-stream files named by a recording list (".lst"),
// which the recording playback source reads while it grows, and, on request, the same streams
// into a separate ".mpg" recording. IFileSinkFilter::SetFileName takes the list name (the ring
// starts, with zero files until data comes), a recording name (".mpg": written from the next
// sequence header while the ring goes on) or "dummy.mpg" (the recording stops).
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/base_filter.h"

// {9D2F47B1-6C38-4E05-A7B4-E18C52F3D07A}
inline constexpr GUID CLSID_TolvaneWorksTimeShiftSink = {
    0x9D2F47B1, 0x6C38, 0x4E05, {0xA7, 0xB4, 0xE1, 0x8C, 0x52, 0xF3, 0xD0, 0x7A}};

class CTimeShiftSinkPin;
class CTimeShiftWriter;

class CTimeShiftSink : public CBaseFilter, public IFileSinkFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  // Deletes the ring's files and its list: the buffer is temporary.
  ~CTimeShiftSink() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IFileSinkFilter
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* pmt) override;

  // How long a file of the ring runs before the next one starts (at a sequence header); five
  // minutes unless a test shortens it.
  void SetSegmentDuration(REFERENCE_TIME duration);
  CTimeShiftWriter* Writer() const { return m_pWriter; }

 private:
  CTimeShiftSink(LPUNKNOWN outer, HRESULT* phr);

  CCritSec m_Lock;
  CTimeShiftSinkPin* m_pPins[3] = {};
  CTimeShiftWriter* m_pWriter = nullptr;
};
