/*
 * Holds the current channel info as encoded bytes for the output pin's worker to send again and
 * again, along with a 64-bit value that outlives the filter in win.ini. SetChannelInfo replaces
 * the bytes and CopySample hands them to the worker, both under the sample lock. The value is
 * loaded on construction, may be replaced by SetValue or from a persisted stream, and is written
 * back on destruction.
 */
#include "filters/text_source.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dshow/finish_create.h"
#include "dshow/property_pages.h"
#include "filters/channel_info_codec.h"
#include "filters/text_source_pin.h"

namespace {

constexpr char kProfileSection[] = "TextSource";

}  // namespace

CUnknown* WINAPI CTextSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CTextSource(outer, &hr), hr, phr);
}

CTextSource::CTextSource(LPUNKNOWN outer, HRESULT* phr)
    : CSource(L"Text Source", outer, CLSID_TolvaneWorksTextSource, phr), CPersistStream(GetOwner(), phr) {
  uint32_t low = uint32_t(GetProfileIntA(kProfileSection, "param1", 0));
  uint32_t high = uint32_t(GetProfileIntA(kProfileSection, "param2", 0));
  // The halves are unsigned so that a low half with its top bit set does not spread into the high
  // one. With param1 2 and param2 1 the value is 4294967298.
  m_Value = LONGLONG(uint64_t(high) << 32 | low);
  // The pin adds itself to the filter; the filter deletes it.
  m_pPin = new (std::nothrow) CTextSourcePin(phr, this);
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

CTextSource::~CTextSource() {
  char text[16];
  // The low 32 bits go to param1 and the high 32 to param2, the split the constructor joins again:
  // 4294967298 is written as "2" and "1".
  snprintf(text, sizeof text, "%d", int32_t(uint64_t(m_Value)));
  WriteProfileStringA(kProfileSection, "param1", text);
  snprintf(text, sizeof text, "%d", int32_t(uint64_t(m_Value) >> 32));
  WriteProfileStringA(kProfileSection, "param2", text);
}

STDMETHODIMP CTextSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ITextSource) return GetInterface(static_cast<ITextSource*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTextSource::GetClassID(CLSID* clsid) { return CSource::GetClassID(clsid); }

STDMETHODIMP CTextSource::GetValue(LONGLONG* value) {
  if (!value) return E_POINTER;
  CAutoLock lock(&m_SampleLock);
  *value = m_Value;
  return S_OK;
}

STDMETHODIMP CTextSource::SetValue(LONGLONG value) {
  CAutoLock lock(&m_SampleLock);
  m_Value = value;
  return S_OK;
}

STDMETHODIMP CTextSource::SetChannelInfo(const NowPlayingRecord* record) {
  if (!record) return E_POINTER;
  BYTE sample[kChannelInfoMaxBytes];
  // Encoding into a local buffer first means the worker is held up only for the copy, and never
  // sees a half-encoded record.
  size_t length = EncodeChannelInfo(*record, sample);
  CAutoLock lock(&m_SampleLock);
  std::memcpy(m_Sample, sample, length);
  m_SampleLength = long(length);
  return S_OK;
}

long CTextSource::CopySample(BYTE* out, long capacity) {
  CAutoLock lock(&m_SampleLock);
  // The shorter of the two lengths wins, so a small buffer gets a truncated record. Before the
  // first SetChannelInfo the result is 0.
  long n = m_SampleLength < capacity ? m_SampleLength : capacity;
  if (n > 0) std::memcpy(out, m_Sample, size_t(n));
  return n;
}

STDMETHODIMP CTextSource::GetPages(CAUUID* pages) { return FillPropertyPages(pages, {CLSID_TextSourcePropertyPage}); }

HRESULT CTextSource::ReadFromStream(IStream* stream) {
  int32_t param1 = 0, param2 = 0;
  HRESULT hr = ReadStreamBytes(stream, &param1, sizeof param1);
  if (SUCCEEDED(hr)) hr = ReadStreamBytes(stream, &param2, sizeof param2);
  // Both halves must have been read before the value changes; a stream that ends early leaves the
  // old one. The low half comes first.
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_SampleLock);
  m_Value = LONGLONG(uint64_t(uint32_t(param2)) << 32 | uint32_t(param1));
  return S_OK;
}
