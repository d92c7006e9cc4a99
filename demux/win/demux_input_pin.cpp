#include "demux/win/demux_input_pin.h"

#include <bdatypes.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "demux/win/mpeg2_demultiplexer.h"
#include "dshow/sdk/bda_guids.h"

CMPEG2DemuxInputPin::CMPEG2DemuxInputPin(CMPEG2Demultiplexer* filter, SharedFilterLock* filterLock,
                                         SharedFilterLock* seekingLock, DemuxStats* stats, HRESULT* phr)
    : CBaseInputPin(TEXT("MPEG-2 demultiplexer input"), filter, filterLock, phr, L"MPEG-2 Stream"),
      m_pDemux(filter),
      m_pFilterLock(filterLock),
      m_pSeekingLock(seekingLock),
      m_pStats(stats) {
  m_pFilterLock->AddRef();
  if (m_pSeekingLock) m_pSeekingLock->AddRef();
  if (m_pStats) m_pStats->AddRef();
}

void CStreamPull::Stop() {
  StopThread();
  m_tLastStart = -1;
}

HRESULT CStreamPull::Receive(IMediaSample* sample) {
  REFERENCE_TIME start = -1, stop = -1;
  if (FAILED(sample->GetTime(&start, &stop))) start = stop = -1;
  m_tLastStart = start;
  m_tLastStop = stop;
  return m_pPin->Receive(sample);
}

HRESULT CStreamPull::EndOfStream() { return m_pPin->EndOfStream(); }
HRESULT CStreamPull::BeginFlush() { return m_pPin->BeginFlush(); }
HRESULT CStreamPull::EndFlush() { return m_pPin->EndFlush(); }

CMPEG2DemuxInputPin::~CMPEG2DemuxInputPin() {
  delete m_pPull;
  if (m_pStats) m_pStats->Release();
  if (m_pSeekingLock) m_pSeekingLock->Release();
  m_pFilterLock->Release();
}

STDMETHODIMP_(ULONG) CMPEG2DemuxInputPin::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_cPinRef)); }

STDMETHODIMP_(ULONG) CMPEG2DemuxInputPin::NonDelegatingRelease() {
  LONG left = InterlockedDecrement(&m_cPinRef);
  if (left == 0) delete this;
  return ULONG(left);
}

DWORD CMPEG2DemuxInputPin::StreamTypeOf(const CMediaType* type) {
  if (!type || type->majortype != MEDIATYPE_Stream) return 0;
  const GUID& subtype = type->subtype;
  if (subtype == MEDIASUBTYPE_MPEG2_TRANSPORT || subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE ||
      subtype == KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)
    return 1;
  if (subtype == MEDIASUBTYPE_MPEG2_PROGRAM || subtype == GUID_NULL) return 2;
  return 0;
}

HRESULT CMPEG2DemuxInputPin::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(m_pLock);
  DWORD wanted = StreamTypeOf(type);
  return wanted ? m_pDemux->SetStreamType(wanted) : S_FALSE;
}

// Receive holds the receive lock here, so the filter lock that SetStreamType takes first would
// be taken in the wrong order. The stream type is set before any sample flows (Pause needs it)
// and never changes, and it is only set under the receive lock: read it as it stands.
HRESULT CMPEG2DemuxInputPin::CheckSampleType(const CMediaType* type) {
  DWORD wanted = StreamTypeOf(type);
  if (!wanted) return S_FALSE;
  return wanted == m_pDemux->GetStreamType() ? S_OK : E_NOTIMPL;
}

HRESULT CMPEG2DemuxInputPin::StrideFromFormat(const AM_MEDIA_TYPE& type, DWORD* prefix, DWORD* trailer) {
  *prefix = 0;
  *trailer = 0;
  if (type.cbFormat == 0) return S_OK;
  if (type.cbFormat < sizeof(MPEG2_TRANSPORT_STRIDE) || !type.pbFormat) return E_INVALIDARG;
  MPEG2_TRANSPORT_STRIDE stride;
  std::memcpy(&stride, type.pbFormat, sizeof stride);
  int64_t before = int64_t(stride.dwOffset);
  int64_t after = int64_t(stride.dwStride) - int64_t(stride.dwOffset) - 188;
  if (after < 0) return E_INVALIDARG;
  *prefix = DWORD(before);
  *trailer = DWORD(after);
  return S_OK;
}

