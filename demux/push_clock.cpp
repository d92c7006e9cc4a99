/*
 * Turns host counter ticks into a reference time and stream timestamps into times on that clock.
 * NewPCRValue records the latest clock reference and, once settling is over, feeds it to the rate
 * estimate that GetTime applies to elapsed host ticks. ConvertPTS gives no time before a clock
 * reference has arrived; when a stream's lead is too small it pads the times or asks for a shift,
 * which GetTime then applies gradually. ResetStreamClocks returns the conversion to its unstarted
 * state. GetTime takes the shift lock inside the time lock, so code holding the shift lock must
 * not ask for the time.
 */
#include "demux/push_clock.h"

#include <new>

#include "demux/clock_stats.h"

// Starting hostOrigin_ at the negated counter makes host readings count from about zero. The shift
// rate uses integer division: 60 glitches per hour gives 19800000 / 3600000 = 5 units of 100 ns
// per millisecond.
CMPEG2PushClock::CMPEG2PushClock(bool, CIStreamKey* key, DemuxStats* stats, CIHostTime* time,
                                 uint32_t minSamplingWindowMs, uint32_t historyMs, uint32_t minSlavable,
                                 uint32_t maxSlavable, uint32_t maxGlitchesPerHour, HRESULT* hr)
    : time_(time ? time : SteadyHostTime()),
      subordinate_(time_, stats, minSamplingWindowMs, historyMs, minSlavable, maxSlavable),
      stats_(stats),
      hostFrequency_(time_->Frequency() > 0 ? time_->Frequency() : 1),
      hostOrigin_(-time_->Counter()),
      shiftStepRate_(uint32_t(maxGlitchesPerHour * 330000u) / 3600000u) {
  if (stats_) stats_->AddRef();
  HRESULT result = S_OK;
  // Without a key the defaults in the class stay. The reads are chained, so the first failure
  // leaves the later settings at their defaults and is reported through hr. Milliseconds times
  // 10000 give 100-ns units: 50 becomes 500000.
  if (key) {
    uint32_t value = 0;
    result = key->ReadValue("OverPadMillis", 50, &value);
    if (SUCCEEDED(result)) {
      overPad_ = int64_t(value) * 10000;
      result = key->ReadValue("MinDownstreamBufferingMillis", 200, &value);
    }
    if (SUCCEEDED(result)) {
      minBuffering_ = int64_t(value) * 10000;
      result = key->ReadValue("ClockSubordinateSettlingMillis", 10000, &value);
    }
    if (SUCCEEDED(result)) settlingMs_ = value;
  }
  subordinate_.Reset();
  lastShiftTick_ = time_->MultimediaTime();
  StartSettling();
  if (hr) *hr = result;
}

CMPEG2PushClock::~CMPEG2PushClock() {
  {
    // The PCR clock is in this list too, so the list is taken apart before pcrClock_ is deleted.
    std::lock_guard<std::mutex> guard(listLock_);
    // The stream clocks belong to their parsers; only the PCR clock is ours.
    while (clocks_) {
      CStreamMonotonicClock* clock = clocks_;
      clocks_ = clock->next;
      clock->prev = clock->next = nullptr;
    }
  }
  delete pcrClock_;
  if (controllerLock_) controllerLock_->Release();
  if (stats_) stats_->Release();
}

void CMPEG2PushClock::SetControllerLock(CControllerLock* lock) {
  // Taking the new reference first keeps the lock alive when the same one is set again.
  if (lock) lock->AddRef();
  if (controllerLock_) controllerLock_->Release();
  controllerLock_ = lock;
}

void CMPEG2PushClock::SetGraphClock(CIGraphClock* clock) {
  std::lock_guard<std::mutex> guard(graphLock_);
  graphClock_ = clock;
}

bool CMPEG2PushClock::GraphTime(int64_t* time) {
  // The lock is held across the call, so SetGraphClock cannot swap the clock while it is being
  // read. The result is relative to the run's start.
  std::lock_guard<std::mutex> guard(graphLock_);
  if (!graphClock_) return false;
  int64_t now = 0;
  if (FAILED(graphClock_->GetTime(&now))) return false;
  *time = now - streamStart_.load(std::memory_order_relaxed);
  return true;
}

void CMPEG2PushClock::StartSettling() {
  settleStart_.store(time_->MultimediaTime(), std::memory_order_relaxed);
  settling_.store(true, std::memory_order_relaxed);
}

