// Tuning: a physical channel of a channel map with a modulation, programmed on the tuner's
// demodulator node and then its RF tuner node.
#include "common/modulation.h"
#include "dshow/sdk/bda_guids.h"
#include "filters/channel_map.h"
#include "filters/find_bda_node_type.h"
#include "filters/modulation_table.h"
#include "filters/network_provider.h"

namespace {

// COFDM shares the final return, so a node value outside the cases also gets it. The result refers
// to a global GUID and stays valid after the call.
const GUID& DemodulatorFunction(DemodulatorNode node) {
  switch (node) {
    case DemodulatorNode::Vsb8:
      return KSNODE_BDA_8VSB_DEMODULATOR;
    case DemodulatorNode::Qam:
      return KSNODE_BDA_QAM_DEMODULATOR;
    case DemodulatorNode::Cofdm:
      break;
  }
  return KSNODE_BDA_COFDM_DEMODULATOR;
}

// The filter behind a pin (one reference), or null.
IBaseFilter* FilterOf(IPin* pin) {
  if (!pin) return nullptr;
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo has already added the reference, so it passes to the caller without another
  // AddRef.
  return info.pFilter;
}

}  // namespace

// All refusals come before the first write, so a rejected channel leaves both the tuner and the
// recorded current channel as they were.
HRESULT CNetworkProvider::TuneChannel(LONG physicalChannel, LONG channelMap, LONG modulation) {
  CAutoLock lock(&m_Lock);
  // Maps past the tables program the demodulator only.
  const bool tableMap = channelMap >= 0 && channelMap < kChannelMapCount;
  ChannelTuning tuning{};
  if (physicalChannel == -1) return E_INVALIDARG;
  if (tableMap && !GetChannelTuning(channelMap, physicalChannel, &tuning)) return E_INVALIDARG;
  // The byte form is replaced before it is stored or looked up, so the recorded channel and the
  // demodulator setting use the same value.
  if (uint32_t(modulation) == kModulationByteCofdmAuto) modulation = LONG(kModulationCofdmAuto);

  // Physical channel 0 tells the section buffer that a tune is in progress.
  WriteCurrentChannel(0, channelMap, modulation);
  // GetConnected adds no reference, so there is nothing to release. With no tuner connected it is
  // null: both calls below fail, and the channel is still recorded.
  IPin* tunerPin = m_pPin->GetConnected();
  SetModulation(tunerPin, modulation);
  if (tableMap) SetFrequencyOnFilter(tunerPin, tuning.frequency, tuning.multiplier, tuning.bandwidth);
  WriteCurrentChannel(physicalChannel, channelMap, modulation);
  return S_OK;
}

HRESULT CNetworkProvider::SetModulation(IPin* tunerPin, LONG modulation) {
  IBaseFilter* tuner = FilterOf(tunerPin);
  if (!tuner) return E_FAIL;
  HRESULT hr = SetDemodulator(tuner, modulation);
  tuner->Release();
  return hr;
}

HRESULT CNetworkProvider::SetFrequencyOnFilter(IPin* tunerPin, ULONG frequency, ULONG multiplier, LONG bandwidth) {
  IBaseFilter* tuner = FilterOf(tunerPin);
  if (!tuner) return E_FAIL;
  HRESULT hr = SetFrequency(tuner, frequency, multiplier, bandwidth);
  tuner->Release();
  return hr;
}

