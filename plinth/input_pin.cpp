/*
 * Checks the type of the incoming stream, feeds its bytes to the caption extractor and turns each
 * caption sample that comes back into a media sample on the output pin. The extractor calls back
 * into this object while Feed or EndOfStream runs, so delivery happens on the streaming thread
 * with the receive lock held. Flush, end of stream and new segment calls are passed on to the
 * output pin, in an order that keeps the extractor from being reset while it is being fed.
 */
#include "plinth/input_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

#include "plinth/filter.h"
#include "plinth/output_pin.h"
#include "plinth/plinth_guids.h"

CInputPin::CInputPin(CFilter* filter, HRESULT* phr)
    : CBaseInputPin(L"MPEG-2 Video ES", filter, filter->FilterLock(), phr, L"MPEG-2 Video ES"), m_pPlinth(filter) {
  // The pin passes itself as the sink. *phr is written only on failure, so an error the base
  // constructor stored is not covered up.
  m_pExtractor = CCaptionExtractor::Create(this);
  if (!m_pExtractor && phr) *phr = E_OUTOFMEMORY;
}

CInputPin::~CInputPin() = default;

HRESULT CInputPin::CheckMediaType(const CMediaType* pmt) {
  // Only the major type and subtype are compared; the format block is not looked at.
  if (*pmt->Type() == MEDIATYPE_Video &&
      (*pmt->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO || *pmt->Subtype() == kMediaSubtypeH264))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// The pin proposes no types of its own, so the upstream pin has to offer one.
HRESULT CInputPin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

STDMETHODIMP CInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_FAIL;
  CAutoLock lock(m_pLock);
  ALLOCATOR_PROPERTIES props;
  allocator->GetProperties(&props);
  return CBaseInputPin::NotifyAllocator(allocator, readOnly);  // keeps it in place of the old one
}

STDMETHODIMP CInputPin::Receive(IMediaSample* sample) {
  // Held for the whole call, so that samples, end of stream and the wait in BeginFlush cannot
  // overlap.
  CAutoLock lock(ReceiveLock());
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Anything but S_OK, S_FALSE included, means the sample is not to be processed.
  if (hr != S_OK) return hr;
  const AM_SAMPLE2_PROPERTIES& props = m_SampleProps;
  // A reset must come before this sample's bytes are fed: they belong to the new type and must not
  // be joined to a unit left from the old one.
  if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType) {
    CMediaType type(*props.pMediaType);
    SetMediaType(&type);
    m_pExtractor->Reset();
  }
  if (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_pExtractor->Reset();
  // Stored before Feed, because the extractor asks for LatestSampleTime while it parses. A sample
  // without a time leaves the earlier one in force.
  if (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) {
    m_tLastStart = props.tStart;
    m_tLastStop = props.tStop;
  }
  // The length is signed; testing it first keeps a negative value from becoming a huge size_t.
  if (props.pbBuffer && props.lActual > 0) m_pExtractor->Feed(props.pbBuffer, size_t(props.lActual));
  return S_OK;
}

STDMETHODIMP CInputPin::ReceiveCanBlock() { return S_OK; }

// Streams often end without a sequence end code: the last pictures are finished here, as the
// code would, before the end of stream goes on.
STDMETHODIMP CInputPin::EndOfStream() {
  CAutoLock lock(ReceiveLock());
  // This can still deliver captions, so it comes before the end of stream is sent on. During a
  // flush pending pictures are not finished, but the end of stream is still passed on.
  if (!IsFlushing()) m_pExtractor->EndOfStream();
  m_pPlinth->OutputPin()->DeliverEndOfStream();
  return S_OK;
}

STDMETHODIMP CInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  // The order matters. The base call first makes the pin refuse new samples, then the downstream
  // flush can free a Receive that is blocked in delivery. Waiting for the receive lock before that
  // could hang.
  CBaseInputPin::BeginFlush();
  HRESULT hr = m_pPlinth->OutputPin()->DeliverBeginFlush();
  // Waits for a Receive in progress.
  ReceiveLock()->Lock();
  ReceiveLock()->Unlock();
  return hr;
}

STDMETHODIMP CInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  // The receive lock is not taken here. BeginFlush has already waited for Receive, and the pin
  // goes on refusing samples until the base EndFlush, which therefore comes last.
  m_pExtractor->Reset();
  m_pPlinth->OutputPin()->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  HRESULT hr = CBaseInputPin::NewSegment(start, stop, rate);
  m_pPlinth->OutputPin()->DeliverNewSegment(start, stop, rate);
  return hr;
}

// Returns false only when no buffer was obtained. The result of Deliver is not passed back, so the
// extractor counts the sample as delivered even if downstream refuses it.
bool CInputPin::DeliverCaptions(const CaptionSample& caption) {
  COutputPin* output = m_pPlinth->OutputPin();
  IMediaSample* sample = nullptr;
  if (FAILED(output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return false;
  // Local copies, since SetTime and SetMediaTime take pointers to non-const values and the caption
  // is const.
  REFERENCE_TIME start = caption.start, stop = caption.stop;
  sample->SetTime(&start, &stop);
  LONGLONG media_start = caption.media_start, media_stop = caption.media_stop;
  sample->SetMediaTime(&media_start, &media_stop);
  sample->SetDiscontinuity(FALSE);
  sample->SetPreroll(FALSE);
  sample->SetSyncPoint(TRUE);
  BYTE* buffer = nullptr;
  long count = caption.count;
  if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer) {
    // Limits the copy to the buffer: 256 caption bytes into a 128-byte buffer would copy 128.
    if (count > sample->GetSize()) count = sample->GetSize();
    std::memcpy(buffer, caption.bytes, size_t(count));
    sample->SetActualDataLength(count);
  }
  output->Deliver(sample);
  // Gives up the reference that GetDeliveryBuffer handed out.
  sample->Release();
  return true;
}