// --- time

int64_t CMPEG2PushClock::AppliedShift() {
  std::lock_guard<std::mutex> guard(shiftLock_);
  if (shiftApplied_ != shiftTarget_) {
    uint32_t now = time_->MultimediaTime();
    // Unsigned subtraction stays right when the millisecond counter wraps: 5 - 0xFFFFFFFB is 10.
    uint32_t elapsed = now - lastShiftTick_;
    // The tick is not updated while the shift is at rest, so the first step after a pause could
    // span minutes. The cap limits a step to 10 ms' worth: at rate 5, 40 ms elapsed moves the
    // shift by 50 units, or less if the target is nearer.
    if (elapsed > 10) elapsed = 10;
    if (elapsed != 0) {
      int64_t distance = shiftTarget_ - shiftApplied_;
      int64_t step = int64_t(shiftStepRate_) * elapsed;
      int64_t magnitude = distance < 0 ? -distance : distance;
      if (step > magnitude) step = magnitude;
      shiftApplied_ += distance < 0 ? -step : step;
      lastShiftTick_ = now;
      Store(ClockStats::kShiftApplied, uint64_t(shiftApplied_));
    }
  }
  return shiftApplied_;
}

HRESULT CMPEG2PushClock::GetTime(int64_t* time) {
  if (!time) return E_POINTER;
  std::lock_guard<std::mutex> guard(timeLock_);
  // Only the ticks since the last reading are scaled, so a new rate never rewrites time already
  // counted.
  int64_t host = time_->Counter() + hostOrigin_;
  int64_t elapsed = host - lastHostReading_;
  if (elapsed < 0) elapsed = 0;
  double scaled = double(elapsed) * subordinate_.Rate() + remainder_;
  int64_t ticks = int64_t(scaled);
  if (ticks < 0) {
    ticks = 0;
    scaled = 0;
  }
  slavedTicks_ += ticks;
  lastHostReading_ = host;
  // The fraction is carried over, or frequent calls would lose time: 1000 ticks at rate 1.0005
  // count as 1000 with 0.5 kept, and the next 1000 count as 1001.
  remainder_ = scaled - double(ticks);
  int64_t now = int64_t(10000000.0 / double(hostFrequency_) * double(slavedTicks_)) + AppliedShift();
  // A shift moving downwards can pull the sum below an earlier answer; the clock then stands still
  // until the sum catches up.
  if (now < lastReturned_) now = lastReturned_;
  lastReturned_ = now;
  *time = now;
  return S_OK;
}

int64_t CMPEG2PushClock::ShiftTarget() {
  std::lock_guard<std::mutex> guard(shiftLock_);
  return shiftTarget_;
}

int64_t CMPEG2PushClock::ShiftApplied() { return AppliedShift(); }

// --- advise requests

HRESULT CMPEG2PushClock::AdviseTime(int64_t baseTime, int64_t streamTime, uintptr_t event, uint64_t* cookie) {
  if (!event || !cookie) return E_INVALIDARG;
  // Checked before adding, so the sum cannot overflow.
  if (streamTime < 0 || baseTime > INT64_MAX - 1 - streamTime) return E_INVALIDARG;
  int64_t due = baseTime + streamTime;
  if (due < 1 || due > INT64_MAX - 1) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(adviseLock_);
  // The thread is started before the request is listed, so a failed start leaves no request
  // behind.
  if (adviseThread_) {
    HRESULT hr = adviseThread_->Start();
    if (FAILED(hr)) return hr;
  }
  bool first = false;
  HRESULT hr = advises_.Add(event, due, 0, cookie, &first);
  if (SUCCEEDED(hr) && first && adviseThread_) adviseThread_->ListChanged();
  return hr;
}

HRESULT CMPEG2PushClock::AdvisePeriodic(int64_t startTime, int64_t period, uintptr_t semaphore, uint64_t* cookie) {
  // A period of 0 is refused because AdviseTime uses it to list a one-shot request.
  if (!cookie || !semaphore || period == 0) return E_INVALIDARG;
  if (startTime < 0 || period < 0 || startTime == INT64_MAX) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(adviseLock_);
  if (adviseThread_) {
    HRESULT hr = adviseThread_->Start();
    if (FAILED(hr)) return hr;
  }
  bool first = false;
  HRESULT hr = advises_.Add(semaphore, startTime, period, cookie, &first);
  if (SUCCEEDED(hr) && first && adviseThread_) adviseThread_->ListChanged();
  return hr;
}

