/*
 * Holds one sample at a time inside Receive and renders it once the filter runs and the clock
 * reaches its start time. The streaming thread waits and renders in ReceiveSample, while Pause,
 * Run, Stop, SetSyncSource and BeginFlush change the shared state and wake it through m_evWake. A
 * woken thread reads the state again, so the state must change before the wake. Code that needs
 * both locks takes m_InterfaceLock before m_RendererLock; Receive and ReceiveSample take only the
 * second.
 */
#include "dshow/base_renderer.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

// The base gets the address of m_InterfaceLock before that member is constructed, so its
// constructor may store the pointer but must not lock it.
CBaseRenderer::CBaseRenderer(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, phr) {
  m_evWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_evRenderTime = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_evReceiveIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_evComplete.Set();  // stopped is a finished state
  m_pInputPin = new (std::nothrow) CRendererInputPin(this, phr);
  if (!m_pInputPin && phr) *phr = E_OUTOFMEMORY;
  if ((!m_evWake || !m_evRenderTime || !m_evReceiveIdle) && phr) *phr = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer() {
  if (m_pMediaSample) m_pMediaSample->Release();
  // Released before the pin is deleted, because the pass-through was given the pin's pointer.
  if (m_pPositionUnknown) m_pPositionUnknown->Release();
  delete m_pInputPin;
  if (m_evWake) CloseHandle(m_evWake);
  if (m_evRenderTime) CloseHandle(m_evRenderTime);
  if (m_evReceiveIdle) CloseHandle(m_evReceiveIdle);
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

HRESULT CBaseRenderer::CreatePositionPassThru() {
  if (m_pPosition) return S_OK;
  HRESULT hr = S_OK;
  auto* passThru = new (std::nothrow) CRendererPosPassThru(L"Renderer seeking", GetOwner(), &hr, m_pInputPin);
  if (!passThru) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete passThru;
    return hr;
  }
  m_pPosition = passThru;
  // INonDelegatingUnknown has the same vtable layout as IUnknown, so calls through this pointer
  // reach the pass-through's own count and query, not the owner's.
  m_pPositionUnknown = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(passThru));
  passThru->NonDelegatingAddRef();
  return S_OK;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    CAutoLock lock(&m_InterfaceLock);
    HRESULT hr = CreatePositionPassThru();
    if (FAILED(hr)) {
      *ppv = nullptr;
      return hr;
    }
    // The inner unknown is asked because a delegating query would go to the owner and come back
    // here.
    return m_pPositionUnknown->QueryInterface(riid, ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

BOOL CBaseRenderer::HaveCurrentSample() {
  CAutoLock lock(&m_RendererLock);
  return m_pMediaSample != nullptr;
}

// The caller holds m_RendererLock. Clearing m_bScheduled also voids a clock signal that is already
// set, since the wait loop checks the flag.
void CBaseRenderer::CancelNotification() {
  if (m_bScheduled && m_pClock && m_dwAdvise) m_pClock->Unadvise(m_dwAdvise);
  m_dwAdvise = 0;
  m_bScheduled = FALSE;
  m_bTimeReached = FALSE;
}

void CBaseRenderer::ClearPendingSample() {
  CancelNotification();
  if (m_pMediaSample) {
    m_pMediaSample->Release();
    m_pMediaSample = nullptr;
  }
}

// Sends the end once, until a flush or a stop resets the flags. An end that arrives in pause only
// sets m_bEOS; Run calls this again and the event goes out then. The caller holds m_RendererLock.
void CBaseRenderer::SendEndOfStream() {
  if (!m_bEOS || m_bEOSDelivered || m_State != State_Running || m_pMediaSample) return;
  m_bEOSDelivered = TRUE;
  if (m_pPosition) m_pPosition->EOS();
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BreakConnect() {
  CAutoLock lock(&m_RendererLock);
  ClearPendingSample();
  return S_OK;
}

HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // A sample without a time, or a filter without a clock, renders at once.
  if (!m_pClock || FAILED(sample->GetTime(start, end))) return S_OK;
  return S_FALSE;
}

STDMETHODIMP CBaseRenderer::Pause() {
  CAutoLock lock(&m_InterfaceLock);
  FILTER_STATE old = m_State;
  if (old == State_Stopped) {
    CAutoLock renderLock(&m_RendererLock);
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bFlushing = FALSE;
    if (m_pPosition) m_pPosition->ResetMediaTime();
  }
  // Done before the state changes, so a failing hook leaves the filter stopped.
  if (old == State_Stopped && m_pInputPin->IsConnected() && !m_bStreaming) {
    HRESULT hr = OnStartStreaming();
    if (FAILED(hr)) return hr;
    m_bStreaming = TRUE;
  }
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  CAutoLock renderLock(&m_RendererLock);
  CancelNotification();  // a running sample waits again
  bool ready = !m_pInputPin->IsConnected() || m_bEOS || m_pMediaSample;
  if (ready)
    Ready();
  else
    NotReady();
  WakeStreamingThread();
  return ready ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Running) return S_OK;
  HRESULT hr = CBaseFilter::Run(tStart);  // pauses first when stopped
  if (FAILED(hr)) return hr;
  CAutoLock renderLock(&m_RendererLock);
  Ready();
  WakeStreamingThread();
  SendEndOfStream();  // an end that arrived while paused
  return S_OK;
}

STDMETHODIMP CBaseRenderer::Stop() {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  HRESULT hr = CBaseFilter::Stop();  // decommits, so upstream stops waiting for buffers
  {
    CAutoLock renderLock(&m_RendererLock);
    CancelNotification();
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    Ready();
    WakeStreamingThread();  // a waiting Receive returns and drops its sample
  }
  if (m_bStreaming) {
    OnStopStreaming();
    m_bStreaming = FALSE;
  }
  return hr;
}

STDMETHODIMP CBaseRenderer::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(&m_InterfaceLock);
  // Under the renderer lock too: a Receive reads the clock under that lock alone.
  CAutoLock renderLock(&m_RendererLock);
  // The advise cookie belongs to the old clock, so it is cancelled before the base replaces
  // m_pClock.
  CancelNotification();
  HRESULT hr = CBaseFilter::SetSyncSource(clock);
  WakeStreamingThread();
  return hr;
}

