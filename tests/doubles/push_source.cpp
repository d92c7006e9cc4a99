/*
 * Cuts a byte buffer into media samples on a worker thread and pushes them downstream, either
 * directly or through a COutputQueue. The worker calls OnThreadStartPlay, then FillBuffer for each
 * sample, and results leave through the pin's Deliver methods, which choose the queue or the base
 * class by whether m_pQueue is set. A seek goes from the seeking object's ChangeStart to SeekTo on
 * the filter, which sets the first sample index and, while streaming, flushes, stops the worker,
 * rewinds and starts it again. The pin reads the filter's configuration throughout, so that must
 * exist before the pin does.
 */
#include "tests/doubles/push_source.h"

#include <algorithm>
#include <cstring>
#include <vfwmsgs.h>

// {4C0F2B9E-7D1A-4F36-8E25-A9B8C7D6E502}
static const CLSID CLSID_PushSource = {0x4c0f2b9e, 0x7d1a, 0x4f36, {0x8e, 0x25, 0xa9, 0xb8, 0xc7, 0xd6, 0xe5, 0x02}};

CPushSourceSeeking::CPushSourceSeeking(CPushSource* source, LPUNKNOWN outer, HRESULT* phr)
    : CSourceSeeking(L"Push source seeking", outer, phr, &m_SeekLock), m_pSource(source) {}

// The stop position moves with the duration, so the default range covers the whole stream. The
// fields are written directly, so ChangeStop does not run.
void CPushSourceSeeking::SetDuration(REFERENCE_TIME duration) {
  CAutoLock lock(m_pLock);
  m_rtDuration = m_rtStop = duration;
}

// This query and the two below count themselves before the base answers, so failed queries count
// too. The increments are interlocked because callers may be on different threads.
STDMETHODIMP CPushSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
  InterlockedIncrement(&m_lPositionQueries);
  return CSourceSeeking::GetPositions(current, stop);
}

STDMETHODIMP CPushSourceSeeking::GetStopPosition(LONGLONG* stop) {
  InterlockedIncrement(&m_lPositionQueries);
  return CSourceSeeking::GetStopPosition(stop);
}

STDMETHODIMP CPushSourceSeeking::GetRate(double* rate) {
  InterlockedIncrement(&m_lPositionQueries);
  return CSourceSeeking::GetRate(rate);
}

// Copies the new start under the seeking lock and lets go before calling SeekTo. SeekTo takes the
// filter's state lock and may wait for the worker to stop, and the seeking lock must not be held
// through that.
HRESULT CPushSourceSeeking::ChangeStart() {
  InterlockedIncrement(&m_lStartChanges);
  REFERENCE_TIME start;
  {
    CAutoLock lock(m_pLock);
    start = m_rtStart;
  }
  return m_pSource->SeekTo(start);
}

CPushSourcePin::CPushSourcePin(CPushSource* filter, HRESULT* phr)
    : CSourceStream(L"Push source pin", phr, filter, L"Out"),
      CSourceSeekingForwarder(&m_Seeking),
      m_pSource(filter),
      m_Seeking(filter, nullptr, phr) {
  const PushSourceConfig& config = filter->Config();
  // Rounds up so that a short last sample counts: 3000 bytes at 1316 per sample give (3000 + 1315)
  // / 1316 = 3 samples, or 1200000 units (120 ms) at the default sample duration. Looping and
  // maxSamples do not enter into it, and later changes to the configuration do not update the
  // duration.
  long samples =
      config.sampleSize > 0 ? static_cast<long>((config.data.size() + config.sampleSize - 1) / config.sampleSize) : 0;
  m_Seeking.SetDuration(samples * config.sampleDuration);
}

CPushSourcePin::~CPushSourcePin() { delete m_pQueue; }

STDMETHODIMP CPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking && m_pSource->Config().seekable)
    return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// Puts both counters at the first sample: index 2 with 1316-byte samples gives byte 2632. An index
// past the data is allowed here; FillBuffer then ends the stream or, when looping, wraps to byte
// 0. The worker must not be running, since it advances the same fields without a lock.
void CPushSourcePin::Rewind() {
  m_lIndex = m_lFirstIndex;
  m_lPosition = static_cast<size_t>(m_lFirstIndex) * static_cast<size_t>(m_pSource->Config().sampleSize);
}

HRESULT CPushSourcePin::GetMediaType(CMediaType* pmt) {
  *pmt = m_pSource->Config().type;
  return S_OK;
}