HRESULT CMPEG2PushClock::Unadvise(uint64_t cookie) {
  if (!cookie) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(adviseLock_);
  return advises_.Remove(cookie);
}

uint32_t CMPEG2PushClock::NextAdviseTimeout() {
  int64_t now = 0;
  // Read before the advise lock is taken, so the time lock is never acquired inside it here.
  GetTime(&now);
  std::lock_guard<std::mutex> guard(adviseLock_);
  if (advises_.Empty()) return kInfinite;
  int64_t wait = advises_.FirstDue() - now;
  if (wait < 0) wait = 0;
  // Clock time runs at the learned rate: a wait in host milliseconds is the clock's wait
  // divided by it.
  double rate = subordinate_.Rate();
  // With 100 ms of clock time left and a rate of 1.25, the thread waits 80 host milliseconds.
  double ms = double(wait / 10000) / (rate > 0 ? rate : 1.0);
  // The cap keeps a very long wait distinct from kInfinite, which means that nothing is pending.
  return ms >= double(kInfinite - 1) ? kInfinite - 1 : uint32_t(ms);
}

uint32_t CMPEG2PushClock::ServiceAdvises(CAdviseList::CISignal* signal) {
  int64_t now = 0;
  if (FAILED(GetTime(&now))) return NextAdviseTimeout();
  {
    std::lock_guard<std::mutex> guard(adviseLock_);
    // Waits are cut to whole milliseconds, so the thread may wake slightly before a request is
    // due. With 5.7 ms left it waits 5, and the remaining 0.7 falls within this margin instead of
    // causing another, zero-length wait.
    advises_.FireDue(now + 10000, signal);  // 1 ms early
  }
  return NextAdviseTimeout();
}

void CMPEG2PushClock::ClearAdvises() {
  std::lock_guard<std::mutex> guard(adviseLock_);
  advises_.Clear();
}

uint32_t CMPEG2PushClock::PendingAdvises() {
  std::lock_guard<std::mutex> guard(adviseLock_);
  return advises_.Pending();
}

// --- state

void CMPEG2PushClock::ResetStreamClockList() {
  std::lock_guard<std::mutex> guard(listLock_);
  for (CStreamMonotonicClock* clock = clocks_; clock; clock = clock->next) clock->Reset();
}

void CMPEG2PushClock::SetFilterState(FilterState state, int64_t start) {
  switch (state) {
    case FilterState::kStopped: {
      // The mapping calls add stream clocks and the input thread converts with them under the
      // controller lock; resetting them takes it too.
      if (controllerLock_) controllerLock_->Lock();
      // The time base, last clock reference and pad are left alone here; ResetStreamClocks is what
      // clears them.
      streamStart_.store(0, std::memory_order_relaxed);
      ResetStreamClockList();
      lastInputArrival_.store(-1, std::memory_order_relaxed);
      inputBytes_.store(0, std::memory_order_relaxed);
      subordinate_.Reset();
      if (controllerLock_) controllerLock_->Unlock();
      break;
    }
    case FilterState::kRunning: {
      streamStart_.store(start, std::memory_order_relaxed);
      {
        // The clock catches up with the run's start, never goes back to it.
        std::lock_guard<std::mutex> guard(timeLock_);
        if (lastReturned_ < start) lastReturned_ = start;
      }
      StartSettling();
      break;
    }
    case FilterState::kPaused:
      break;
  }
}

