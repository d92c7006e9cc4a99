/*
 * Scans each accepted video sample for a sequence header, writes the result into the sample's
 * properties and delivers that same sample through the output pin. Stream end, flushes and new
 * segments are forwarded the same way. The scan state in m_Shift outlives a sample, so a flush or
 * a stop resets it.
 */
#include "filters/video_analyzer_input_pin.h"

#include <uuids.h>

#include "filters/video_analyzer.h"
#include "filters/video_analyzer_output_pin.h"

CVideoAnalyzerInputPin::CVideoAnalyzerInputPin(CVideoAnalyzer* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Video Analyzer input", filter, lock, phr, L"Input"), m_pAnalyzer(filter) {}

HRESULT CVideoAnalyzerInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return *pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO ? S_OK : S_FALSE;
}

long CVideoAnalyzerInputPin::FindSequenceHeader(const BYTE* data, long size) {
  long found = -1;
  // The loop runs on after a match so that m_Shift ends with the sample's last bytes. If one
  // sample ends in 00 00 and the next starts with 01 B3, the match comes at i = 1 and the result
  // is 0.
  for (long i = 0; i < size; ++i) {
    m_Shift = m_Shift << 8 | data[i];
    if (found < 0 && m_Shift == 0x000001B3) found = i >= 3 ? i - 3 : 0;
  }
  return found;
}

STDMETHODIMP CVideoAnalyzerInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(ReceiveLock());
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  long size = sample->GetActualDataLength();
  if (FAILED(sample->GetPointer(&data)) || !data) size = 0;
  long at = FindSequenceHeader(data, size);
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    // The properties are read first so that only the flags change. A header at offset 0 is stored
    // as 1, keeping 0 for none.
    AM_SAMPLE2_PROPERTIES props = {};
    if (SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)))) {
      props.dwTypeSpecificFlags = at < 0 ? 0 : DWORD(at) + 1;
      sample2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
    }
    sample2->Release();
  }
  CVideoAnalyzerOutputPin* out = m_pAnalyzer->Output();
  return out->IsConnected() ? out->Deliver(sample) : S_OK;
}

STDMETHODIMP CVideoAnalyzerInputPin::EndOfStream() {
  CAutoLock lock(ReceiveLock());
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pAnalyzer->Output()->DeliverEndOfStream();
}

// Takes no receive lock: a Receive blocked in Deliver holds it and may return only once the flush
// has reached downstream.
STDMETHODIMP CVideoAnalyzerInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  m_pAnalyzer->Output()->DeliverBeginFlush();
  return hr;
}

STDMETHODIMP CVideoAnalyzerInputPin::EndFlush() {
  {
    CAutoLock lock(ReceiveLock());  // a Receive still on its way finishes first
    // Bytes from before the flush must not complete a start code with those after it.
    m_Shift = 0xFFFFFFFF;
  }
  m_pAnalyzer->Output()->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CVideoAnalyzerInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pAnalyzer->Output()->DeliverNewSegment(start, stop, rate);
}

HRESULT CVideoAnalyzerInputPin::Inactive() {
  m_Shift = 0xFFFFFFFF;
  return CBaseInputPin::Inactive();
}
