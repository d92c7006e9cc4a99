// Stands in for a BDA tuner's topology: one RF tuner control node whose signal statistics
// answer a set quality. Counts how often its topology was asked for.
#pragma once

#include <windows.h>
#include <bdaiface.h>

// One object plays filter, topology and control node, so the three share one reference count and
// live until the last reference to any of them goes. It must be made with new, since Release
// deletes it.
class CFakeBdaTuner : public IBaseFilter, public IBDA_Topology, public IBDA_SignalStatistics {
 public:
  CFakeBdaTuner() = default;
  virtual ~CFakeBdaTuner() = default;

  // Read afresh on each get_SignalQuality, so a test can change it between polls.
  LONG quality = 77;
  // Goes up with each query for IBDA_Topology, not with calls through a pointer already held: a
  // caller that keeps its pointer leaves it at 1.
  int topologyQueries = 0;
  // Used both in the second descriptor and in GetControlNode's check, so the type read from the
  // one is accepted by the other. The demodulator's type, 9, gets E_INVALIDARG there.
  static constexpr ULONG kRfTunerNodeType = 5;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    // The result is returned from the local n, because refs_ is gone once the object has deleted
    // itself.
    if (n == 0) delete this;
    return ULONG(n);
  }
  // IBaseFilter: not used by the engine's poll.
  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = GUID_NULL;
    return S_OK;
  }
  STDMETHODIMP Stop() override { return S_OK; }
  STDMETHODIMP Pause() override { return S_OK; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
  // Stopped even after Run or Pause, which succeed without keeping any state.
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    *state = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  // Null even after SetSyncSource, which neither keeps the clock nor takes a reference to it.
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    *clock = nullptr;
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
  // IBDA_Topology
  STDMETHODIMP GetNodeTypes(ULONG*, ULONG, ULONG[]) override { return E_NOTIMPL; }
  STDMETHODIMP GetNodeDescriptors(ULONG* count, ULONG max, BDANODE_DESCRIPTOR descriptors[]) override;
  STDMETHODIMP GetNodeInterfaces(ULONG, ULONG*, ULONG, GUID[]) override { return E_NOTIMPL; }
  STDMETHODIMP GetPinTypes(ULONG*, ULONG, ULONG[]) override { return E_NOTIMPL; }
  STDMETHODIMP GetTemplateConnections(ULONG*, ULONG, BDA_TEMPLATE_CONNECTION[]) override { return E_NOTIMPL; }
  STDMETHODIMP CreatePin(ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP DeletePin(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetMediaType(ULONG, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP SetMedium(ULONG, REGPINMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateTopology(ULONG, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetControlNode(ULONG input, ULONG output, ULONG nodeType, IUnknown** node) override;
  // IBDA_SignalStatistics (the control node is the object itself)
  STDMETHODIMP put_SignalStrength(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SignalStrength(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SignalQuality(LONG) override { return E_NOTIMPL; }
  // The one statistic with an answer; strength, presence and lock return E_NOTIMPL and leave the
  // caller's variable as it was.
  STDMETHODIMP get_SignalQuality(LONG* value) override {
    *value = quality;
    return S_OK;
  }
  STDMETHODIMP put_SignalPresent(BOOLEAN) override { return E_NOTIMPL; }
  STDMETHODIMP get_SignalPresent(BOOLEAN*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SignalLocked(BOOLEAN) override { return E_NOTIMPL; }
  STDMETHODIMP get_SignalLocked(BOOLEAN*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SampleTime(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SampleTime(LONG*) override { return E_NOTIMPL; }

 private:
  // Starts at the creator's own reference, so a new object needs no AddRef and one Release.
  LONG refs_ = 1;
};
