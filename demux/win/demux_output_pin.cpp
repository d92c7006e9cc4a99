/*
 * Hands demultiplexed samples to one downstream filter and lets callers choose which PIDs or
 * stream ids reach the pin. The controller sees the pin through MappedPin: it borrows an empty
 * buffer with GetDeliveryBuffer, fills it, and gives it back to DeliverSample, which puts it in
 * the output queue. Mapping calls travel the other way, from the pin's COM interfaces to the
 * filter, which finds the pin by name. Allocator negotiation must come before Active, because the
 * buffer count settled there also sets the queue's list size. Flushes are counted, so nested ones
 * reach the queue as one pair.
 */
#include "demux/win/demux_output_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "demux/map_content_types.h"
#include "demux/win/demux_guids.h"
#include "demux/win/demux_input_pin.h"
#include "demux/win/enum_stream_map.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "dshow/mem_allocator.h"

namespace {

// "ThreadPriority" under the platform demultiplexer's pin key: used when it is a REG_DWORD
// below 256. Only read.
int ReadThreadPriority() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kThreadPriorityKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return CMPEG2DemuxOutputPin::kDefaultThreadPriority;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = RegQueryValueExA(key, "ThreadPriority", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of 255 is used as it is; 256, a value of another type or a missing value gives the
  // default of 248.
  if (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value < 256) return int(value);
  return CMPEG2DemuxOutputPin::kDefaultThreadPriority;
}

bool IsAudioOrVideo(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Audio || type.majortype == MEDIATYPE_Video;
}

}  // namespace

// A media type that cannot be copied is reported through phr while the object still gets built, so
// the creator has to check phr before using the pin. A null type leaves the pin's own type at its
// default.
CMPEG2DemuxOutputPin::CMPEG2DemuxOutputPin(LPCWSTR name, const AM_MEDIA_TYPE* type, CMPEG2Demultiplexer* filter,
                                           SharedFilterLock* filterLock, DemuxSeekingState* seeking,
                                           SharedFilterLock* seekingLock, DemuxStats* stats, LONG batchSize,
                                           BOOL exactBatch, LONG bufferSize, LONG bufferCount, HRESULT* phr)
    : CQueuedOutputPin(TEXT("MPEG-2 demultiplexer output"), filter, filterLock, phr, name),
      m_pStats(stats),
      m_lBatchSize(batchSize),
      m_bExactBatch(exactBatch),
      m_lBufferSize(bufferSize),
      m_lBufferCount(bufferCount),
      m_pDemux(filter),
      m_pFilterLock(filterLock),
      m_pSeekingLock(seekingLock),
      m_pSeekingState(seeking),
      m_Mapped(this),
      m_Seeking(this, filter, seeking, seekingLock) {
  m_pFilterLock->AddRef();  // the base pin's
  m_pFilterLock->AddRef();  // our own
  if (m_pSeekingLock) m_pSeekingLock->AddRef();
  if (m_pStats) m_pStats->AddRef();
  if (type) {
    HRESULT hr = m_OwnType.Set(*type);
    if (FAILED(hr) && phr) *phr = hr;
  }
  // Audio and video get at least 512 buffers: a request for 100 becomes 512, one for 600 stays
  // 600. SetMediaType applies the same rule when the connected type becomes known.
  if (IsAudioOrVideo(m_OwnType) && m_lBufferCount < 513) m_lBufferCount = 512;
  m_iThreadPriority = ReadThreadPriority();
}

CMPEG2DemuxOutputPin::~CMPEG2DemuxOutputPin() {
  DeleteQueue();  // before the statistics and the sample pool its deliveries use go
  if (m_pStats) m_pStats->Release();
  if (m_pSeekingLock) m_pSeekingLock->Release();
  // Both references on the filter lock (the base pin's and ours): the base destructors do not
  // use the lock.
  m_pFilterLock->Release();
  m_pFilterLock->Release();
}

STDMETHODIMP_(ULONG) CMPEG2DemuxOutputPin::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_cPinRef)); }

// The count starts at zero, so the creator must take the first reference. The result is kept in a
// local because the member is gone once the pin deletes itself.
STDMETHODIMP_(ULONG) CMPEG2DemuxOutputPin::NonDelegatingRelease() {
  LONG left = InterlockedDecrement(&m_cPinRef);
  if (left == 0) delete this;
  return ULONG(left);
}

bool CMPEG2DemuxOutputPin::IsSectionsType(const AM_MEDIA_TYPE& type) const {
  return type.majortype == MEDIATYPE_MPEG2_SECTIONS;
}

// Changes what the pin offers and accepts from now on; the type of an existing connection, m_mt,
// is left alone.
HRESULT CMPEG2DemuxOutputPin::SetOwnMediaType(const AM_MEDIA_TYPE* type) {
  CAutoLock lock(m_pLock);
  return m_OwnType.Set(*type);
}

