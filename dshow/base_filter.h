#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/ref_time.h"
#include "dshow/setup_data.h"
#include "dshow/unknown.h"

class CBasePin;

// Base of every filter: state, clock, graph membership and pin enumeration.
//
// State changes reach every pin the filter reports, connected or not: Pause calls Active on
// each pin when leaving Stopped, Stop calls Inactive on each pin when leaving Paused or
// Running. A filter such as a tee relies on its input pin's Active even when only outputs
// are connected. The base pins therefore treat an unconnected pin as a no-op (S_OK) in
// Active and Inactive; derived pins that override them must do the same.
//
// Stopping follows one order, so no filter needs its own Stop for it: the state becomes
// Stopped first (input pins refuse new samples), then every output pin is deactivated (a
// queued output pin wakes deliveries waiting for a buffer, waits for the ones in flight and
// only then deletes its queue), then every input pin (which wakes an upstream thread waiting
// for one of its buffers and waits for a Receive that holds the pin's receive lock). A Pause
// whose pin fails to activate deactivates the pins it activated, the failed one included, so
// Inactive must also cope with a pin whose Active got only half way.
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;
  // IMediaFilter
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;
  // IAMovieSetup
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual LPAMOVIESETUP_FILTER GetSetupData() { return nullptr; }

  // Stream time: the clock's time minus the run start; VFW_E_NO_CLOCK without a clock.
  virtual HRESULT StreamTime(CRefTime& rtStream);

  BOOL IsActive() const { return m_State != State_Stopped; }
  BOOL IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }
  CCritSec* pStateLock() const { return m_pLock; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }
  LPCWSTR FilterName() const { return m_pName; }
  IReferenceClock* Clock() const { return m_pClock; }
  REFERENCE_TIME StartTime() const { return m_tStart; }

  // Sends an event to the graph (EC_COMPLETE carries this filter as its second parameter).
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // Reconnects a pin of ours through the graph, with a type when given.
  HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* pmt);

  LONG GetPinVersion() const { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

 protected:
  // Active on every pin; on a failure the pins already activated are deactivated again.
  HRESULT ActivatePins();
  // The stop order above, over the first count pins; leaves the filter stopped.
  HRESULT DeactivatePins(int count);

  FILTER_STATE m_State = State_Stopped;
  IReferenceClock* m_pClock = nullptr;  // one reference
  CRefTime m_tStart;
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;
  IFilterGraph* m_pGraph = nullptr;    // not referenced: the graph holds us
  IMediaEventSink* m_pSink = nullptr;  // not referenced, same reason
  volatile LONG m_PinVersion = 1;
};
