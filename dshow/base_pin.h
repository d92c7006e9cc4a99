/*
 * Declares the state and the overridable steps of a pin connection: the peer, the agreed media
 * type, the current segment and a version number for the types. A derived pin must supply
 * CheckMediaType and may replace the other virtual steps. The inline accessors read the fields
 * without taking m_pLock, so two reads in a row may straddle a change made by another thread.
 */
#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/media_type.h"
#include "dshow/ref_time.h"
#include "dshow/unknown.h"

// A forward declaration is enough because the class is used here only through pointers; code that
// calls into the filter needs its full definition.
class CBaseFilter;

// Connection logic shared by input and output pins. A pin's lifetime is its filter's: the
// pin's AddRef and Release go to the filter unless a derived pin counts for itself.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName, PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // IPin
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // BeginFlush and EndFlush stay for the derived pins.

  // IQualityControl
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* sink) override;

  // Overridables of the connection process.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* pmt);
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receivePin);
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME tStart);

  // Derived from the peer pointer, so no separate flag can disagree with m_Connected.
  BOOL IsConnected() const { return m_Connected != nullptr; }
  // Hands out the pointer without AddRef: a caller that keeps it past the connection must take its
  // own reference.
  IPin* GetConnected() const { return m_Connected; }
  BOOL IsStopped() const;
  LPCWSTR Name() const { return m_pName; }
  // Returns the pin's own object and not a copy, so a write through it changes the pin's type at
  // once and leaves m_TypeVersion as it was.
  CMediaType& CurrentMediaType() { return m_mt; }
  LONG GetMediaTypeVersion() const { return m_TypeVersion; }
  // Interlocked, so increments from several threads are not lost: from the initial 1, two calls
  // leave 3. Code that saved an earlier number can compare it to notice a change.
  void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }
  PIN_DIRECTION Direction() const { return m_dir; }
  CBaseFilter* Filter() const { return m_pFilter; }
  void SetReconnectWhenActive(bool can) { m_bCanReconnectWhenActive = can; }
  bool CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  virtual HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* pmt, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* pmt);
  HRESULT DisconnectInternal();

  WCHAR* m_pName = nullptr;
  IPin* m_Connected = nullptr;  // one reference while connected
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  bool m_bRunTimeError = false;
  bool m_bCanReconnectWhenActive = false;
  bool m_bTryMyTypesFirst = false;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink = nullptr;  // not referenced
  volatile LONG m_TypeVersion = 1;
  CMediaType m_mt;
  CRefTime m_tStart;
  CRefTime m_tStop = kMaxTime;
  double m_dRate = 1.0;
};
