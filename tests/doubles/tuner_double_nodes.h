// The tuner double's control nodes. Every call is logged as "<Node>.<method> <values>".
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include <vector>

#include "dshow/sdk/pid_filter_mode.h"
#include "dshow/unknown.h"
#include "tests/doubles/pid_map_list.h"
#include "tests/doubles/tuner_double_state.h"

// Signal statistics, answered by the RF tuner and the demodulators: present, locked, quality
// and strength follow the committed tuning.
class CSignalNode : public CUnknown, public IBDA_SignalStatistics {
 public:
  // The name is kept as a pointer, not copied, so it must outlive the node; a string literal does.
  // The null outer object means that the node is not aggregated and answers IUnknown itself.
  CSignalNode(const char* name, TunerDoubleStatePtr state)
      : CUnknown(TEXT("tuner double node"), nullptr), m_Name(name), m_State(std::move(state)) {}

  // Supplies the public QueryInterface, AddRef and Release, which forward to the owner and from
  // there to the NonDelegating methods. A new interface is therefore added in
  // NonDelegatingQueryInterface.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP put_SignalStrength(LONG value) override;
  STDMETHODIMP get_SignalStrength(LONG* value) override;
  STDMETHODIMP put_SignalQuality(LONG value) override;
  STDMETHODIMP get_SignalQuality(LONG* value) override;
  STDMETHODIMP put_SignalPresent(BOOLEAN value) override;
  STDMETHODIMP get_SignalPresent(BOOLEAN* value) override;
  STDMETHODIMP put_SignalLocked(BOOLEAN value) override;
  STDMETHODIMP get_SignalLocked(BOOLEAN* value) override;
  STDMETHODIMP put_SampleTime(LONG value) override;
  STDMETHODIMP get_SampleTime(LONG* value) override;

 protected:
  // Prefix of this node's signal and demodulator log lines. Not owned.
  const char* m_Name;
  // Shared ownership: the settings, log and tuning stay alive as long as any node still refers to
  // them, whatever order clients release things in.
  TunerDoubleStatePtr m_State;
};

// The tuner node adds frequency control and optional LNB information to the signal readings. It
// has no fields of its own: what it keeps goes into the shared state, where Commit picks it up.
class CRfTunerNode : public CSignalNode, public IBDA_FrequencyFilter, public IBDA_LNBInfo {
 public:
  explicit CRfTunerNode(TunerDoubleStatePtr state) : CSignalNode("RfTuner", std::move(state)) {}

  // Needed again although CSignalNode has it: each added interface brings its own IUnknown
  // methods, which must be overridden here or the class stays abstract.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBDA_FrequencyFilter
  STDMETHODIMP put_Autotune(ULONG transponder) override;
  // Getters here return E_POINTER for a null argument and leave the tuning alone.
  STDMETHODIMP get_Autotune(ULONG* transponder) override;
  STDMETHODIMP put_Frequency(ULONG frequency) override;
  STDMETHODIMP get_Frequency(ULONG* frequency) override;
  STDMETHODIMP put_Polarity(Polarisation polarity) override;
  STDMETHODIMP get_Polarity(Polarisation* polarity) override;
  STDMETHODIMP put_Range(ULONG range) override;
  STDMETHODIMP get_Range(ULONG* range) override;
  STDMETHODIMP put_Bandwidth(ULONG bandwidth) override;
  STDMETHODIMP get_Bandwidth(ULONG* bandwidth) override;
  STDMETHODIMP put_FrequencyMultiplier(ULONG multiplier) override;
  STDMETHODIMP get_FrequencyMultiplier(ULONG* multiplier) override;
  // IBDA_LNBInfo
  STDMETHODIMP put_LocalOscilatorFrequencyLowBand(ULONG frequency) override;
  STDMETHODIMP get_LocalOscilatorFrequencyLowBand(ULONG* frequency) override;
  STDMETHODIMP put_LocalOscilatorFrequencyHighBand(ULONG frequency) override;
  STDMETHODIMP get_LocalOscilatorFrequencyHighBand(ULONG* frequency) override;
  STDMETHODIMP put_HighLowSwitchFrequency(ULONG frequency) override;
  STDMETHODIMP get_HighLowSwitchFrequency(ULONG* frequency) override;
};