// Returns a copy made under the lock, so the caller can read the format block while another thread
// replaces the type.
CMediaType CMPEG2DemuxOutputPin::OwnMediaType() {
  CAutoLock lock(m_pLock);
  return m_OwnType;
}

// The answers depend on the filter's state. Asking for a mapping interface also sets the stream
// type, to 1 for PIDs and 2 for stream ids, and is refused if the filter will not take that type.
// Push source and seeking exclude each other: the first needs push mode, the second pull mode.
STDMETHODIMP CMPEG2DemuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IMPEG2PIDMap) {
    if (m_pDemux->IsPullMode() || FAILED(m_pDemux->SetStreamType(1))) return E_NOINTERFACE;
    return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
  }
  if (riid == IID_IMPEG2StreamIdMap) {
    if (m_pDemux->IsPullMode() || FAILED(m_pDemux->SetStreamType(2))) return E_NOINTERFACE;
    return GetInterface(static_cast<IMPEG2StreamIdMap*>(this), ppv);
  }
  if (riid == IID_IAMPushSource) {
    if (!m_pDemux->ClockExposed() || m_pDemux->IsPullMode()) return E_NOINTERFACE;
    return GetInterface(static_cast<IAMPushSource*>(this), ppv);
  }
  if (riid == IID_IMediaSeeking) {
    if (!m_pDemux->IsPullMode()) return E_NOINTERFACE;
    return GetInterface(static_cast<IMediaSeeking*>(&m_Seeking), ppv);
  }
  // Refused here although IAMPushSource derives from IAMLatency, so a caller has to ask for the
  // push source itself.
  if (riid == IID_IAMLatency) return E_NOINTERFACE;
  return CQueuedOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// --- connection

HRESULT CMPEG2DemuxOutputPin::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(m_pLock);
  // S_FALSE still passes SUCCEEDED, so a caller must compare with S_OK to learn that the type was
  // accepted.
  return type && *type == m_OwnType ? S_OK : S_FALSE;
}

HRESULT CMPEG2DemuxOutputPin::GetMediaType(int position, CMediaType* type) {
  CAutoLock lock(m_pLock);
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = m_OwnType;
  return S_OK;
}

HRESULT CMPEG2DemuxOutputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseOutputPin::SetMediaType(type);
  if (SUCCEEDED(hr) && IsAudioOrVideo(*type) && m_lBufferCount < 513) m_lBufferCount = 512;
  return hr;
}

HRESULT CMPEG2DemuxOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  // Only stream type 1 uses the base class negotiation, in which downstream may supply the
  // allocator; a type not yet chosen takes the path below as well.
  if (m_pDemux->GetStreamType() == 1) return CBaseOutputPin::DecideAllocator(pin, allocator);
  // Program streams: always our own allocator.
  *allocator = nullptr;
  HRESULT hr = InitAllocator(allocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request{};
  hr = pin->GetAllocatorRequirements(&request);
  // A downstream pin may leave this method unimplemented. The request then stays zeroed, and
  // DecideBufferSize fills in the pin's own size and count.
  if (FAILED(hr) && hr != E_NOTIMPL) {
    (*allocator)->Release();
    *allocator = nullptr;
    return hr;
  }
  if (request.cbAlign == 0) request.cbAlign = 1;
  hr = DecideBufferSize(*allocator, &request);
  // The allocator is sized before downstream hears of it. If either step fails, the reference is
  // dropped and the caller's pointer cleared, so no half-agreed allocator is left behind.
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
  if (FAILED(hr)) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

// Takes the larger buffer size, but lets a downstream buffer count replace the pin's own. With
// 65536 bytes and 512 buffers here, a request for 4096 bytes and 8 buffers gives 8 buffers of
// 65536 bytes.
HRESULT CMPEG2DemuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  CAutoLock lock(m_pLock);
  ALLOCATOR_PROPERTIES wanted = *request;
  wanted.cbBuffer = request->cbBuffer > m_lBufferSize ? request->cbBuffer : m_lBufferSize;
  wanted.cBuffers = request->cBuffers > 0 ? request->cBuffers : m_lBufferCount;
  wanted.cbAlign = 1;
  // The queue list gets as many places as buffers were asked for; GetQueueSettings reads this
  // later.
  m_lQueueListSize = wanted.cBuffers;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&wanted, &actual);
}

// --- streaming

HRESULT CMPEG2DemuxOutputPin::Active() {
  CAutoLock lock(m_pLock);
  // A flush left open by the previous run would keep the count above zero, and the next
  // begin-flush would then never reach the queue.
  m_lFlushCount = 0;
  return CQueuedOutputPin::Active();
}