HRESULT CMPEG2PushClock::ResetStreamClocks() {
  // Created on the first reset and kept for later ones. Until then NewPCRValue records references
  // without checking them for jumps.
  if (!pcrClock_) {
    // Forward 800 ms at 27 MHz, no step back.
    pcrClock_ = new (std::nothrow) CStreamMonotonicClock(0x1FFF, time_, stats_, 21600000, 0);
    if (!pcrClock_) return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> guard(listLock_);
    pcrClock_->next = clocks_;
    if (clocks_) clocks_->prev = pcrClock_;
    clocks_ = pcrClock_;
  }
  inputBytes_.store(0, std::memory_order_relaxed);
  lastInputArrival_.store(-1, std::memory_order_relaxed);
  subordinate_.Reset();
  ResetStreamClockList();
  {
    // The last time returned stays: a reference clock never goes back, and a reset follows
    // every tune and resynchronisation while the graph runs on this clock.
    std::lock_guard<std::mutex> guard(timeLock_);
    remainder_ = 0;
  }
  {
    std::lock_guard<std::mutex> guard(shiftLock_);
    // The shift is never positive, since ConvertPTS only lowers it, so zeroing it can move the
    // clock forward but not back.
    shiftApplied_ = 0;
    shiftTarget_ = 0;
    lastShiftTick_ = time_->MultimediaTime();
  }
  // With no reference and no base, ConvertPTS gives no times until NewPCRValue runs again, and the
  // next acceptable PTS then sets a new base.
  pad_ = 0;
  lastPcr_ = -1;
  timeBase_ = -1;
  for (uint32_t offset :
       {ClockStats::kLastPcr, ClockStats::kLeadMs, ClockStats::kShiftTarget, ClockStats::kShiftApplied})
    Store(offset, 0);
  StartSettling();
  return S_OK;
}

void CMPEG2PushClock::NoteInputArrival(int64_t arrival, int64_t, uint32_t length) {
  // Adding hostOrigin_ puts the arrival on the same zero as GetTime's host readings.
  lastInputArrival_.store(arrival + hostOrigin_, std::memory_order_relaxed);
  inputBytes_.fetch_add(length, std::memory_order_relaxed);
}

void CMPEG2PushClock::OnStreamBreak() {
  lastInputArrival_.store(-1, std::memory_order_relaxed);
  inputBytes_.store(0, std::memory_order_relaxed);
  subordinate_.Reset();
}

// --- clock references and presentation times

HRESULT CMPEG2PushClock::NewPCRValue(uint64_t value, bool discontinuity, int32_t, ResyncRequest* resync) {
  Count(ClockStats::kPcrValues);
  Store(ClockStats::kLastPcr, value);
  // A break is reported without storing the value, so conversions keep the old reference until a
  // reset. A flagged first value is accepted, as there is nothing before it to break from.
  if (discontinuity && lastPcr_ != -1) {
    if (resync) resync->Raise();
    return S_OK;
  }
  // Masking the top bit keeps a stored reference from ever equalling -1, the mark for none.
  lastPcr_ = int64_t(value & INT64_MAX);
  bool jump = false, gap = false;
  if (pcrClock_) pcrClock_->Advance(lastPcr_, &jump, &gap);
  if (jump || gap) {
    if (resync) resync->Raise();
    return S_OK;
  }
  // The first reference to arrive after settlingMs_ ends the settling and is itself used as a
  // sample. Earlier ones still update lastPcr_, so presentation times can be converted meanwhile.
  if (settling_.load(std::memory_order_relaxed)) {
    uint32_t since = time_->MultimediaTime() - settleStart_.load(std::memory_order_relaxed);
    if (since < settlingMs_) return S_OK;
    settling_.store(false, std::memory_order_relaxed);
  }
  subordinate_.AddSample(lastPcr_);
  return S_OK;
}

HRESULT CMPEG2PushClock::CreateStreamClock(uint32_t id, uint64_t* handle) {
  *handle = 0;
  auto* clock = new (std::nothrow) CStreamMonotonicClock(id, time_, stats_);
  if (!clock) return E_OUTOFMEMORY;
  // The listener is asked before the clock is linked, so a refusal needs only the delete. The
  // handle is the clock's address and is valid until DeleteStreamClock.
  if (streamNotify_) {
    HRESULT hr = streamNotify_->AddAVStream(id);
    if (FAILED(hr)) {
      delete clock;
      return hr;
    }
  }
  {
    std::lock_guard<std::mutex> guard(listLock_);
    clock->next = clocks_;
    if (clocks_) clocks_->prev = clock;
    clocks_ = clock;
  }
  *handle = reinterpret_cast<uintptr_t>(clock);
  return S_OK;
}

void CMPEG2PushClock::DeleteStreamClock(uint64_t handle) {
  auto* clock = reinterpret_cast<CStreamMonotonicClock*>(uintptr_t(handle));
  if (!clock) return;
  {
    std::lock_guard<std::mutex> guard(listLock_);
    if (clock->prev)
      clock->prev->next = clock->next;
    else if (clocks_ == clock)
      clocks_ = clock->next;
    if (clock->next) clock->next->prev = clock->prev;
  }
  // Called after the list lock is released, but before the delete because it needs the clock's id.
  if (streamNotify_) streamNotify_->RemoveAVStream(clock->Id());
  delete clock;
}

