// The BDA tuner double: a network tuner with an antenna input, an MPEG-2 transport output, a
// topology of control nodes and device control, that streams a transport-stream file while the
// committed frequency "has signal". Settings and log: tuner_double_config.h, README.md.
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include "dshow/base_input_pin.h"
#include "dshow/source.h"
#include "dshow/source_stream.h"
#include "tests/doubles/device_registration.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_nodes.h"
#include "tests/doubles/tuner_double_state.h"

class CTunerDouble;

// Registers the tuner with the network provider it is connected to, as a BDA tuner does, and
// unregisters it when the connection breaks.
class CTunerAntennaPin : public CBaseInputPin {
 public:
  CTunerAntennaPin(CTunerDouble* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }

 private:
  CTunerDouble* m_pTuner;
  CDeviceRegistration m_Registration;
};

// Pushes the file of the tuned channel at the set bitrate, without time stamps, as a tuner
// delivers its transport stream; nothing while there is no signal.
class CTunerTransportPin : public CSourceStream {
 public:
  CTunerTransportPin(CTunerDouble* filter, HRESULT* phr);

  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 protected:
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }  // the loop below reads itself
  HRESULT DoBufferProcessingLoop() override;

 private:
  // Waits up to the time given; true when a command came meanwhile.
  bool WaitForRequest(DWORD ms);
  TunerDoubleStatePtr m_State;
};

class CTunerDouble : public CSource, public IBDA_Topology, public IBDA_DeviceControl, public ITunerDouble {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CTunerDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IBDA_Topology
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

  // IBDA_DeviceControl
  STDMETHODIMP StartChanges() override;
  STDMETHODIMP CheckChanges() override;
  STDMETHODIMP CommitChanges() override;
  STDMETHODIMP GetChangeState(ULONG* state) override;

  // ITunerDouble
  STDMETHODIMP GetLog(LPWSTR* text) override;
  STDMETHODIMP ClearLog() override;
  STDMETHODIMP SetConfig(LPCWSTR name, LPCWSTR value) override;
  STDMETHODIMP GetStreamState(BOOL* locked, LONGLONG* bytesDelivered) override;

  const TunerDoubleStatePtr& State() const { return m_State; }

  // Node types of the topology, and the pin types: 0 antenna input, 1 transport output.
  enum : ULONG { kTypeRfTuner = 0, kTypeVsb8 = 1, kTypeQam = 2, kTypeCofdm = 3, kTypePidFilter = 4 };

 private:
  CTunerDouble(LPUNKNOWN outer, HRESULT* phr);
  // The node of a type when the settings give the tuner that node (not referenced).
  IUnknown* Node(ULONG nodeType);

  TunerDoubleStatePtr m_State;
  CTunerAntennaPin* m_pAntenna = nullptr;
  CTunerTransportPin* m_pTransport = nullptr;  // owned by CSource once made
  CRfTunerNode* m_pRfTuner = nullptr;
  CDemodulatorNode* m_pVsb8 = nullptr;
  CDemodulatorNode* m_pQam = nullptr;
  CDemodulatorNode* m_pCofdm = nullptr;
  CPidFilterNode* m_pPidFilter = nullptr;
};

// A copy of a text for a caller that frees it with CoTaskMemFree.
HRESULT CopyToTaskMemory(const std::wstring& text, LPWSTR* out);
