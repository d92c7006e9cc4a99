// The tuner and network provider of a scan test in one object, without a graph: the provider
// notes the channels it is asked to tune (on the graph thread) and can hold a tune back, and the
// tuner's RF node reports a lock on the physical channels in `lockedChannels` while one of them is
// tuned.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "filters/inetwork_provider.h"
#include "tests/doubles/fake_bda_tuner.h"

class ScanDouble final : public CFakeBdaTuner, public INetworkProvider {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_INetworkProvider)) {
      *ppv = static_cast<INetworkProvider*>(this);
      AddRef();
      return S_OK;
    }
    return CFakeBdaTuner::QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return CFakeBdaTuner::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CFakeBdaTuner::Release(); }

  STDMETHODIMP get_SignalLocked(BOOLEAN* locked) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *locked = lockedChannels.count(tuned_) ? TRUE : FALSE;
    return S_OK;
  }

  STDMETHODIMP GetParameters(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParameters(LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamPids(LONG, LONG, LONG videoPid, LONG, LONG, BOOLEAN) override {
    Note("Pids 0x" + Hex(videoPid));
    return S_OK;
  }
  STDMETHODIMP MapPsiPids(const ULONG*, ULONG, BOOLEAN) override { return S_OK; }
  STDMETHODIMP ClearPidMaps() override { return S_OK; }
  STDMETHODIMP SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) override {
    entered = physicalChannel;
    if (HANDLE wait = gate) WaitForSingleObject(wait, 10000);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tuned_ = physicalChannel;
      ++tunes_;
    }
    Note("Select " + std::to_string(physicalChannel) + " " + std::to_string(channelMap) + " " +
         std::to_string(modulation));
    return S_OK;
  }
  STDMETHODIMP GetCurrentChannel(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetModulationCaps(LONG* mask) override {
    *mask = caps;
    return S_OK;
  }

  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
  }
  int Tunes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tunes_;
  }
  // The physical channels of the "Select" lines, in order.
  std::vector<int> Selected() {
    std::vector<int> out;
    for (const std::string& line : Log())
      if (line.rfind("Select ", 0) == 0) out.push_back(std::stoi(line.substr(7)));
    return out;
  }

  std::set<LONG> lockedChannels;
  LONG caps = 1;
  // While set, a tune waits in SelectChannel (on the graph thread) until the event is signalled;
  // `entered` is the channel of the last tune that got there.
  std::atomic<HANDLE> gate = nullptr;
  std::atomic<LONG> entered = 0;

 private:
  static std::string Hex(LONG value) {
    char text[16];
    wsprintfA(text, "%lX", value);
    return text;
  }
  void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(line);
  }

  std::mutex mutex_;
  std::vector<std::string> log_;
  LONG tuned_ = 0;
  int tunes_ = 0;
};