HRESULT CMPEG2DemuxOutputPin::Inactive() {
  CAutoLock lock(m_pLock);
  return CQueuedOutputPin::Inactive();
}

CQueuedOutputPin::QueueSettings CMPEG2DemuxOutputPin::GetQueueSettings() {
  CAutoLock lock(m_pLock);
  QueueSettings settings;
  settings.priority = DWORD(m_iThreadPriority);
  // The table sections carry no format; the network provider's pin "1" says so with GUID_NULL.
  const bool noFormat = m_mt.formattype == FORMAT_None || m_mt.formattype == GUID_NULL;
  // Tests the connected type, not the offered one. Matching sections bypass the queue's automatic
  // choice and get a list of one, while other types use the batch settings and the list size from
  // DecideBufferSize.
  if (m_mt.majortype == MEDIATYPE_MPEG2_SECTIONS && m_mt.subtype == MEDIASUBTYPE_None && noFormat) {
    settings.autoMode = FALSE;
    settings.queued = TRUE;
    settings.listSize = 1;
  } else {
    settings.queued = TRUE;
    settings.batchSize = m_lBatchSize;
    settings.batchExact = m_bExactBatch;
    settings.listSize = m_lQueueListSize;
  }
  return settings;
}

HRESULT CMPEG2DemuxOutputPin::DeliverSample(IMediaSample* sample) {
  COutputQueue* queue = EnterQueue();
  if (!queue) return VFW_E_NOT_CONNECTED;
  if (sample->IsDiscontinuity() == S_OK && m_pDemux->IsPullMode()) {
    // A new segment from where the pull reader starts; read without any lock a seek may hold.
    CMPEG2DemuxInputPin* input = m_pDemux->InputPin();
    int64_t start = 0, stop = 0;
    double rate = 1.0;
    // The reader's start is in bytes x 10,000,000, so 18,800,000,000 becomes byte 1880 before the
    // seeking state turns it into a segment. If that fails, the sample still goes out, without a
    // new segment.
    if (input && input->PullReader() &&
        SUCCEEDED(m_pSeekingState->GetSegment(input->PullReader()->Start() / 10000000, &start, &stop, &rate)))
      queue->NewSegment(start, stop, rate);
  }
  sample->AddRef();  // the queue's
  HRESULT hr = queue->Receive(sample);
  LeaveQueue();
  // A success code other than S_OK, such as S_FALSE from a downstream filter that takes no more
  // data, becomes E_FAIL, so the controller sees the refusal and the sample is not counted as
  // output.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (m_pStats) m_pStats->Add(DemuxStats::kOutputSamples);
  return S_OK;
}

// Two begins followed by two ends move the count 1, 2, 1, 0, and the queue sees one begin and one
// end. A connected pin without a queue has nothing to flush and reports success without counting.
HRESULT CMPEG2DemuxOutputPin::DeliverBeginFlush() {
  CAutoLock lock(m_pLock);
  if (COutputQueue* queue = EnterQueue()) {
    if (m_lFlushCount++ == 0) queue->BeginFlush();
    LeaveQueue();
    return S_OK;
  }
  return IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CMPEG2DemuxOutputPin::DeliverEndFlush() {
  CAutoLock lock(m_pLock);
  if (COutputQueue* queue = EnterQueue()) {
    // Nested flushes pass one end-flush; an unmatched one changes nothing.
    if (m_lFlushCount > 0 && --m_lFlushCount == 0) queue->EndFlush();
    LeaveQueue();
    return S_OK;
  }
  return IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CMPEG2DemuxOutputPin::DeliverEndOfStream() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  return CQueuedOutputPin::DeliverEndOfStream();
}

// --- the controller's view

CMPEG2DemuxOutputPin* CMPEG2DemuxOutputPin::FromMapped(CIMappedPin* mapped) {
  // The cast holds only for objects that came from Mapped(), since nothing checks the actual
  // class.
  return mapped ? static_cast<MappedPin*>(mapped)->Pin() : nullptr;
}

bool CMPEG2DemuxOutputPin::MappedPin::IsSectionsPin() {
  CMediaType type = pin_->OwnMediaType();
  return pin_->IsSectionsType(type);
}

HRESULT CMPEG2DemuxOutputPin::MappedPin::GetDeliveryBuffer(CIOutputSample** sample) {
  *sample = nullptr;
  IMemAllocator* allocator = pin_->Allocator();
  if (!allocator) return E_FAIL;
  IMediaSample* lent = nullptr;
  // Never waits: a downstream filter that keeps its samples loses units, it does not stall
  // every other output.
  HRESULT hr = allocator->GetBuffer(&lent, nullptr, nullptr, AM_GBF_NOWAIT);
  if (FAILED(hr)) return hr;
  if (!lent) return E_FAIL;
  CWinOutputSample* wrapper = pin_->m_SamplePool.Wrap(lent);
  if (!wrapper) {
    // Without a wrapper nobody else would return the buffer, and the allocator would have one
    // fewer for good.
    lent->Release();
    return E_OUTOFMEMORY;
  }
  *sample = wrapper;
  return S_OK;
}

// Expects a sample obtained from GetDeliveryBuffer, because the wrapper is cast back without a
// check.
HRESULT CMPEG2DemuxOutputPin::MappedPin::DeliverSample(CIOutputSample* sample) {
  return pin_->DeliverSample(static_cast<CWinOutputSample*>(sample)->Sample());
}

// --- IMPEG2PIDMap

STDMETHODIMP CMPEG2DemuxOutputPin::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) {
  uint32_t type = 0;
  if (count == 0 || !pids || FAILED(PidContentToParserType(uint32_t(content), &type))) return E_INVALIDARG;
  // 0x1FFF is the largest 13-bit PID; the stream-id calls pass 0xFFFFFFFF in the same place.
  return m_pDemux->MapToPin(count, pids, Name(), type, 0x1FFF, nullptr);
}

