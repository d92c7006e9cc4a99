/*
 * Turns calls into text entries in one list, which a test reads back to check what was asked and
 * in which order. Entries go in through Add; m_LogLock guards the list and the mapped PIDs, so a
 * graph thread can call while the test reads copies. Results come from public fields that the test
 * sets beforehand.
 */
#include "tests/doubles/fake_network_provider.h"

#include <cstdio>

CFakeNetworkProvider* CFakeNetworkProvider::Create() {
  auto* provider = new CFakeNetworkProvider();
  provider->NonDelegatingAddRef();
  return provider;
}

CFakeNetworkProvider::CFakeNetworkProvider()
    : CBaseFilter(TEXT("fake network provider"), nullptr, &m_Lock, CLSID_TolvaneWorksNetworkProvider) {}

STDMETHODIMP CFakeNetworkProvider::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_INetworkProvider)) return GetInterface(static_cast<INetworkProvider*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CFakeNetworkProvider::Add(const std::string& entry) {
  if (retired) ++callsWhileRetired;
  std::lock_guard<std::mutex> lock(m_LogLock);
  m_Log.push_back(entry);
}

std::vector<std::string> CFakeNetworkProvider::Log() {
  std::lock_guard<std::mutex> lock(m_LogLock);
  return m_Log;
}

void CFakeNetworkProvider::ClearLog() {
  std::lock_guard<std::mutex> lock(m_LogLock);
  m_Log.clear();
}

std::vector<ULONG> CFakeNetworkProvider::LastMappedPids() {
  std::lock_guard<std::mutex> lock(m_LogLock);
  return m_Mapped;
}

STDMETHODIMP CFakeNetworkProvider::Run(REFERENCE_TIME start) {
  // Logged before the result is chosen, so a refused Run shows too, though the base class never
  // hears of it.
  Add("Run");
  if (FAILED(runResult)) return runResult;
  return CBaseFilter::Run(start);
}

STDMETHODIMP CFakeNetworkProvider::Pause() {
  // Leaves no entry. A failing runResult already shows here, since a filter graph pauses its
  // filters before running them.
  if (FAILED(runResult)) return runResult;
  return CBaseFilter::Pause();
}

STDMETHODIMP CFakeNetworkProvider::SetStreamPids(LONG videoType, LONG audioType, LONG videoPid, LONG audioPid,
                                                 LONG pcrPid, BOOLEAN wholeStream) {
  // Types print in decimal, PIDs in hexadecimal: 2, 129, 49, 52, 49, FALSE gives "Pids 2 129 0x31
  // 0x34 0x31 0".
  char text[96];
  snprintf(text, sizeof text, "Pids %ld %ld 0x%lX 0x%lX 0x%lX %d", long(videoType), long(audioType), long(videoPid),
           long(audioPid), long(pcrPid), int(wholeStream));
  Add(text);
  return S_OK;
}

STDMETHODIMP CFakeNetworkProvider::MapPsiPids(const ULONG* pids, ULONG count, BOOLEAN) {
  {
    // The inner block releases the lock before Add takes it again; std::mutex is not recursive, so
    // holding it across that call would deadlock.
    std::lock_guard<std::mutex> lock(m_LogLock);
    m_Mapped.assign(pids, pids + count);
  }
  Add("Map " + std::to_string(count));
  return S_OK;
}

STDMETHODIMP CFakeNetworkProvider::ClearPidMaps() {
  Add("Clear");
  return S_OK;
}

STDMETHODIMP CFakeNetworkProvider::SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) {
  // The entry follows the wait, so it appears once the gate opens, or after ten seconds if it
  // never does.
  if (selectGate) WaitForSingleObject(selectGate, 10000);
  Add("Select " + std::to_string(physicalChannel) + " " + std::to_string(channelMap) + " " +
      std::to_string(modulation));
  return S_OK;
}

STDMETHODIMP CFakeNetworkProvider::GetCurrentChannel(LONG* map, LONG* physical, LONG* modulationOut) {
  *map = channelMap;
  *physical = physicalChannel;
  *modulationOut = modulation;
  return channelResult;
}

STDMETHODIMP CFakeNetworkProvider::GetModulationCaps(LONG* mask) {
  *mask = 1;
  return S_OK;
}
