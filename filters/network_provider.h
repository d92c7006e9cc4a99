// The application's BDA network provider: the first filter of every tuner graph. It keeps the
// tuner that connects to its one pin "Antenna Out" and the demultiplexer that registers with it,
// tunes channels on the tuner's control nodes and maps PIDs on the demultiplexer's pins and on
// the tuner's PID filter.
#pragma once

#include <windows.h>
#include <bdaiface.h>
#include <ocidl.h>

#include <atomic>

#include "dshow/base_filter.h"
#include "dshow/base_output_pin.h"
#include "filters/inetwork_provider.h"

// {BA7BC009-C0DD-401E-8F51-06E41906AD5C}: named by the provider; the application has no page.
inline constexpr GUID CLSID_NetworkProviderPropertyPage = {
    0xBA7BC009, 0xC0DD, 0x401E, {0x8F, 0x51, 0x06, 0xE4, 0x19, 0x06, 0xAD, 0x5C}};

// Registration contexts handed back to UnRegisterDeviceFilter.
enum : ULONG { kContextTuner = 1, kContextDemultiplexer = 2, kContextOtherDevice = 3 };

class CNetworkProvider;

class CNetworkProviderPin : public CBaseOutputPin {
 public:
  CNetworkProviderPin(CNetworkProvider* filter, CCritSec* lock, HRESULT* phr);

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  STDMETHODIMP Disconnect() override;

 private:
  CNetworkProvider* m_pProvider;
};

class CNetworkProvider : public CBaseFilter,
                         public IBDA_NetworkProvider,
                         public ISpecifyPropertyPages,
                         public INetworkProvider {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CNetworkProvider() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;

  // IBDA_NetworkProvider
  STDMETHODIMP PutSignalSource(ULONG) override { return S_OK; }
  STDMETHODIMP GetSignalSource(ULONG*) override { return S_OK; }
  STDMETHODIMP GetNetworkType(GUID*) override { return S_OK; }
  STDMETHODIMP PutTuningSpace(REFGUID) override { return S_OK; }
  STDMETHODIMP GetTuningSpace(GUID*) override { return S_OK; }
  STDMETHODIMP RegisterDeviceFilter(IUnknown* filterControl, ULONG* context) override;
  STDMETHODIMP UnRegisterDeviceFilter(ULONG context) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // INetworkProvider
  STDMETHODIMP GetParameters(LONG* first, LONG* second, LONG* third) override;
  STDMETHODIMP SetParameters(LONG first, LONG second, LONG third) override;
  STDMETHODIMP SetStreamPids(LONG videoStreamType, LONG audioStreamType, LONG videoPid, LONG audioPid, LONG pcrPid,
                             BOOLEAN wholeStream) override;
  STDMETHODIMP MapPsiPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream) override;
  STDMETHODIMP ClearPidMaps() override;
  STDMETHODIMP SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) override;
  STDMETHODIMP GetCurrentChannel(LONG* channelMap, LONG* physicalChannel, LONG* modulation) override;
  STDMETHODIMP GetModulationCaps(LONG* modulationMask) override;

  // Tuning (under the filter lock): E_INVALIDARG for physical channel -1 and, for maps 0 to 6,
  // for a channel without a frequency in the map; S_OK otherwise, whatever the tuner answered.
  HRESULT TuneChannel(LONG physicalChannel, LONG channelMap, LONG modulation);
  HRESULT SetModulation(IPin* tunerPin, LONG modulation);
  HRESULT SetDemodulator(IBaseFilter* tuner, LONG modulation);
  HRESULT SetFrequencyOnFilter(IPin* tunerPin, ULONG frequency, ULONG multiplier, LONG bandwidth);
  HRESULT SetFrequency(IBaseFilter* tuner, ULONG frequency, ULONG multiplier, LONG bandwidth);

  // The tuner's PID filter node.
  HRESULT MapTunerPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream);
  HRESULT UnmapTunerPids(const ULONG* pids, ULONG count);
  HRESULT ClearTunerPids();

  // Runs a tuner's topology: creates its missing pins and connects them.
  HRESULT CreateTunerTopology(IBaseFilter* tuner);

 private:
  friend class CNetworkProviderPin;
  CNetworkProvider(LPUNKNOWN outer, HRESULT* phr);

  // The filter behind "Antenna Out" (one reference); E_FAIL when the pin is not connected.
  HRESULT GetTunerFilter(IBaseFilter** tuner);
  // A control node of the connected tuner, queried for an interface; fails when anything on the
  // way is missing.
  HRESULT GetTunerNode(REFGUID nodeFunction, REFIID riid, void** node);
  // Whether a filter is the one connected to "Antenna Out".
  bool IsAntennaPeer(IUnknown* filter);
  bool AutoDemodulateAccepted(IBDA_Topology* topology, IBDA_DeviceControl* control, REFGUID nodeFunction);
  void RegisterDemultiplexer(IMpeg2Demultiplexer* demultiplexer);
  // Lets go of the demultiplexer and its pins' PID maps, and of the tuner.
  void ReleaseDemultiplexer();
  void ReleaseTuner();
  // The current channel: written under the filter lock, read without it. The sequence is odd
  // while a write is in progress.
  void WriteCurrentChannel(LONG physicalChannel, LONG channelMap, LONG modulation);

  CCritSec m_Lock;
  IMPEG2PIDMap* m_pVideoMap = nullptr;    // demultiplexer pin "2"
  IMPEG2PIDMap* m_pAudioMap = nullptr;    // pin "3"
  IMPEG2PIDMap* m_pSectionMap = nullptr;  // pin "1"
  IMpeg2Demultiplexer* m_pDemultiplexer = nullptr;
  LONG m_KeptChannel[3] = {-1, -1, -1};  // physical channel, map, modulation selected while stopped
  std::atomic<LONG> m_ChannelSequence{0};
  std::atomic<LONG> m_CurrentPhysical{-1};  // 0 while a tune is carried out
  std::atomic<LONG> m_CurrentMap{-1};
  std::atomic<LONG> m_CurrentModulation{-1};
  LONG m_VideoPid = -1, m_AudioPid = -1, m_PcrPid = -1;
  IBaseFilter* m_pTuner = nullptr;
  CNetworkProviderPin* m_pPin = nullptr;
  LONG m_Parameters[3] = {31, 65, 68};
};

// Unmaps every PID of one PID map (at most 256 of them).
HRESULT ClearPidMap(IMPEG2PIDMap* map);

// A BDA filter's control node of the given function (KSNODE_BDA_*), between input pin type 0
// and output pin type 1, queried for an interface.
HRESULT GetBdaControlNode(IBaseFilter* filter, REFGUID nodeFunction, REFIID riid, void** node);