STDMETHODIMP CMPEG2DemuxOutputPin::UnmapPID(ULONG count, ULONG* pids) {
  if (count == 0 || !pids) return E_INVALIDARG;
  return m_pDemux->UnmapFromPin(count, pids, Name(), 0x1FFF);
}

STDMETHODIMP CMPEG2DemuxOutputPin::EnumPIDMap(IEnumPIDMap** enumerator) {
  return FillEnumerator<CDBDADemuxEnumPIDMap>(enumerator);
}

template <typename Enumerator, typename Interface>
HRESULT CMPEG2DemuxOutputPin::FillEnumerator(Interface** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = nullptr;
  auto* e = new (std::nothrow) Enumerator;
  if (!e) return E_OUTOFMEMORY;
  HRESULT hr = E_UNEXPECTED;
  {
    CAutoLock lock(m_pLock);
    // The enumerator acts as the sink that the controller fills with this pin's mappings, so the
    // caller gets a snapshot. Without a controller the result stays E_UNEXPECTED.
    if (m_pDemux->Controller()) hr = m_pDemux->Controller()->EnumMappings(&m_Mapped, e);
  }
  if (FAILED(hr)) {
    // No reference has been taken yet, so the enumerator is deleted directly rather than released.
    delete e;
    return hr;
  }
  e->AddRef();
  *enumerator = e;
  return S_OK;
}

// --- IMPEG2StreamIdMap

STDMETHODIMP CMPEG2DemuxOutputPin::MapStreamId(ULONG id, DWORD content, ULONG filterValue, int dataOffset) {
  uint32_t type = 0;
  if (FAILED(StreamIdContentToParserType(content, &type))) return E_INVALIDARG;
  // A data offset makes sense here only for elementary stream content; a negative offset is
  // refused for every content.
  if (dataOffset < 0 || (dataOffset > 0 && content != MPEG2_PROGRAM_ELEMENTARY_STREAM)) return E_INVALIDARG;
  // The filter value counts only together with an offset. Value 0x80 with offset 4 is passed as
  // the pair 0x80, 4; with offset 0 the value is replaced by SUBSTREAM_FILTER_VAL_NONE.
  uint32_t extra[2] = {dataOffset > 0 ? uint32_t(filterValue) : uint32_t(SUBSTREAM_FILTER_VAL_NONE),
                       uint32_t(dataOffset)};
  BYTE bytes[8];
  std::memcpy(bytes, extra, sizeof bytes);
  return m_pDemux->MapToPin(1, &id, Name(), type, 0xFFFFFFFF, bytes);
}

STDMETHODIMP CMPEG2DemuxOutputPin::UnmapStreamId(ULONG count, ULONG* ids) {
  if (count == 0 || !ids) return E_INVALIDARG;
  CMPEG2Controller* controller = m_pDemux->Controller();
  // Every id is checked before the first is unmapped, so one bad id at the end of the list leaves
  // the earlier mappings in place.
  for (ULONG i = 0; i < count; ++i)
    if (!controller || !controller->IsValidStreamId(ids[i])) return E_INVALIDARG;
  return m_pDemux->UnmapFromPin(count, ids, Name(), 0xFFFFFFFF);
}

STDMETHODIMP CMPEG2DemuxOutputPin::EnumStreamIdMap(IEnumStreamIdMap** enumerator) {
  return FillEnumerator<CDBDADemuxEnumStreamIdMap>(enumerator);
}

STDMETHODIMP CMPEG2DemuxOutputPin::GetPushSourceFlags(ULONG* flags) {
  if (!flags) return E_POINTER;
  *flags = AM_PUSHSOURCECAPS_NOT_LIVE;
  return S_OK;
}
