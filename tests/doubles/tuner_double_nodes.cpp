/*
 * Answers the COM calls a tuning client makes on the tuner double's control nodes: signal
 * readings, RF tuner, demodulators and PID filter. The interface methods write a line to the log
 * of the shared state object and then reply from that state, from the node's own fields or with a
 * fixed value. Frequency, multiplier and bandwidth are parked in the state as pending values, and
 * their getters read the committed ones, so a put stays invisible until the state's Commit runs.
 * Demodulator settings stay inside the node and read back at once. The PID filter passes its
 * mapping calls on to its own list.
 */
#include "tests/doubles/tuner_double_nodes.h"

#include <string>

// Joins the PIDs in decimal with commas and no spaces: {17, 20, 0x1FFB} gives "17,20,8187". A null
// array gives an empty text whatever the count, so a caller can log its arguments before they are
// checked.
std::string PidList(ULONG count, const ULONG* pids) {
  std::string text;
  for (ULONG i = 0; pids && i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(pids[i]);
  }
  return text;
}

// --- signal statistics

STDMETHODIMP CSignalNode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The cast selects the base subobject that belongs to the requested interface. With several COM
  // bases, a plain this would hand out a pointer with the wrong method table.
  if (IsEqualIID(riid, IID_IBDA_SignalStatistics)) return GetInterface(static_cast<IBDA_SignalStatistics*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Readings cannot be set from outside, so this and the other put methods of the signal node refuse
// with E_NOTIMPL. The value is still logged, which lets a test see that a client tried.
STDMETHODIMP CSignalNode::put_SignalStrength(LONG value) {
  m_State->Log("%s.put_SignalStrength %ld", m_Name, value);
  return E_NOTIMPL;
}

// Gives the configured strength while a channel is locked and a fixed -100 otherwise. The log line
// comes before the null check, so a call that fails with E_POINTER still appears in the log.
STDMETHODIMP CSignalNode::get_SignalStrength(LONG* value) {
  m_State->Log("%s.get_SignalStrength", m_Name);
  if (!value) return E_POINTER;
  *value = m_State->Locked() ? m_State->Config().signalStrength : -100;
  return S_OK;
}

STDMETHODIMP CSignalNode::put_SignalQuality(LONG value) {
  m_State->Log("%s.put_SignalQuality %ld", m_Name, value);
  return E_NOTIMPL;
}

// Follows the same lock as the strength, but falls to 0 instead of -100 when nothing is locked.
STDMETHODIMP CSignalNode::get_SignalQuality(LONG* value) {
  m_State->Log("%s.get_SignalQuality", m_Name);
  if (!value) return E_POINTER;
  *value = m_State->Locked() ? m_State->Config().signalQuality : 0;
  return S_OK;
}

// BOOLEAN is a byte that is promoted to int when passed through the variable arguments, hence %d.
STDMETHODIMP CSignalNode::put_SignalPresent(BOOLEAN value) {
  m_State->Log("%s.put_SignalPresent %d", m_Name, value);
  return E_NOTIMPL;
}

// Presence and lock are both read from Locked(), so the double has no state with a signal present
// but not locked.
STDMETHODIMP CSignalNode::get_SignalPresent(BOOLEAN* value) {
  m_State->Log("%s.get_SignalPresent", m_Name);
  if (!value) return E_POINTER;
  *value = m_State->Locked() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CSignalNode::put_SignalLocked(BOOLEAN value) {
  m_State->Log("%s.put_SignalLocked %d", m_Name, value);
  return E_NOTIMPL;
}

STDMETHODIMP CSignalNode::get_SignalLocked(BOOLEAN* value) {
  m_State->Log("%s.get_SignalLocked", m_Name);
  if (!value) return E_POINTER;
  *value = m_State->Locked() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CSignalNode::put_SampleTime(LONG value) {
  m_State->Log("%s.put_SampleTime %ld", m_Name, value);
  return E_NOTIMPL;
}

// Reports a fixed 100; a value offered to put_SampleTime has no effect here.
STDMETHODIMP CSignalNode::get_SampleTime(LONG* value) {
  m_State->Log("%s.get_SampleTime", m_Name);
  if (!value) return E_POINTER;
  *value = 100;
  return S_OK;
}

// --- RF tuner

STDMETHODIMP CRfTunerNode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IBDA_FrequencyFilter)) return GetInterface(static_cast<IBDA_FrequencyFilter*>(this), ppv);
  // The class always implements the LNB interface, but hands it out only when the settings include
  // that node. The setting is read at each query. Without it the request drops to the base classes
  // like an unknown interface.
  if (IsEqualIID(riid, IID_IBDA_LNBInfo) && m_State->HasNode(kNodeLnbInfo))
    return GetInterface(static_cast<IBDA_LNBInfo*>(this), ppv);
  return CSignalNode::NonDelegatingQueryInterface(riid, ppv);
}

