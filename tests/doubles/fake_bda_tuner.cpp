/*
 * Answers a caller that walks the topology in search of an RF tuner: GetNodeDescriptors names two
 * nodes, GetControlNode accepts the tuner's type between pins 0 and 1, and the node it returns is
 * the filter itself, which QueryInterface then turns into IBDA_SignalStatistics.
 */
#include "tests/doubles/fake_bda_tuner.h"

#include "dshow/sdk/bda_guids.h"

STDMETHODIMP CFakeBdaTuner::QueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
      IsEqualIID(riid, IID_IPersist)) {
    *ppv = static_cast<IBaseFilter*>(this);
  } else if (IsEqualIID(riid, IID_IBDA_Topology)) {
    ++topologyQueries;
    *ppv = static_cast<IBDA_Topology*>(this);
  } else if (IsEqualIID(riid, IID_IBDA_SignalStatistics)) {
    *ppv = static_cast<IBDA_SignalStatistics*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP CFakeBdaTuner::GetNodeDescriptors(ULONG* count, ULONG max, BDANODE_DESCRIPTOR descriptors[]) {
  *count = 2;
  // With too little room only the count goes out: a caller may ask with max 0, make room for two
  // and call again.
  if (max < 2) return S_OK;
  descriptors[0] = {};
  descriptors[0].ulBdaNodeType = 9;
  descriptors[0].guidFunction = KSNODE_BDA_8VSB_DEMODULATOR;
  descriptors[1] = {};
  descriptors[1].ulBdaNodeType = kRfTunerNodeType;
  descriptors[1].guidFunction = KSNODE_BDA_RF_TUNER;
  return S_OK;
}

STDMETHODIMP CFakeBdaTuner::GetControlNode(ULONG input, ULONG output, ULONG nodeType, IUnknown** node) {
  if (input != 0 || output != 1 || nodeType != kRfTunerNodeType) return E_INVALIDARG;
  *node = static_cast<IBaseFilter*>(this);
  AddRef();
  return S_OK;
}
