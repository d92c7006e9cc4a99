// CTextSource ("Text Source"): sits in each time-shift tuner graph and sends, once a second, the
// graph's now-playing record as a channel info sample, so that what was on air is recorded
// beside the pictures.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "dshow/persist_stream.h"
#include "dshow/source.h"
#include "filters/itext_source.h"

// {8F5E0A92-6FF1-4DBE-B1E5-DA42C7986C63}
inline constexpr GUID CLSID_TolvaneWorksTextSource = {
    0x8F5E0A92, 0x6FF1, 0x4DBE, {0xB1, 0xE5, 0xDA, 0x42, 0xC7, 0x98, 0x6C, 0x63}};
// {51294557-6BA9-4238-8B02-E2997A113FC3}: named by GetPages; no page of this class exists.
inline constexpr GUID CLSID_TextSourcePropertyPage = {
    0x51294557, 0x6BA9, 0x4238, {0x8B, 0x02, 0xE2, 0x99, 0x7A, 0x11, 0x3F, 0xC3}};

class CTextSourcePin;

class CTextSource : public CSource, public ITextSource, public ISpecifyPropertyPages, public CPersistStream {
 public:
  static constexpr long kSampleBytes = 4096;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  // Writes the persisted values back to win.ini.
  ~CTextSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  // ITextSource
  STDMETHODIMP GetValue(LONGLONG* value) override;
  STDMETHODIMP SetValue(LONGLONG value) override;
  STDMETHODIMP SetChannelInfo(const NowPlayingRecord* record) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // Copies the current sample into `out` (at most `capacity` bytes); returns its length.
  long CopySample(BYTE* out, long capacity);
  // The pause between samples: a second; tests shorten it.
  DWORD RepeatInterval() const { return m_RepeatMs; }
  void SetRepeatInterval(DWORD ms) { m_RepeatMs = ms; }

 protected:
  HRESULT ReadFromStream(IStream* stream) override;

 private:
  CTextSource(LPUNKNOWN outer, HRESULT* phr);

  // Guards the current sample alone: the worker copies it under this lock, never under the
  // filter lock, which Stop holds while it waits for the worker.
  CCritSec m_SampleLock;
  BYTE m_Sample[kSampleBytes] = {};
  long m_SampleLength = 0;
  LONGLONG m_Value = 0;
  CTextSourcePin* m_pPin = nullptr;
  volatile DWORD m_RepeatMs = 1000;
};