// Accepted and logged but not stored: get_Autotune reports 0 afterwards.
STDMETHODIMP CRfTunerNode::put_Autotune(ULONG transponder) {
  m_State->Log("RfTuner.put_Autotune %lu", transponder);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_Autotune(ULONG* transponder) {
  m_State->Log("RfTuner.get_Autotune");
  if (!transponder) return E_POINTER;
  *transponder = 0;
  return S_OK;
}

// Parks the frequency until Commit. After put_Frequency(498000) with the multiplier at 1000,
// get_Frequency still returns the old value; Commit then tunes to 498,000,000 Hz and the getter
// returns 498000.
STDMETHODIMP CRfTunerNode::put_Frequency(ULONG frequency) {
  m_State->Log("RfTuner.put_Frequency %lu", frequency);
  m_State->SetPendingFrequency(frequency);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_Frequency(ULONG* frequency) {
  m_State->Log("RfTuner.get_Frequency");
  if (!frequency) return E_POINTER;
  *frequency = m_State->Frequency();
  return S_OK;
}

// Polarity plays no part in the tuning, so it is logged and dropped; the getter answers
// BDA_POLARISATION_NOT_SET even after a successful put.
STDMETHODIMP CRfTunerNode::put_Polarity(Polarisation polarity) {
  m_State->Log("RfTuner.put_Polarity %d", int(polarity));
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_Polarity(Polarisation* polarity) {
  m_State->Log("RfTuner.get_Polarity");
  if (!polarity) return E_POINTER;
  *polarity = BDA_POLARISATION_NOT_SET;
  return S_OK;
}

// The cast to LONG makes the value ULONG(-1) appear in the log as -1 rather than 4294967295. The
// other %ld lines for ULONG arguments do the same.
STDMETHODIMP CRfTunerNode::put_Range(ULONG range) {
  m_State->Log("RfTuner.put_Range %ld", LONG(range));
  return S_OK;
}

// Reports ULONG(-1) whatever put_Range was given.
STDMETHODIMP CRfTunerNode::get_Range(ULONG* range) {
  m_State->Log("RfTuner.get_Range");
  if (!range) return E_POINTER;
  *range = ULONG(-1);
  return S_OK;
}

// Pending like the frequency, but Commit takes it over even when no frequency was put in the
// change set.
STDMETHODIMP CRfTunerNode::put_Bandwidth(ULONG bandwidth) {
  m_State->Log("RfTuner.put_Bandwidth %ld", LONG(bandwidth));
  m_State->SetPendingBandwidth(bandwidth);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_Bandwidth(ULONG* bandwidth) {
  m_State->Log("RfTuner.get_Bandwidth");
  if (!bandwidth) return E_POINTER;
  *bandwidth = m_State->Bandwidth();
  return S_OK;
}

// The factor that turns the frequency into hertz. It is applied at Commit, so it may be put before
// or after the frequency within one change set.
STDMETHODIMP CRfTunerNode::put_FrequencyMultiplier(ULONG multiplier) {
  m_State->Log("RfTuner.put_FrequencyMultiplier %lu", multiplier);
  m_State->SetPendingMultiplier(multiplier);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_FrequencyMultiplier(ULONG* multiplier) {
  m_State->Log("RfTuner.get_FrequencyMultiplier");
  if (!multiplier) return E_POINTER;
  *multiplier = m_State->Multiplier();
  return S_OK;
}

// The three LNB setters log under "Lnb." instead of "RfTuner.", although the same object answers,
// so that log readers can tell the interfaces apart. Their values are not kept, and the matching
// getters return ULONG(-1).
STDMETHODIMP CRfTunerNode::put_LocalOscilatorFrequencyLowBand(ULONG frequency) {
  m_State->Log("Lnb.put_LocalOscilatorFrequencyLowBand %ld", LONG(frequency));
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_LocalOscilatorFrequencyLowBand(ULONG* frequency) {
  m_State->Log("Lnb.get_LocalOscilatorFrequencyLowBand");
  if (!frequency) return E_POINTER;
  *frequency = ULONG(-1);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::put_LocalOscilatorFrequencyHighBand(ULONG frequency) {
  m_State->Log("Lnb.put_LocalOscilatorFrequencyHighBand %ld", LONG(frequency));
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_LocalOscilatorFrequencyHighBand(ULONG* frequency) {
  m_State->Log("Lnb.get_LocalOscilatorFrequencyHighBand");
  if (!frequency) return E_POINTER;
  *frequency = ULONG(-1);
  return S_OK;
}

STDMETHODIMP CRfTunerNode::put_HighLowSwitchFrequency(ULONG frequency) {
  m_State->Log("Lnb.put_HighLowSwitchFrequency %ld", LONG(frequency));
  return S_OK;
}

STDMETHODIMP CRfTunerNode::get_HighLowSwitchFrequency(ULONG* frequency) {
  m_State->Log("Lnb.get_HighLowSwitchFrequency");
  if (!frequency) return E_POINTER;
  *frequency = ULONG(-1);
  return S_OK;
}

// --- demodulators

STDMETHODIMP CDemodulatorNode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IBDA_DigitalDemodulator))
    return GetInterface(static_cast<IBDA_DigitalDemodulator*>(this), ppv);
  if (IsEqualIID(riid, IID_IBDA_AutoDemodulate)) return GetInterface(static_cast<IBDA_AutoDemodulate*>(this), ppv);
  return CSignalNode::NonDelegatingQueryInterface(riid, ppv);
}

// Shared body of the demodulator setters. A null pointer is logged as "null" and leaves the slot
// as it was; otherwise the value is logged and copied into the caller's slot, without any range
// check.
HRESULT CDemodulatorNode::Put(const char* method, const LONG* value, LONG* slot) {
  if (!value) {
    m_State->Log("%s.%s null", m_Name, method);
    return E_POINTER;
  }
  m_State->Log("%s.%s %ld", m_Name, method, *value);
  *slot = *value;
  return S_OK;
}

// Shared body of the demodulator getters. The slot comes by value, so a setting that was never put
// reads as its initial -1 with S_OK.
HRESULT CDemodulatorNode::Get(const char* method, LONG* value, LONG slot) {
  m_State->Log("%s.%s", m_Name, method);
  if (!value) return E_POINTER;
  *value = slot;
  return S_OK;
}

// The BDA enumerations are 32-bit, so each setting is kept and logged as a LONG.
STDMETHODIMP CDemodulatorNode::put_ModulationType(ModulationType* value) {
  return Put("put_ModulationType", reinterpret_cast<LONG*>(value), &m_ModulationType);
}
STDMETHODIMP CDemodulatorNode::get_ModulationType(ModulationType* value) {
  return Get("get_ModulationType", reinterpret_cast<LONG*>(value), m_ModulationType);
}
STDMETHODIMP CDemodulatorNode::put_InnerFECMethod(FECMethod* value) {
  return Put("put_InnerFECMethod", reinterpret_cast<LONG*>(value), &m_InnerFecMethod);
}
STDMETHODIMP CDemodulatorNode::get_InnerFECMethod(FECMethod* value) {
  return Get("get_InnerFECMethod", reinterpret_cast<LONG*>(value), m_InnerFecMethod);
}
STDMETHODIMP CDemodulatorNode::put_InnerFECRate(BinaryConvolutionCodeRate* value) {
  return Put("put_InnerFECRate", reinterpret_cast<LONG*>(value), &m_InnerFecRate);
}
STDMETHODIMP CDemodulatorNode::get_InnerFECRate(BinaryConvolutionCodeRate* value) {
  return Get("get_InnerFECRate", reinterpret_cast<LONG*>(value), m_InnerFecRate);
}
STDMETHODIMP CDemodulatorNode::put_OuterFECMethod(FECMethod* value) {
  return Put("put_OuterFECMethod", reinterpret_cast<LONG*>(value), &m_OuterFecMethod);
}
STDMETHODIMP CDemodulatorNode::get_OuterFECMethod(FECMethod* value) {
  return Get("get_OuterFECMethod", reinterpret_cast<LONG*>(value), m_OuterFecMethod);
}
STDMETHODIMP CDemodulatorNode::put_OuterFECRate(BinaryConvolutionCodeRate* value) {
  return Put("put_OuterFECRate", reinterpret_cast<LONG*>(value), &m_OuterFecRate);
}
STDMETHODIMP CDemodulatorNode::get_OuterFECRate(BinaryConvolutionCodeRate* value) {
  return Get("get_OuterFECRate", reinterpret_cast<LONG*>(value), m_OuterFecRate);
}
// The rate is kept as the same 32 bits in a LONG: 27500 logs as 27500, a value above 0x7FFFFFFF
// logs as negative, and both read back unchanged as ULONG.
STDMETHODIMP CDemodulatorNode::put_SymbolRate(ULONG* value) {
  return Put("put_SymbolRate", reinterpret_cast<LONG*>(value), &m_SymbolRate);
}
STDMETHODIMP CDemodulatorNode::get_SymbolRate(ULONG* value) {
  return Get("get_SymbolRate", reinterpret_cast<LONG*>(value), m_SymbolRate);
}
STDMETHODIMP CDemodulatorNode::put_SpectralInversion(SpectralInversion* value) {
  return Put("put_SpectralInversion", reinterpret_cast<LONG*>(value), &m_SpectralInversion);
}
STDMETHODIMP CDemodulatorNode::get_SpectralInversion(SpectralInversion* value) {
  return Get("get_SpectralInversion", reinterpret_cast<LONG*>(value), m_SpectralInversion);
}

// Looks up this node's kind in the configured mask at each call, so a changed setting works on an
// existing node. A refusal is logged with " refused" appended, which sets it apart from a
// successful call.
STDMETHODIMP CDemodulatorNode::put_AutoDemodulate() {
  const bool accepted = m_State->AcceptsAutoDemodulate(m_Kind);
  m_State->Log("%s.put_AutoDemodulate%s", m_Name, accepted ? "" : " refused");
  return accepted ? S_OK : E_NOTIMPL;
}

// --- PID filter

STDMETHODIMP CPidFilterNode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMPEG2PIDMap)) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
  // Offered on the same terms as the tuner's LNB interface: the settings decide at query time
  // whether a client finds it.
  if (IsEqualIID(riid, IID_IPidFilterMode) && m_State->HasNode(kNodePidFilterMode))
    return GetInterface(static_cast<IPidFilterMode*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Logs before the list sees the arguments, so a call that the list rejects is recorded too. The
// result is the list's own, passed back unchanged.
STDMETHODIMP CPidFilterNode::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) {
  m_State->Log("PidFilter.MapPID %s %d", PidList(count, pids).c_str(), int(content));
  return m_Map.Map(count, pids, content);
}

STDMETHODIMP CPidFilterNode::UnmapPID(ULONG count, ULONG* pids) {
  m_State->Log("PidFilter.UnmapPID %s", PidList(count, pids).c_str());
  return m_Map.Unmap(count, pids);
}

STDMETHODIMP CPidFilterNode::EnumPIDMap(IEnumPIDMap** entries) {
  m_State->Log("PidFilter.EnumPIDMap");
  return m_Map.Enumerate(entries);
}

// The mode is logged and accepted without being stored; nothing in this node behaves differently
// afterwards.
STDMETHODIMP CPidFilterNode::SetPidFilterMode(LONG mode) {
  m_State->Log("PidFilterMode.SetPidFilterMode %ld", mode);
  return S_OK;
}