HRESULT CPushSourcePin::CheckMediaType(const CMediaType* pmt) {
  // The base check goes first; alsoAccept only widens what it refuses, and its entries must
  // compare equal, not just match partially.
  if (CSourceStream::CheckMediaType(pmt) == S_OK) return S_OK;
  for (const CMediaType& other : m_pSource->Config().alsoAccept)
    if (other == *pmt) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  const PushSourceConfig& config = m_pSource->Config();
  ALLOCATOR_PROPERTIES wanted = *request;
  // Takes the larger of the peer's wish and the configuration, so neither side gets less than it
  // asked for.
  wanted.cBuffers = std::max(wanted.cBuffers, config.bufferCount);
  wanted.cbBuffer = std::max(wanted.cbBuffer, config.sampleSize);
  if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than requested. Buffers below sampleSize would
  // make FillBuffer fail on the first full sample, so the connection is refused here instead.
  return actual.cbBuffer >= config.sampleSize ? S_OK : E_FAIL;
}

// The queue and the rewind must both be in place before the base class starts the worker, which
// uses them at once.
HRESULT CPushSourcePin::Active() {
  if (IsConnected() && m_pSource->Config().useQueue && !m_pQueue) {
    HRESULT hr = S_OK;
    // In auto mode the queue asks the connected pin whether its Receive can block and starts a
    // thread only if it can. The batch size of 1 passes each sample on without waiting for more.
    m_pQueue = new COutputQueue(GetConnected(), &hr, TRUE, TRUE, 1, FALSE, 10);
    if (FAILED(hr)) {
      delete m_pQueue;
      m_pQueue = nullptr;
      return hr;
    }
    // Kept outside the queue so that tests can still ask after Inactive has deleted it.
    m_bQueueThreaded = m_pQueue->IsQueued();
    m_dwLastQueueThread = m_pQueue->ThreadId();
  }
  Rewind();
  return CSourceStream::Active();
}

HRESULT CPushSourcePin::Inactive() {
  // The base class ends the worker first; only then is nobody left who could deliver into the
  // queue being deleted.
  HRESULT hr = CSourceStream::Inactive();
  delete m_pQueue;
  m_pQueue = nullptr;
  return hr;
}

HRESULT CPushSourcePin::Deliver(IMediaSample* sample) {
  // Counts attempts: the increment comes before the outcome of the delivery is known.
  InterlockedIncrement(&m_lDelivered);
  if (!m_pQueue) return CSourceStream::Deliver(sample);
  sample->AddRef();  // the queue owns this reference
  return m_pQueue->Receive(sample);
}

// With a queue, the end of stream goes through it too, so it cannot overtake samples still waiting
// there. The queue reports no result for it, hence the fixed S_OK; the same holds for the flush
// and segment calls below.
HRESULT CPushSourcePin::DeliverEndOfStream() {
  if (!m_pQueue) return CSourceStream::DeliverEndOfStream();
  m_pQueue->EOS();
  return S_OK;
}

HRESULT CPushSourcePin::DeliverBeginFlush() {
  if (!m_pQueue) return CSourceStream::DeliverBeginFlush();
  m_pQueue->BeginFlush();
  return S_OK;
}

HRESULT CPushSourcePin::DeliverEndFlush() {
  if (!m_pQueue) return CSourceStream::DeliverEndFlush();
  m_pQueue->EndFlush();
  return S_OK;
}

HRESULT CPushSourcePin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!m_pQueue) return CSourceStream::DeliverNewSegment(start, stop, rate);
  m_pQueue->NewSegment(start, stop, rate);
  return S_OK;
}

HRESULT CPushSourcePin::OnThreadStartPlay() {
  m_dwWorkerThread = GetCurrentThreadId();
  const PushSourceConfig& config = m_pSource->Config();
  if (config.startDelayMs) Sleep(config.startDelayMs);
  // The segment carries the media time of the first sample, while sample stamps restart at zero.
  // After a seek to index 5 the segment starts at 5 * 400000 = 2000000 and the first sample is
  // stamped 0.
  return DeliverNewSegment(m_lFirstIndex * config.sampleDuration, kMaxTime, 1.0);
}

