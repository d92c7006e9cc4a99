// The in-process tee: one input, output pins on demand, every input sample handed unchanged to
// every connected output through its own output queue. Downstream filters share the upstream
// allocator, so nothing is copied.
#pragma once

#include <windows.h>

#include <vector>

#include "dshow/base_filter.h"
#include "dshow/crit_sec.h"
#include "filters/tee_input_pin.h"
#include "filters/tee_output_pin.h"

// {D955461B-864F-4E1B-8EF0-ECE4CEC2A29F}
extern const CLSID CLSID_TolvaneWorksTee;

class CTee : public CCritSec, public CBaseFilter {
 public:
  static constexpr int kMaxOutputPins = 1000;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CTee() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  CTeeOutputPin* GetOutputPin(int n);
  int NumOutputPins() const { return m_NumOutputPins; }
  int UnconnectedOutputCount();
  // Makes the next numbered pin with the tee's reference; null when it cannot be built.
  CTeeOutputPin* CreateNextOutputPin();
  // Adds a new spare output pin unless the limit is reached.
  void AddOutputPin();
  void DeleteOutputPin(CTeeOutputPin* pin);
  void DeleteAllOutputPins();

  CTeeInputPin* InputPin() { return &m_Input; }
  IMemAllocator* UpstreamAllocator() const { return m_pAllocator; }
  void KeepAllocator(IMemAllocator* allocator);

 private:
  friend class CTeeOutputPin;
  CTee(LPUNKNOWN outer, HRESULT* phr);

  CTeeInputPin m_Input;
  int m_NumOutputPins = 0;
  std::vector<CTeeOutputPin*> m_OutputPins;  // creation order; one reference each
  int m_NextOutputPinNumber = 0;
  volatile LONG m_lCanSeek = 1;           // cleared for good once an output pin took seeking
  IMemAllocator* m_pAllocator = nullptr;  // the upstream allocator, one reference
};
