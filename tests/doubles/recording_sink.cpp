/*
 * Records what reaches its input pin as a list of events: samples, end of stream, flushes and new
 * segments, each with the calling thread. The pin does the recording and the filter keeps the
 * list, the configuration and two events that free a blocked Receive. m_DataLock guards the list
 * and the held samples, and it also makes the pin's state check and the record one step. Waits and
 * delays happen outside that lock, so that flushes and test queries can get through.
 */
#include "tests/doubles/recording_sink.h"

#include <vfwmsgs.h>

#include "tests/doubles/wait_until.h"

// {B7E6A3C1-2F4D-4E8B-9A61-5C3D2E1F0A11}
static const CLSID CLSID_RecordingSink = {0xb7e6a3c1, 0x2f4d, 0x4e8b, {0x9a, 0x61, 0x5c, 0x3d, 0x2e, 0x1f, 0x0a, 0x11}};

CRecordingSinkPin::CRecordingSinkPin(CRecordingSink* sink, HRESULT* phr)
    : CRenderedInputPin(L"Recording sink pin", sink, &sink->m_Lock, phr, L"In"), m_pSink(sink) {}

// A refused type loses even if acceptOnly lists it too. The match is partial, so a listed type may
// leave fields open. S_FALSE is a success code but still a refusal here, so the result has to be
// compared with S_OK.
HRESULT CRecordingSinkPin::CheckMediaType(const CMediaType* pmt) {
  const RecordingSinkConfig& config = m_pSink->m_Config;
  for (const CMediaType& refused : config.refuse)
    if (pmt->MatchesPartial(&refused)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (config.acceptOnly.empty()) return S_OK;
  for (const CMediaType& accepted : config.acceptOnly)
    if (pmt->MatchesPartial(&accepted)) return S_OK;
  return S_FALSE;
}

HRESULT CRecordingSinkPin::GetMediaType(int position, CMediaType* pmt) {
  const auto& preferred = m_pSink->m_Config.preferred;
  if (position < 0) return E_INVALIDARG;
  // Marks the end of the list with a success code; with no preferred types that is the answer for
  // position 0 already.
  if (static_cast<size_t>(position) >= preferred.size()) return VFW_S_NO_MORE_ITEMS;
  *pmt = preferred[static_cast<size_t>(position)];
  return S_OK;
}

STDMETHODIMP CRecordingSinkPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  // Without an offer the output pin has to bring its own allocator.
  if (!m_pSink->m_Config.offerAllocator) return VFW_E_NO_ALLOCATOR;
  HRESULT hr = CRenderedInputPin::GetAllocator(ppAllocator);
  if (SUCCEEDED(hr)) m_pSink->m_pOwnAllocator = *ppAllocator;
  return hr;
}

STDMETHODIMP CRecordingSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  const RecordingSinkConfig& config = m_pSink->m_Config;
  // E_NOTIMPL tells the peer there are no wishes. One value is enough to answer: 8 buffers with
  // size 0 passes on both numbers as they are.
  if (config.wantBuffers == 0 && config.wantBufferSize == 0) return E_NOTIMPL;
  props->cBuffers = config.wantBuffers;
  props->cbBuffer = config.wantBufferSize;
  props->cbAlign = 1;
  props->cbPrefix = 0;
  return S_OK;
}