// An 8-VSB, QAM or COFDM demodulator; put_AutoDemodulate fails (E_NOTIMPL) unless the settings
// let this kind accept automatic mode.
class CDemodulatorNode : public CSignalNode, public IBDA_DigitalDemodulator, public IBDA_AutoDemodulate {
 public:
  // The kind is tested against the settings' auto-demodulate mask, while the name only labels the
  // log. Nothing ties the two together, so the creator must pass a matching pair.
  CDemodulatorNode(const char* name, unsigned kind, TunerDoubleStatePtr state)
      : CSignalNode(name, std::move(state)), m_Kind(kind) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBDA_DigitalDemodulator
  STDMETHODIMP put_ModulationType(ModulationType* value) override;
  STDMETHODIMP get_ModulationType(ModulationType* value) override;
  STDMETHODIMP put_InnerFECMethod(FECMethod* value) override;
  STDMETHODIMP get_InnerFECMethod(FECMethod* value) override;
  STDMETHODIMP put_InnerFECRate(BinaryConvolutionCodeRate* value) override;
  STDMETHODIMP get_InnerFECRate(BinaryConvolutionCodeRate* value) override;
  STDMETHODIMP put_OuterFECMethod(FECMethod* value) override;
  STDMETHODIMP get_OuterFECMethod(FECMethod* value) override;
  STDMETHODIMP put_OuterFECRate(BinaryConvolutionCodeRate* value) override;
  STDMETHODIMP get_OuterFECRate(BinaryConvolutionCodeRate* value) override;
  STDMETHODIMP put_SymbolRate(ULONG* value) override;
  STDMETHODIMP get_SymbolRate(ULONG* value) override;
  STDMETHODIMP put_SpectralInversion(SpectralInversion* value) override;
  STDMETHODIMP get_SpectralInversion(SpectralInversion* value) override;
  // IBDA_AutoDemodulate
  STDMETHODIMP put_AutoDemodulate() override;

 private:
  // The slot is one of the fields below. The method text is the logged name, so it must match what
  // tests look for in the log.
  HRESULT Put(const char* method, const LONG* value, LONG* slot);
  HRESULT Get(const char* method, LONG* value, LONG slot);
  // A bit from the same set as the autoDemodulate setting.
  unsigned m_Kind;
  // -1 is the "not set" value of the BDA enumerations, so a client that reads before any put sees
  // an unset parameter rather than a real one.
  LONG m_ModulationType = -1;
  LONG m_InnerFecMethod = -1, m_InnerFecRate = -1, m_OuterFecMethod = -1, m_OuterFecRate = -1;
  // Read through the ULONG getter, the initial symbol rate appears as 0xFFFFFFFF.
  LONG m_SymbolRate = -1, m_SpectralInversion = -1;
};

// The PID filter: keeps its PID map (it passes the whole stream whatever is mapped) and, when the
// settings say so, answers the PID filter mode interface.
class CPidFilterNode : public CUnknown, public IMPEG2PIDMap, public IPidFilterMode {
 public:
  // This node does not derive from CSignalNode, so it offers no signal statistics and holds the
  // shared state itself.
  explicit CPidFilterNode(TunerDoubleStatePtr state)
      : CUnknown(TEXT("tuner double PID filter"), nullptr), m_State(std::move(state)) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
  STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override;
  STDMETHODIMP EnumPIDMap(IEnumPIDMap** entries) override;
  STDMETHODIMP SetPidFilterMode(LONG mode) override;

 private:
  TunerDoubleStatePtr m_State;
  // Belongs to this node alone. The shared state receives only the log lines about mapping, not
  // the map.
  CPidMapList m_Map;
};

// "17,20,0x1FFB" style, for the log.
std::string PidList(ULONG count, const ULONG* pids);
