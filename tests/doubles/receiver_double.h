// A BDA receiver component double: between the tuner and the demultiplexer, it passes the
// transport stream through and, as a receiver component does, registers with the network
// provider upstream when its input connects (and unregisters when that connection breaks).
// Like the tuner it answers IBDA_Topology.
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/base_output_pin.h"
#include "tests/doubles/device_registration.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_state.h"

// The pins need the name for their back pointers, while the filter holds the pins by value and so
// has to be defined after them.
class CReceiverDouble;

// Takes the transport stream in and drives the output pin directly from its own streaming calls.
class CReceiverInputPin : public CBaseInputPin {
 public:
  CReceiverInputPin(CReceiverDouble* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  // Not owned: the pin is a member of the filter it points to, so the pointer stays valid for the
  // pin's whole life.
  CReceiverDouble* m_pReceiver;
  // Filled by CompleteConnect and given up in BreakConnect.
  CDeviceRegistration m_Registration;
};

// Hands on the very samples the input received. The buffers agreed in DecideBufferSize are
// therefore not filled by this filter.
class CReceiverOutputPin : public CBaseOutputPin {
 public:
  CReceiverOutputPin(CReceiverDouble* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  CReceiverDouble* m_pReceiver;
};

class CReceiverDouble : public CBaseFilter, public IBDA_Topology, public ITunerDouble {
 public:
  // The way to create the filter, as the constructor is private. It returns null on failure and
  // has the signature that class factory templates use.
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Has to agree with GetPin, which answers for the indexes 0 and 1 and returns null for others.
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  // IBDA_Topology: no control nodes; pin types 0 input, 1 output.
  STDMETHODIMP GetNodeTypes(ULONG* count, ULONG max, ULONG types[]) override;
  STDMETHODIMP GetNodeDescriptors(ULONG* count, ULONG max, BDANODE_DESCRIPTOR descriptors[]) override;
  STDMETHODIMP GetNodeInterfaces(ULONG nodeType, ULONG* count, ULONG max, GUID interfaces[]) override;
  STDMETHODIMP GetPinTypes(ULONG* count, ULONG max, ULONG types[]) override;
  STDMETHODIMP GetTemplateConnections(ULONG* count, ULONG max, BDA_TEMPLATE_CONNECTION connections[]) override;
  STDMETHODIMP CreatePin(ULONG pinType, ULONG* pinId) override;
  STDMETHODIMP DeletePin(ULONG pinId) override;
  STDMETHODIMP SetMediaType(ULONG pinId, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetMedium(ULONG pinId, REGPINMEDIUM* medium) override;
  STDMETHODIMP CreateTopology(ULONG inputPinId, ULONG outputPinId) override;
  STDMETHODIMP GetControlNode(ULONG inputPinId, ULONG outputPinId, ULONG nodeType, IUnknown** node) override;

  // ITunerDouble: the log holds the registrations; no settings.
  STDMETHODIMP GetLog(LPWSTR* text) override;
  STDMETHODIMP ClearLog() override;
  // Every setting is refused, whatever its name or value.
  STDMETHODIMP SetConfig(LPCWSTR, LPCWSTR) override { return E_INVALIDARG; }
  STDMETHODIMP GetStreamState(BOOL* locked, LONGLONG* bytesDelivered) override;

  // Returns a reference to the shared pointer; a caller that needs the state beyond the filter's
  // life has to copy it.
  const TunerDoubleStatePtr& State() const { return m_State; }
  CReceiverOutputPin* Output() { return &m_Output; }

 private:
  CReceiverDouble(LPUNKNOWN outer, HRESULT* phr);
  // Members are built in the order declared and destroyed in reverse. The lock and the state come
  // before the pins because the pins use both, and so they also outlast them.
  CCritSec m_Lock;
  TunerDoubleStatePtr m_State;
  CReceiverInputPin m_Input;
  CReceiverOutputPin m_Output;
};