STDMETHODIMP CRecordingSinkPin::Receive(IMediaSample* sample) {
  {
    // The check and the record are one step against BeginFlush, so nothing is recorded
    // as received after a flush began.
    CAutoLock lock(&m_pSink->m_DataLock);
    // Samples the base pin turns away, for instance during a flush, leave no event.
    HRESULT hr = CRenderedInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    SinkEvent e;
    e.kind = SinkEvent::Sample;
    // The base Receive has just filled these properties for this sample, so they may only be read
    // after it.
    const AM_SAMPLE2_PROPERTIES* props = SampleProps();
    e.sampleFlags = props->dwSampleFlags;
    e.typeSpecificFlags = props->dwTypeSpecificFlags;
    e.hasTime = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    e.hasStop = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    // Copied in any case; hasTime and hasStop say whether the two values mean anything.
    e.start = props->tStart;
    e.stop = props->tStop;
    e.syncPoint = sample->IsSyncPoint() == S_OK;
    e.discontinuity = sample->IsDiscontinuity() == S_OK;
    e.threadId = GetCurrentThreadId();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    // A copy is needed since the allocator reuses the buffer once the sample is released.
    if (data && length > 0) e.bytes.assign(data, data + length);
    m_pSink->m_Events.push_back(std::move(e));
    if (m_pSink->m_Config.holdSamples) {
      // The extra reference keeps the buffer from returning to the allocator until
      // ReleaseHeldSamples. Once all buffers are held, a sender asking for another one has to
      // wait.
      sample->AddRef();
      m_pSink->m_Held.push_back(sample);
    }
  }

  // The data lock is released by now. Holding it during the delay or the wait would shut out
  // BeginFlush and the tests' queries.
  const RecordingSinkConfig& config = m_pSink->m_Config;
  if (config.receiveDelayMs) Sleep(config.receiveDelayMs);
  if (config.blockReceive) {
    InterlockedIncrement(&m_pSink->m_lBlocked);
    HANDLE waits[2] = {m_pSink->m_hRelease, m_pSink->m_hFlushing};
    // Either event ends the wait: a test letting go, or a flush or stop. The sample is already
    // recorded, so the result is S_OK in both cases.
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    InterlockedDecrement(&m_pSink->m_lBlocked);
  }
  return S_OK;
}

// An output queue in auto mode uses this answer to decide whether it needs a thread of its own.
STDMETHODIMP CRecordingSinkPin::ReceiveCanBlock() { return m_pSink->m_Config.receiveCanBlock ? S_OK : S_FALSE; }

STDMETHODIMP CRecordingSinkPin::EndOfStream() {
  // Recorded before the base pin reports completion, so a test woken by EC_COMPLETE finds it;
  // the data lock keeps a flush from coming between the check and the record.
  CAutoLock lock(&m_pSink->m_DataLock);
  // An end of stream that arrives while flushing or stopped is returned without being recorded.
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  SinkEvent e;
  e.kind = SinkEvent::EndOfStream;
  e.threadId = GetCurrentThreadId();
  // Record takes the data lock again, which works because a critical section is recursive for its
  // owner.
  m_pSink->Record(std::move(e));
  return CRenderedInputPin::EndOfStream();
}

STDMETHODIMP CRecordingSinkPin::BeginFlush() {
  SetEvent(m_pSink->m_hFlushing);  // unblocks a waiting Receive
  // Setting the base pin's flush state and recording the event happen under the lock that Receive
  // uses, so a sample is recorded either before this event or not at all until the flush ends.
  CAutoLock lock(&m_pSink->m_DataLock);
  HRESULT hr = CRenderedInputPin::BeginFlush();
  SinkEvent e;
  e.kind = SinkEvent::BeginFlush;
  e.threadId = GetCurrentThreadId();
  m_pSink->Record(std::move(e));
  return hr;
}

STDMETHODIMP CRecordingSinkPin::EndFlush() {
  // Reset before samples are accepted again; if it stayed set, a blocking Receive after the flush
  // would pass straight through.
  ResetEvent(m_pSink->m_hFlushing);
  SinkEvent e;
  e.kind = SinkEvent::EndFlush;
  e.threadId = GetCurrentThreadId();
  m_pSink->Record(std::move(e));
  return CRenderedInputPin::EndFlush();
}

STDMETHODIMP CRecordingSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  SinkEvent e;
  e.kind = SinkEvent::NewSegment;
  e.start = start;
  e.stop = stop;
  e.rate = rate;
  e.threadId = GetCurrentThreadId();
  m_pSink->Record(std::move(e));
  return CRenderedInputPin::NewSegment(start, stop, rate);
}