HRESULT CMPEG2DemuxInputPin::CompleteConnect(IPin* upstream) {
  HRESULT hr = CBaseInputPin::CompleteConnect(upstream);
  if (FAILED(hr)) return hr;
  IAsyncReader* reader = nullptr;
  if (m_pDemux->SupportsPullMode(upstream) &&
      SUCCEEDED(upstream->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)))) {
    // Pull mode: the stream is analysed (its pins made and mapped) before it is pulled.
    hr = m_pDemux->AnalyzeProgramStream(reader);
    reader->Release();
    if (FAILED(hr)) return hr;
    delete m_pPull;
    m_pPull = new (std::nothrow) CStreamPull(this);
    if (!m_pPull) return E_OUTOFMEMORY;
    IMemAllocator* allocator = nullptr;
    hr = GetAllocator(&allocator);
    if (SUCCEEDED(hr)) {
      hr = m_pPull->Connect(upstream, allocator, true);
      allocator->Release();
    }
    return hr;
  }
  if (m_mt.majortype == MEDIATYPE_Stream && m_mt.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE) {
    DWORD prefix = 0, trailer = 0;
    hr = StrideFromFormat(m_mt, &prefix, &trailer);
    if (SUCCEEDED(hr)) m_pDemux->SetStride(prefix, trailer);
  }
  return hr;
}

STDMETHODIMP CMPEG2DemuxInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  HRESULT hr = CBaseInputPin::ReceiveConnection(connector, type);
  // Only a connection made is registered (without the filter lock): the provider answers a
  // registration by making pins "1", "2" and "3" again, which would drop the sinks connected
  // to them for a connection that was refused.
  if (SUCCEEDED(hr)) m_pDemux->Registration()->Register(m_pDemux->GetFilterGraph());
  return hr;
}

HRESULT CMPEG2DemuxInputPin::BreakConnect() {
  HRESULT hr = CBaseInputPin::BreakConnect();
  delete m_pPull;
  m_pPull = nullptr;
  m_pDemux->TearDownPullMode();
  return hr;
}

HRESULT CMPEG2DemuxInputPin::Active() {
  HRESULT hr = CBaseInputPin::Active();
  if (FAILED(hr) || !m_pPull) return hr;
  return m_pPull->StartThread();
}

HRESULT CMPEG2DemuxInputPin::Inactive() {
  if (m_pPull) m_pPull->Stop();
  return CBaseInputPin::Inactive();
}

HRESULT CMPEG2DemuxInputPin::Seek(int64_t start, int64_t stop, double rate) {
  if (!m_pPull) return E_UNEXPECTED;
  bool restart = false;
  if (!m_pDemux->IsStopped()) {
    BeginFlush();
    {
      CAutoLock lock(m_pPull->Lock());
      if (m_pPull->State() == CMp2PullPin::kStart) {
        m_pPull->PauseThread();
        restart = true;
      }
    }
    EndFlush();
  }
  m_pPull->SetPositions(start, stop);
  m_pDemux->SetPlaybackRate(rate);
  return restart ? Active() : S_OK;
}

STDMETHODIMP CMPEG2DemuxInputPin::Disconnect() {
  HRESULT hr = CBaseInputPin::Disconnect();
  // The provider holds the filter until it is let go: an input without a stream has nothing to
  // register, and keeping it would keep both filters alive.
  if (hr == S_OK) m_pDemux->Registration()->Unregister();
  return hr;
}

STDMETHODIMP CMPEG2DemuxInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(m_pDemux->ReceiveLock());
  if (m_pStats) m_pStats->Add(DemuxStats::kInputSamples);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_pDemux->ProcessInputSample(sample);
}

STDMETHODIMP CMPEG2DemuxInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pDemux->DeliverBeginFlush();
}

STDMETHODIMP CMPEG2DemuxInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  CAutoLock receive(m_pDemux->ReceiveLock());
  HRESULT hr = CBaseInputPin::EndFlush();
  if (FAILED(hr)) return hr;
  return m_pDemux->DeliverEndFlush();
}

STDMETHODIMP CMPEG2DemuxInputPin::EndOfStream() {
  CAutoLock lock(m_pDemux->ReceiveLock());
  return m_pDemux->DeliverEndOfStream();
}
