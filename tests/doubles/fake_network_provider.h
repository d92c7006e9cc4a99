// Stands in for the application's network provider: a pinless filter with its class identifier
// and INetworkProvider, logging every call in order ("Select 20 0 1", "Pids 0 0 81 84 81 0",
// "Map 8", "Clear", "Run").
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "filters/inetwork_provider.h"

class CFakeNetworkProvider : public CBaseFilter, public INetworkProvider {
 public:
  static CFakeNetworkProvider* Create();  // with one reference

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP Pause() override;

  STDMETHODIMP GetParameters(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParameters(LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamPids(LONG videoType, LONG audioType, LONG videoPid, LONG audioPid, LONG pcrPid,
                             BOOLEAN wholeStream) override;
  STDMETHODIMP MapPsiPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream) override;
  STDMETHODIMP ClearPidMaps() override;
  STDMETHODIMP SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) override;
  STDMETHODIMP GetCurrentChannel(LONG* channelMap, LONG* physicalChannel, LONG* modulation) override;
  STDMETHODIMP GetModulationCaps(LONG* mask) override;

  std::vector<std::string> Log();
  // Adds an entry of the test's own (a step it saw) to the log, in order with the calls.
  void Note(const std::string& entry) { Add(entry); }
  void ClearLog();
  std::vector<ULONG> LastMappedPids();

  // What GetCurrentChannel answers, and what Run answers.
  LONG channelMap = 1, physicalChannel = 30, modulation = 4;
  HRESULT channelResult = S_OK;
  HRESULT runResult = S_OK;  // also what Pause answers
  // When set, SelectChannel waits for it (to hold a graph thread inside a tune).
  HANDLE selectGate = nullptr;
  // A provider its graph has let go of: any call made on it after that is counted.
  std::atomic<bool> retired{false};
  std::atomic<int> callsWhileRetired{0};

 private:
  CFakeNetworkProvider();
  void Add(const std::string& entry);
  CCritSec m_Lock;
  std::mutex m_LogLock;
  std::vector<std::string> m_Log;
  std::vector<ULONG> m_Mapped;
};
