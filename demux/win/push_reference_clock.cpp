/*
 * Answers the graph's clock calls from the push clock and runs the thread that lets its advise
 * requests fire. Requests go straight to the push clock, which knows this object as its advise
 * thread. Run sleeps on two events, has the push clock service what is due with this object as the
 * signaller, and takes its next timeout from the result. ListChanged cuts that sleep short.
 */
#include "demux/win/push_reference_clock.h"

#include <mmsystem.h>

CPushReferenceClock::CPushReferenceClock(IUnknown* owner, CMPEG2PushClock* clock) : owner_(owner), clock_(clock) {
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  changed_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  clock_->SetAdviseThread(this);
}

// The order matters: detach from the push clock, end the thread, then close the event handles,
// because Run waits on those handles until it returns.
CPushReferenceClock::~CPushReferenceClock() {
  clock_->SetAdviseThread(nullptr);
  if (thread_) {
    ::SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (period_) timeEndPeriod(period_);
  // Requests still pending are dropped without being signalled.
  clock_->ClearAdvises();
  SetGraphClock(nullptr);
  if (stop_) CloseHandle(stop_);
  if (changed_) CloseHandle(changed_);
}

STDMETHODIMP CPushReferenceClock::GetTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  int64_t now = 0;
  HRESULT hr = clock_->GetTime(&now);
  *time = now;
  return hr;
}

STDMETHODIMP CPushReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                             DWORD_PTR* cookie) {
  if (!cookie) return E_INVALIDARG;
  uint64_t value = 0;
  HRESULT hr = clock_->AdviseTime(baseTime, streamTime, uintptr_t(event), &value);
  *cookie = SUCCEEDED(hr) ? DWORD_PTR(value) : 0;
  return hr;
}

STDMETHODIMP CPushReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                                 DWORD_PTR* cookie) {
  if (!cookie) return E_INVALIDARG;
  uint64_t value = 0;
  HRESULT hr = clock_->AdvisePeriodic(startTime, period, uintptr_t(semaphore), &value);
  *cookie = SUCCEEDED(hr) ? DWORD_PTR(value) : 0;
  return hr;
}

STDMETHODIMP CPushReferenceClock::Unadvise(DWORD_PTR cookie) { return clock_->Unadvise(uint64_t(cookie)); }

// When the graph runs on this very clock, the time is taken from the push clock directly, without
// a detour through the COM interface.
HRESULT CPushReferenceClock::GraphClock::GetTime(int64_t* time) {
  if (self) return self->GetTime(time);
  if (!clock) return E_FAIL;
  REFERENCE_TIME now = 0;
  HRESULT hr = clock->GetTime(&now);
  *time = now;
  return hr;
}

void CPushReferenceClock::SetGraphClock(IReferenceClock* clock) {
  std::lock_guard<std::mutex> guard(graphLock_);
  bool own = clock == static_cast<IReferenceClock*>(this);
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot destroy it.
  if (clock && !own) clock->AddRef();
  IReferenceClock* old = graph_.clock;
  // Detached while graph_ changes, so the push clock is not left attached to a half-updated pair
  // of pointers.
  clock_->SetGraphClock(nullptr);
  graph_.clock = own ? nullptr : clock;
  graph_.self = own ? clock_ : nullptr;
  if (clock) clock_->SetGraphClock(&graph_);
  if (old) old->Release();
}

HRESULT CPushReferenceClock::Start() {
  std::lock_guard<std::mutex> guard(startLock_);
  if (thread_) return S_OK;
  if (!stop_ || !changed_) return E_OUTOFMEMORY;
  TIMECAPS caps{};
  // A nonzero period_ records a timer request that is still to be undone. If the capabilities
  // cannot be read, 1 ms is used.
  period_ = timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && caps.wPeriodMin ? caps.wPeriodMin : 1;
  timeBeginPeriod(period_);
  thread_ = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  if (!thread_) {
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    // Undone here so that a later Start can begin afresh.
    timeEndPeriod(period_);
    period_ = 0;
    return FAILED(hr) ? hr : E_FAIL;
  }
  SetThreadPriority(thread_, THREAD_PRIORITY_TIME_CRITICAL);
  return S_OK;
}

void CPushReferenceClock::ListChanged() {
  if (changed_) ::SetEvent(changed_);
}

void CPushReferenceClock::SetEvent(uintptr_t event) { ::SetEvent(reinterpret_cast<HANDLE>(event)); }

void CPushReferenceClock::ReleaseSemaphore(uintptr_t semaphore) {
  ::ReleaseSemaphore(reinterpret_cast<HANDLE>(semaphore), 1, nullptr);
}

DWORD WINAPI CPushReferenceClock::ThreadProc(void* self) {
  static_cast<CPushReferenceClock*>(self)->Run();
  return 0;
}

void CPushReferenceClock::Run() {
  HANDLE handles[2] = {stop_, changed_};
  DWORD timeout = INFINITE;
  for (;;) {
    DWORD wait = WaitForMultipleObjects(2, handles, FALSE, timeout);
    // With both events set the wait reports the lower index, so stopping wins over a changed list.
    if (wait == WAIT_OBJECT_0) return;
    // Reset before servicing: a change that arrives during ServiceAdvises sets the event again and
    // is picked up by the next wait.
    if (wait == WAIT_OBJECT_0 + 1) ResetEvent(changed_);
    // Fires what is due (also after a change: the new request may be due already).
    uint32_t next = clock_->ServiceAdvises(this);
    timeout = next == CMPEG2PushClock::kInfinite ? INFINITE : DWORD(next);
  }
}