HRESULT CRecordingSinkPin::Inactive() {
  // Stopping must not leave a streaming thread blocked inside us.
  SetEvent(m_pSink->m_hFlushing);
  // The event stays set during the whole base call and is reset only afterwards, so that the next
  // run can block again.
  HRESULT hr = CRenderedInputPin::Inactive();
  ResetEvent(m_pSink->m_hFlushing);
  return hr;
}

CRecordingSink::CRecordingSink(const RecordingSinkConfig& config, LifetimeFlagPtr flag, HRESULT* phr)
    : CBaseFilter(L"Recording sink", nullptr, &m_Lock, CLSID_RecordingSink, phr),
      m_Config(config),
      m_Pin(this, phr),
      m_Flag(std::move(flag)) {
  // Both events are manual-reset: they stay signalled until reset, so a Receive that starts
  // waiting just after SetEvent is freed as well.
  m_hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hFlushing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CRecordingSink::~CRecordingSink() {
  // Held samples go back first, while the pin and the lock still exist.
  ReleaseHeldSamples();
  CloseHandle(m_hRelease);
  CloseHandle(m_hFlushing);
  if (m_Flag) m_Flag->destroyed = true;
}

STDMETHODIMP CRecordingSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The filter graph asks for this interface to find out which filters act as renderers.
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CRecordingSink* CRecordingSink::Create(const RecordingSinkConfig& config, LifetimeFlagPtr flag) {
  HRESULT hr = S_OK;
  auto* sink = new CRecordingSink(config, std::move(flag), &hr);
  if (FAILED(hr)) {
    delete sink;
    return nullptr;
  }
  return sink;
}

void CRecordingSink::Record(SinkEvent event) {
  CAutoLock lock(&m_DataLock);
  m_Events.push_back(std::move(event));
}

// Returns a copy, so a test can go through it while streaming adds more.
std::vector<SinkEvent> CRecordingSink::Events() {
  CAutoLock lock(&m_DataLock);
  return m_Events;
}

std::vector<SinkEvent> CRecordingSink::Samples() {
  CAutoLock lock(&m_DataLock);
  std::vector<SinkEvent> samples;
  for (const SinkEvent& e : m_Events)
    if (e.kind == SinkEvent::Sample) samples.push_back(e);
  return samples;
}

// Counts in place; unlike Samples it does not copy any payload, which suits the repeated checks of
// the wait methods.
size_t CRecordingSink::CountOf(SinkEvent::Kind kind) {
  CAutoLock lock(&m_DataLock);
  size_t n = 0;
  for (const SinkEvent& e : m_Events)
    if (e.kind == kind) ++n;
  return n;
}

size_t CRecordingSink::SampleCount() { return CountOf(SinkEvent::Sample); }

bool CRecordingSink::WaitForSamples(size_t count, DWORD timeoutMs) {
  return WaitUntil([&] { return SampleCount() >= count; }, timeoutMs);
}

// An event from an earlier run satisfies this too, unless Clear was called in between.
bool CRecordingSink::WaitForEndOfStream(DWORD timeoutMs) {
  return WaitUntil([&] { return CountOf(SinkEvent::EndOfStream) > 0; }, timeoutMs);
}

// Removes the events only; held samples keep their references.
void CRecordingSink::Clear() {
  CAutoLock lock(&m_DataLock);
  m_Events.clear();
}

void CRecordingSink::ReleaseReceive() {
  // The flag keeps later calls from blocking and the event frees those already waiting. A Receive
  // that read the flag just before the change still finds the event set.
  m_Config.blockReceive = false;
  SetEvent(m_hRelease);
}

void CRecordingSink::ReleaseHeldSamples() {
  std::vector<IMediaSample*> held;
  {
    CAutoLock lock(&m_DataLock);
    // The list is emptied under the lock but released outside it, because a release can hand a
    // buffer back to the allocator and wake a thread waiting for one.
    held.swap(m_Held);
  }
  for (IMediaSample* s : held) s->Release();
}

size_t CRecordingSink::HeldSamples() {
  CAutoLock lock(&m_DataLock);
  return m_Held.size();
}