// Produces one sample from the current position. S_FALSE tells the base class's loop that the
// stream has ended, while a failure code reports an error.
HRESULT CPushSourcePin::FillBuffer(IMediaSample* sample) {
  const PushSourceConfig& config = m_pSource->Config();
  // Counted from the first index, so a seek grants the full number again. Zero ends the stream at
  // once and a negative value means no limit.
  if (config.maxSamples >= 0 && m_lIndex - m_lFirstIndex >= config.maxSamples) return S_FALSE;
  if (m_lPosition >= config.data.size()) {
    // An empty buffer ends the stream even when looping, as there would be nothing to copy after
    // the wrap.
    if (!config.loop || config.data.empty()) return S_FALSE;
    m_lPosition = 0;
  }
  // The last piece is cut short, not filled up from the start: 3000 bytes give 1316, 1316 and 368.
  size_t chunk = std::min(config.data.size() - m_lPosition, static_cast<size_t>(config.sampleSize));
  if (static_cast<long>(chunk) > sample->GetSize()) return E_FAIL;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::memcpy(data, config.data.data() + m_lPosition, chunk);
  sample->SetActualDataLength(static_cast<long>(chunk));
  m_lPosition += chunk;
  if (config.timed) {
    // Stream times count from the segment start.
    REFERENCE_TIME start = (m_lIndex - m_lFirstIndex) * config.sampleDuration;
    REFERENCE_TIME stop = start + config.sampleDuration;
    sample->SetTime(&start, &stop);
  }
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_lIndex == m_lFirstIndex && config.discontinuityFirst);
  if (config.setTypeSpecificFlags) {
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
      // The properties are read first so that the times, length and flags set above are written
      // back unchanged along with the new value. A sample without IMediaSample2 goes out without
      // the type-specific flags.
      AM_SAMPLE2_PROPERTIES props{};
      sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
      props.dwTypeSpecificFlags = config.typeSpecificFlags;
      sample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
      sample2->Release();
    }
  }
  // Unlike m_lPosition, the index does not wrap when looping, so time stamps keep rising across
  // the repeats.
  ++m_lIndex;
  return S_OK;
}

CPushSource::CPushSource(const PushSourceConfig& config, LifetimeFlagPtr flag, HRESULT* phr)
    : CSource(L"Push source", nullptr, CLSID_PushSource, phr), m_Config(config), m_Flag(std::move(flag)) {
  // The pin's constructor reads Config() through this pointer, so m_Config has to be initialised
  // by now.
  m_pPin = new CPushSourcePin(this, phr);
}

CPushSource::~CPushSource() {
  if (m_Flag) m_Flag->destroyed = true;
}

CPushSource* CPushSource::Create(const PushSourceConfig& config, LifetimeFlagPtr flag) {
  // Base and pin constructors report failure through hr, which they may leave untouched on
  // success, so it starts as S_OK. No reference is added for the caller.
  HRESULT hr = S_OK;
  auto* source = new CPushSource(config, std::move(flag), &hr);
  if (FAILED(hr)) {
    delete source;
    return nullptr;
  }
  return source;
}

bool CPushSource::LoadFile(const wchar_t* path, std::vector<BYTE>* data) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit of 1 GiB keeps the size within the DWORD that ReadFile takes.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
  if (ok) {
    data->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file counts as loaded without a read. A short read is a failure, though the vector
    // keeps its new size.
    ok = data->empty() ||
         (ReadFile(file, data->data(), static_cast<DWORD>(data->size()), &read, nullptr) && read == data->size());
  }
  CloseHandle(file);
  return ok;
}

// Restarts at the sample chosen by the last seek, which is the beginning only if none was made.
// The state lock is held throughout, so the filter cannot change state between stopping and
// restarting the worker; SeekTo already holds it, which works because critical sections are
// recursive.
HRESULT CPushSource::FlushAndRestart() {
  CAutoLock lock(pStateLock());
  if (!IsActive() || !m_pPin->IsConnected()) return VFW_E_WRONG_STATE;
  // Flush first: it frees a worker blocked in delivery; then the worker is stopped.
  m_pPin->DeliverBeginFlush();
  // The worker has to be stopped before the flush ends, or it could send a sample from the old
  // position into the fresh stream. Rewind also relies on it standing still.
  m_pPin->StopWorker();
  m_pPin->DeliverEndFlush();
  m_pPin->Rewind();
  return m_State == State_Running ? m_pPin->RunWorker() : m_pPin->PauseWorker();
}

HRESULT CPushSource::SeekTo(REFERENCE_TIME start) {
  CAutoLock lock(pStateLock());
  // Rounds down to a whole sample: 1000000 / 400000 gives index 2, so the stream resumes at
  // 800000, a little before the requested time. A sample duration of zero leads to index 0.
  long index = m_Config.sampleDuration > 0 ? static_cast<long>(start / m_Config.sampleDuration) : 0;
  m_pPin->SetFirstSample(index);
  if (!IsActive() || !m_pPin->IsConnected()) {
    m_pPin->Rewind();
    return S_OK;
  }
  return FlushAndRestart();
}