// One reference serves all streams, so the handle does not matter.
bool CMPEG2PushClock::IsTimeBaseKnown(uint64_t) { return lastPcr_ != -1; }

HRESULT CMPEG2PushClock::ConvertPTS(uint64_t handle, uint32_t, uint64_t pts64, ResyncRequest* resync, int64_t* start,
                                    int64_t* stop, int32_t* discontinuity) {
  *discontinuity = 0;
  *start = -1;
  *stop = -1;
  auto* clock = reinterpret_cast<CStreamMonotonicClock*>(uintptr_t(handle));
  if (lastPcr_ == -1 || !clock) return S_OK;
  int64_t pts = int64_t(pts64 & 0x1FFFFFFFFull);
  // Clock references run at 27 MHz and a PTS at 90 kHz: 27000000 / 300 is 90000, one second in
  // both.
  int64_t p = lastPcr_ / 300;
  int64_t graphNow = 0;
  if (timeBase_ == -1) {
    // The first PTS may set the base only if it lies 0 to 2 s ahead of the reference. A refusal
    // still returns S_OK, with start at -1.
    if (pts < p || pts > p + kMaxLeadPts) {
      Count(ClockStats::kRefusedConversions);
      return S_OK;
    }
    timeBase_ = p;
    // GraphTime must come before the shift lock: if the graph runs on this clock, it reaches
    // AppliedShift, which takes that same lock.
    baseOffset_ = !PullMode() && GraphTime(&graphNow) ? graphNow : 0;
    std::lock_guard<std::mutex> guard(shiftLock_);
    shiftApplied_ = 0;
    shiftTarget_ = 0;
  }
  bool first = false;
  if (clock->streamOffset == -1) {
    if (pts < timeBase_ || pts > timeBase_ + kMaxLeadPts) {
      Count(ClockStats::kRefusedConversions);
      return S_OK;
    }
    // 1000 / 9 turns 90 kHz ticks into 100-ns units: a PTS 45000 ticks after the base gives
    // 5000000, or 500 ms.
    clock->streamOffset = (pts - timeBase_) * 1000 / 9;
    first = true;
  }
  // Only too great a lead is refused; a late PTS passes and is dealt with by the lead check below.
  // Refusing before Advance keeps the bad value out of the stream's clock.
  if (pts > p + kMaxLeadPts) {
    Count(ClockStats::kRefusedConversions);
    return S_OK;
  }
  bool jump = false, gap = false;
  int64_t m = clock->Advance(pts, &jump, &gap);
  if ((jump || gap) && resync) resync->Raise();
  int64_t time = m * 1000 / 9 + clock->streamOffset + baseOffset_ + pad_;
  if (!PullMode() && GraphTime(&graphNow)) {
    int64_t lead = time - graphNow;
    Store(ClockStats::kLeadMs, uint64_t(lead / 10000));
    if (lead < minBuffering_) {
      int64_t deficit = minBuffering_ - lead;
      // A stream's first time is moved at once. With a lead of 150 ms, a minimum of 200 and an
      // over-pad of 50, the pad grows by 100 ms and the lead becomes 250. The pad is shared, so
      // later times of the other streams move as well.
      if (first) {
        pad_ += deficit + overPad_;
        time += deficit + overPad_;
        *discontinuity = 1;
        Count(ClockStats::kPadAdjustments);
      } else {
        std::lock_guard<std::mutex> guard(shiftLock_);
        // A running stream keeps its times; the clock is slowed instead. A deficit of 500000 at 5
        // units per millisecond takes 100 s to work off.
        shiftTarget_ = shiftApplied_ - deficit;
        Store(ClockStats::kShiftTarget, uint64_t(shiftTarget_));
        Count(ClockStats::kShiftAdjustments);
      }
    }
  }
  if (time < 0) time = 0;
  int64_t end = time + 1;
  double rate = PlaybackRate();
  // At rate 2 a time of 10000000 becomes 5000000. The lead was measured before this scaling, and a
  // zero or negative rate leaves the times as they are.
  if (rate != 1.0 && rate > 0) {
    time = int64_t(double(time) / rate);
    end = int64_t(double(end) / rate);
  }
  *start = time;
  *stop = end;
  return S_OK;
}
