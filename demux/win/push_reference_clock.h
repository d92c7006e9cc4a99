// The push clock as the graph sees it: IReferenceClock over the platform-free clock, with the
// advise thread (time-critical, under the smallest multimedia timer period) that sets events
// and releases semaphores when their time comes. Its IUnknown is the owning filter's.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <mutex>

#include "demux/push_clock.h"

class CPushReferenceClock : public IReferenceClock, private CIAdviseThread, private CAdviseList::CISignal {
 public:
  CPushReferenceClock(IUnknown* owner, CMPEG2PushClock* clock);
  virtual ~CPushReferenceClock();
  CPushReferenceClock(const CPushReferenceClock&) = delete;
  CPushReferenceClock& operator=(const CPushReferenceClock&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  STDMETHODIMP GetTime(REFERENCE_TIME* time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                              DWORD_PTR* cookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR cookie) override;

  // The graph's clock for the push clock's lead keeping. A reference is held on any other clock;
  // none on this one (the filter would hold itself).
  void SetGraphClock(IReferenceClock* clock);
  bool ThreadRunning() const { return thread_ != nullptr; }

 private:
  // Reads the graph clock for the push clock.
  class GraphClock : public CIGraphClock {
   public:
    HRESULT GetTime(int64_t* time) override;
    IReferenceClock* clock = nullptr;  // referenced unless it is the owner's own
    CMPEG2PushClock* self = nullptr;   // set when the graph uses this clock
  };

  HRESULT Start() override;
  void ListChanged() override;
  void SetEvent(uintptr_t event) override;
  void ReleaseSemaphore(uintptr_t semaphore) override;
  static DWORD WINAPI ThreadProc(void* self);
  void Run();

  IUnknown* owner_;
  CMPEG2PushClock* clock_;
  std::mutex startLock_;
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE changed_ = nullptr;
  UINT period_ = 0;
  std::mutex graphLock_;
  GraphClock graph_;
};
