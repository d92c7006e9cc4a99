#pragma once
#include "dshow/am_event.h"
#include "dshow/base_filter.h"
#include "dshow/pos_pass_thru.h"
#include "dshow/renderer_input_pin.h"

// A filter that renders one input stream against the reference clock.
//
// Paused with a connected input, the renderer waits for its first sample: until one
// arrives (or the stream ends), GetState answers VFW_S_STATE_INTERMEDIATE. The sample is
// held (OnReceiveFirstSample lets a video renderer show it) and the streaming thread waits
// inside Receive until Run, a flush or Stop. Running, each sample is rendered when the
// clock reaches its start time (at once without a clock or a time). EC_COMPLETE goes to
// the graph once per run, after the last sample was rendered. IMediaSeeking and
// IMediaPosition are answered upstream through a renderer pass-through.
//
// A flush drops the sample waiting in Receive, and EndFlush returns only once every Receive
// that began before the flush has left: no sample from before a flush is ever rendered after
// it. EndFlush waits holding the filter lock, so DoRenderSample must not take that lock.
class CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CBaseRenderer() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;
  // A wake-up asked of the old clock is cancelled there, and a waiting sample is scheduled again
  // on the new one.
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Overridables.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
  virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
  virtual HRESULT BreakConnect();
  virtual void OnReceiveFirstSample(IMediaSample*) {}
  virtual void OnRenderStart(IMediaSample*) {}
  virtual void OnRenderEnd(IMediaSample*) {}
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  // S_OK renders at once, S_FALSE schedules on the clock, an error drops the sample.
  virtual HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);

  // Called by the input pin.
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CRendererInputPin* InputPin() { return m_pInputPin; }
  CCritSec* RendererLock() { return &m_RendererLock; }
  BOOL IsEndOfStream() const { return m_bEOS; }
  BOOL HaveCurrentSample();
  // The pass-through behind IMediaSeeking (made on first use), or null.
  CRendererPosPassThru* PositionPassThru() { return m_pPosition; }

 protected:
  // The transition to Paused is complete (a sample or the end arrived).
  void Ready() { m_evComplete.Set(); }
  void NotReady() { m_evComplete.Reset(); }
  void WakeStreamingThread() { SetEvent(m_evWake); }
  void CancelNotification();
  void SendEndOfStream();
  void ClearPendingSample();
  HRESULT CreatePositionPassThru();
  // Receive's work for a sample taken in the given flush generation.
  HRESULT ReceiveSample(IMediaSample* sample, LONG generation);

  CCritSec m_InterfaceLock;  // the filter lock
  CCritSec m_RendererLock;   // the pending sample and the stream flags
  CRendererInputPin* m_pInputPin = nullptr;
  CRendererPosPassThru* m_pPosition = nullptr;
  IUnknown* m_pPositionUnknown = nullptr;  // inner IUnknown of the pass-through
  CAMEvent m_evComplete{TRUE};
  HANDLE m_evWake;                         // auto-reset: state, flush or stop changed
  HANDLE m_evRenderTime;                   // auto-reset: the clock's advise fired
  HANDLE m_evReceiveIdle;                  // manual-reset: set while no Receive is in progress
  LONG m_cReceiving = 0;                   // Receive calls in progress
  LONG m_lFlushGeneration = 0;             // counts BeginFlush calls
  IMediaSample* m_pMediaSample = nullptr;  // the sample waiting to be rendered
  DWORD_PTR m_dwAdvise = 0;
  BOOL m_bScheduled = FALSE;
  BOOL m_bTimeReached = FALSE;
  BOOL m_bEOS = FALSE;
  BOOL m_bEOSDelivered = FALSE;
  BOOL m_bFlushing = FALSE;
  BOOL m_bStreaming = FALSE;
};