STDMETHODIMP CBaseRenderer::GetState(DWORD msTimeout, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  // Waits without a lock, so Receive, Run or Stop can complete the pause meanwhile.
  if (m_State == State_Paused && !m_evComplete.Wait(msTimeout)) {
    *state = State_Paused;
    return VFW_S_STATE_INTERMEDIATE;
  }
  *state = m_State;
  return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  // Counted from before the checks: a flush that begins after this point waits for us.
  LONG generation;
  {
    CAutoLock lock(&m_RendererLock);
    if (m_cReceiving++ == 0) ResetEvent(m_evReceiveIdle);
    generation = m_lFlushGeneration;
  }
  HRESULT hr = ReceiveSample(sample, generation);
  CAutoLock lock(&m_RendererLock);
  if (--m_cReceiving == 0) SetEvent(m_evReceiveIdle);
  return hr;
}

// Keeps the sample, waits in a loop for its turn, then renders it with no lock held. A wait ended
// by a flush returns S_FALSE, one ended by a stop VFW_E_WRONG_STATE.
HRESULT CBaseRenderer::ReceiveSample(IMediaSample* sample, LONG generation) {
  HRESULT hr = m_pInputPin->BaseReceive(sample);  // state, flushing and type checks
  if (hr != S_OK) return hr;
  {
    CAutoLock lock(&m_RendererLock);
    // BaseReceive ran without m_RendererLock, so the flush is tested again. The number still shows
    // it when Pause has cleared m_bFlushing: a Receive that entered at 4 and finds 5 drops its
    // sample.
    if (m_bFlushing || generation != m_lFlushGeneration) return S_FALSE;  // a flush began meanwhile
    if (m_pMediaSample) return E_UNEXPECTED;                              // one sample at a time
    if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
    m_pMediaSample = sample;
    // This reference keeps the sample alive through the wait; ClearPendingSample gives it back.
    sample->AddRef();
    m_bScheduled = FALSE;
    m_bTimeReached = FALSE;
    if (m_State == State_Paused) {
      OnReceiveFirstSample(sample);
      Ready();  // the pause is complete
    }
  }

  // Wait until the sample may be rendered: running and its time reached.
  for (;;) {
    bool render = false;
    {
      CAutoLock lock(&m_RendererLock);
      bool flushed = m_bFlushing || generation != m_lFlushGeneration;
      if (flushed || m_State == State_Stopped) {
        HRESULT result = flushed ? S_FALSE : VFW_E_WRONG_STATE;
        ClearPendingSample();
        return result;
      }
      if (m_State == State_Running) {
        if (m_bTimeReached) {
          render = true;
        } else if (!m_bScheduled) {
          REFERENCE_TIME start = 0, end = 0;
          hr = ShouldDrawSampleNow(sample, &start, &end);
          if (FAILED(hr)) {
            ClearPendingSample();  // dropped
            return S_OK;
          }
          if (hr == S_OK) {
            render = true;
          } else {
            // Removes a signal left by a cancelled advise, which would make this sample render
            // early.
            ResetEvent(m_evRenderTime);
            // The clock adds the two times: with m_tStart 50,000,000 and start 10,000,000 the
            // event is due at 60,000,000, in units of 100 ns. If the clock refuses, the sample
            // renders at once.
            if (FAILED(m_pClock->AdviseTime(m_tStart, start, reinterpret_cast<HEVENT>(m_evRenderTime), &m_dwAdvise))) {
              render = true;
            } else {
              m_bScheduled = TRUE;
            }
          }
        }
      }
    }
    if (render) break;
    HANDLE waits[2] = {m_evWake, m_evRenderTime};
    // If both events are set, the lower index wins and m_evRenderTime stays set for the next wait,
    // so a state change is seen first.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      CAutoLock lock(&m_RendererLock);
      if (m_bScheduled) {
        m_bScheduled = FALSE;
        m_dwAdvise = 0;
        m_bTimeReached = TRUE;
      }
    }
  }

  // No lock is held while rendering, so BeginFlush and Stop can take theirs. m_pMediaSample stays
  // set meanwhile, which holds back the end of stream.
  OnRenderStart(sample);
  hr = DoRenderSample(sample);
  OnRenderEnd(sample);
  if (m_pPosition) m_pPosition->RegisterMediaTime(sample, m_pInputPin->CurrentStartTime(), m_pInputPin->CurrentRate());
  CAutoLock lock(&m_RendererLock);
  // The sample goes first, because SendEndOfStream does nothing while one is pending.
  ClearPendingSample();
  SendEndOfStream();
  return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
  HRESULT hr = m_pInputPin->CheckStreaming();
  if (hr != S_OK) return hr;
  CAutoLock lock(&m_RendererLock);
  m_bEOS = TRUE;
  Ready();  // the end completes a pause too
  SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  CAutoLock lock(&m_InterfaceLock);
  {
    CAutoLock renderLock(&m_RendererLock);
    // Only marks the flush: the Receive that holds the sample sees the mark after the wake and
    // releases the sample itself.
    m_bFlushing = TRUE;
    ++m_lFlushGeneration;
    CancelNotification();
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    WakeStreamingThread();
  }
  return m_pInputPin->BaseBeginFlush();
}

HRESULT CBaseRenderer::EndFlush() {
  CAutoLock lock(&m_InterfaceLock);
  // A Receive from before the flush drops its sample when it sees the flush (BeginFlush woke
  // it); the new stream starts only once every such Receive has left.
  WaitForSingleObject(m_evReceiveIdle, INFINITE);
  {
    // Taken only after the wait, since a leaving Receive needs this lock to lower m_cReceiving and
    // set the idle event.
    CAutoLock renderLock(&m_RendererLock);
    m_bFlushing = FALSE;
    if (m_pPosition) m_pPosition->ResetMediaTime();
    // Paused after a flush (a seek), the renderer waits for the new stream's first sample.
    if (m_State == State_Paused && m_pInputPin->IsConnected()) NotReady();
  }
  return m_pInputPin->BaseEndFlush();
}
