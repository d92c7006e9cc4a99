// A one-input, one-output filter for the platform doubles (decoders, analyzer, Line 21
// decoder): the derived class says which types it takes and makes, and turns each input
// sample into zero or more output samples through Send. Stream control (flush, end of stream,
// new segment) passes straight through.
#pragma once

#include <windows.h>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/base_output_pin.h"
#include "tests/doubles/platform_doubles.h"

class CTransformDouble;

class CTransformDoubleInput : public CBaseInputPin {
 public:
  CTransformDoubleInput(CTransformDouble* filter, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CTransformDouble* m_pOwner;
};

class CTransformDoubleOutput : public CBaseOutputPin {
 public:
  CTransformDoubleOutput(CTransformDouble* filter, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT CheckConnect(IPin* pin) override;

 private:
  CTransformDouble* m_pOwner;
};

// Counts what it takes and what it delivers (IPlatformDoubleStats).
class CTransformDouble : public CBaseFilter, public IPlatformDoubleStats {
 public:
  ~CTransformDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetCounts(LONG* received, LONG* delivered) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;

  CTransformDoubleInput* Input() { return m_pInput; }
  CTransformDoubleOutput* Output() { return m_pOutput; }

 protected:
  CTransformDouble(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr, LPCWSTR inputName, LPCWSTR outputName);

  friend class CTransformDoubleInput;
  friend class CTransformDoubleOutput;

  virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
  // The input type is known: the output types may depend on it.
  virtual void OnInputConnected(const CMediaType&) {}
  virtual HRESULT GetOutputType(int position, CMediaType* pmt) = 0;
  virtual HRESULT CheckOutputType(const CMediaType* pmt);
  virtual long OutputBufferSize() = 0;
  // Under the receive lock.
  virtual HRESULT Process(IMediaSample* sample) = 0;
  virtual void OnFlush() {}

  // Delivers one output sample holding `bytes` (copied, or zero-filled when null); a delivery
  // the downstream pin took is counted.
  HRESULT Send(const BYTE* bytes, long length, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, bool syncPoint,
               bool discontinuity);

  CCritSec m_FilterLock;
  CCritSec m_ReceiveLock;
  CTransformDoubleInput* m_pInput = nullptr;
  CTransformDoubleOutput* m_pOutput = nullptr;
  volatile LONG m_Received = 0, m_Delivered = 0;
};