// The result tells whether the setting, the device control and the node were found. What the
// driver answers to the individual put calls is not passed on.
HRESULT CNetworkProvider::SetDemodulator(IBaseFilter* tuner, LONG modulation) {
  ModulationSetting setting{};
  if (!tuner) return E_POINTER;
  // Looked up before the device is touched, so an unknown modulation changes nothing on the tuner.
  if (!GetModulationSetting(modulation, &setting)) return E_INVALIDARG;
  const GUID& function = DemodulatorFunction(setting.node);
  IBDA_DeviceControl* control = nullptr;
  HRESULT hr = tuner->QueryInterface(IID_IBDA_DeviceControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;

  if (setting.automatic) {
    IBDA_AutoDemodulate* automatic = nullptr;
    hr = GetBdaControlNode(tuner, function, IID_IBDA_AutoDemodulate, reinterpret_cast<void**>(&automatic));
    if (SUCCEEDED(hr)) {
      // Changes made between StartChanges and CommitChanges are held by the driver and take effect
      // together at the commit.
      control->StartChanges();
      automatic->put_AutoDemodulate();
      control->CheckChanges();
      control->CommitChanges();
      automatic->Release();
    }
  } else {
    IBDA_DigitalDemodulator* demodulator = nullptr;
    hr = GetBdaControlNode(tuner, function, IID_IBDA_DigitalDemodulator, reinterpret_cast<void**>(&demodulator));
    if (SUCCEEDED(hr)) {
      // -1 leaves each setting to the driver.
      FECMethod fecMethod = BDA_FEC_METHOD_NOT_SET;
      BinaryConvolutionCodeRate fecRate = BDA_BCC_RATE_NOT_SET;
      ModulationType type = ModulationType(setting.modulationType);
      SpectralInversion inversion = BDA_SPECTRAL_INVERSION_NOT_SET;
      ULONG symbolRate = ULONG(-1);
      control->StartChanges();
      demodulator->put_InnerFECMethod(&fecMethod);
      demodulator->put_InnerFECRate(&fecRate);
      demodulator->put_ModulationType(&type);
      demodulator->put_OuterFECMethod(&fecMethod);
      demodulator->put_OuterFECRate(&fecRate);
      demodulator->put_SpectralInversion(&inversion);
      demodulator->put_SymbolRate(&symbolRate);
      control->CheckChanges();
      control->CommitChanges();
      demodulator->Release();
    }
  }
  control->Release();
  return hr;
}

// Programs the RF tuner node in one change transaction. As in SetDemodulator, success means that
// the interfaces were found, not that the driver accepted the values.
HRESULT CNetworkProvider::SetFrequency(IBaseFilter* tuner, ULONG frequency, ULONG multiplier, LONG bandwidth) {
  if (!tuner) return E_POINTER;
  // The multiplier is the divisor further down.
  if (multiplier == 0) return E_INVALIDARG;
  IBDA_DeviceControl* control = nullptr;
  HRESULT hr = tuner->QueryInterface(IID_IBDA_DeviceControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  IBDA_FrequencyFilter* rf = nullptr;
  hr = GetBdaControlNode(tuner, KSNODE_BDA_RF_TUNER, IID_IBDA_FrequencyFilter, reinterpret_cast<void**>(&rf));
  if (SUCCEEDED(hr)) {
    control->StartChanges();
    IBDA_LNBInfo* lnb = nullptr;
    // The LNB settings matter for satellite reception only. A node without this interface is no
    // error, and one that has it gets -1, meaning not set.
    if (SUCCEEDED(rf->QueryInterface(IID_IBDA_LNBInfo, reinterpret_cast<void**>(&lnb)))) {
      lnb->put_LocalOscilatorFrequencyLowBand(ULONG(-1));
      lnb->put_LocalOscilatorFrequencyHighBand(ULONG(-1));
      lnb->put_HighLowSwitchFrequency(ULONG(-1));
      lnb->Release();
    }
    rf->put_Polarity(BDA_POLARISATION_NOT_SET);
    rf->put_Range(ULONG(-1));
    rf->put_Bandwidth(ULONG(bandwidth));
    rf->put_FrequencyMultiplier(multiplier);
    // The driver multiplies the two values again, so the quotient is sent: 473000000 with
    // multiplier 1000 goes out as 473000. The division is whole-number, so a remainder is dropped.
    rf->put_Frequency(frequency / multiplier);
    control->CheckChanges();
    control->CommitChanges();
    rf->Release();
  }
  control->Release();
  return hr;
}

// Finds the node on the path from pin type 0 to pin type 1 and tries the switch. The answer is the
// result of put_AutoDemodulate alone; the later check and commit do not affect it. A missing node
// or interface counts as not accepted.
bool CNetworkProvider::AutoDemodulateAccepted(IBDA_Topology* topology, IBDA_DeviceControl* control,
                                              REFGUID nodeFunction) {
  ULONG nodeType = 0;
  IUnknown* node = nullptr;
  if (FAILED(FindBdaNodeType(&nodeType, topology, nodeFunction)) ||
      FAILED(topology->GetControlNode(0, 1, nodeType, &node)) || !node)
    return false;
  IBDA_AutoDemodulate* automatic = nullptr;
  bool accepted = false;
  if (SUCCEEDED(node->QueryInterface(IID_IBDA_AutoDemodulate, reinterpret_cast<void**>(&automatic)))) {
    // The device control is optional here: without it the call is made outside a transaction.
    if (control) control->StartChanges();
    accepted = SUCCEEDED(automatic->put_AutoDemodulate());
    if (control) {
      control->CheckChanges();
      control->CommitChanges();
    }
    automatic->Release();
  }
  node->Release();
  return accepted;
}

// Asking a demodulator whether it takes automatic mode switches it to automatic mode.
STDMETHODIMP CNetworkProvider::GetModulationCaps(LONG* modulationMask) {
  if (!modulationMask) return E_POINTER;
  CAutoLock lock(&m_Lock);
  IBaseFilter* tuner = nullptr;
  HRESULT hr = GetTunerFilter(&tuner);
  // Failing to reach the tuner is an error, while a tuner without IBDA_Topology gives S_OK with
  // mask 0.
  if (FAILED(hr)) return E_FAIL;
  IBDA_Topology* topology = nullptr;
  IBDA_DeviceControl* control = nullptr;
  LONG mask = 0;
  if (SUCCEEDED(tuner->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology)))) {
    // A failure leaves control null, which AutoDemodulateAccepted allows for.
    tuner->QueryInterface(IID_IBDA_DeviceControl, reinterpret_cast<void**>(&control));
    ULONG nodeType = 0;
    // The plain modulations follow from the node's presence alone; the automatic bit needs the
    // trial. A tuner with 8VSB and QAM nodes of which only QAM accepts automatic mode yields 8VSB,
    // 64QAM, 256QAM and QAM auto.
    if (SUCCEEDED(FindBdaNodeType(&nodeType, topology, KSNODE_BDA_8VSB_DEMODULATOR))) {
      mask = kModulation8Vsb;
      if (AutoDemodulateAccepted(topology, control, KSNODE_BDA_8VSB_DEMODULATOR)) mask |= kModulationVsbAuto;
    }
    if (SUCCEEDED(FindBdaNodeType(&nodeType, topology, KSNODE_BDA_QAM_DEMODULATOR))) {
      mask |= kModulation64Qam | kModulation256Qam;
      if (AutoDemodulateAccepted(topology, control, KSNODE_BDA_QAM_DEMODULATOR)) mask |= kModulationQamAuto;
    }
    if (SUCCEEDED(FindBdaNodeType(&nodeType, topology, KSNODE_BDA_COFDM_DEMODULATOR))) {
      mask |= kModulationCofdmQpsk | kModulationCofdm16Qam | kModulationCofdm64Qam;
      if (AutoDemodulateAccepted(topology, control, KSNODE_BDA_COFDM_DEMODULATOR)) mask |= kModulationCofdmAuto;
    }
    if (control) control->Release();
    topology->Release();
  }
  tuner->Release();
  *modulationMask = mask;
  return S_OK;
}
