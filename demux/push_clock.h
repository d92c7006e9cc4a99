// The demultiplexer's clock: the host counter scaled by the rate learned from the stream's clock
// references, the IReferenceClock services over it, and the conversion of presentation times
// into stream times that keep a minimum lead over the graph's clock. Platform-free: the host
// time sources, the graph clock and the advise thread's wake-up come in through seams (the
// Windows filter wraps it as IReferenceClock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "demux/advise_list.h"
#include "demux/clock_subordinate.h"
#include "demux/controller_lock.h"
#include "demux/demux_callbacks.h"
#include "demux/host_time.h"
#include "demux/monotonic_clock.h"
#include "demux/pts_convert.h"
#include "demux/stream_break_notify.h"
#include "demux/stream_key.h"

// The graph's reference clock as the push clock reads it.
class CIGraphClock {
 public:
  virtual HRESULT GetTime(int64_t* time) = 0;

 protected:
  virtual ~CIGraphClock() = default;
};

// The advise thread, as the clock asks for it: started by the first advise request and woken
// when the earliest request changed.
class CIAdviseThread {
 public:
  virtual HRESULT Start() = 0;
  virtual void ListChanged() = 0;

 protected:
  virtual ~CIAdviseThread() = default;
};

class CMPEG2PushClock : public CIPCRValueNotify, public CIPTSConvert, public CIStreamBreakNotify {
 public:
  enum class FilterState { kStopped, kPaused, kRunning };
  static constexpr int64_t kMaxLeadPts = 180000;  // 2 s at 90 kHz
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  // The five values come from the filter's registry reading; the constructor reads
  // "OverPadMillis", "MinDownstreamBufferingMillis" and "ClockSubordinateSettlingMillis".
  CMPEG2PushClock(bool clockFlag, CIStreamKey* key, DemuxStats* stats, CIHostTime* time, uint32_t minSamplingWindowMs,
                  uint32_t historyMs, uint32_t minSlavable, uint32_t maxSlavable, uint32_t maxGlitchesPerHour,
                  HRESULT* hr);
  ~CMPEG2PushClock() override;
  CMPEG2PushClock(const CMPEG2PushClock&) = delete;
  CMPEG2PushClock& operator=(const CMPEG2PushClock&) = delete;

  // IReferenceClock's work (handles are the platform's event and semaphore handles).
  HRESULT GetTime(int64_t* time);
  HRESULT AdviseTime(int64_t baseTime, int64_t streamTime, uintptr_t event, uint64_t* cookie);
  HRESULT AdvisePeriodic(int64_t startTime, int64_t period, uintptr_t semaphore, uint64_t* cookie);
  HRESULT Unadvise(uint64_t cookie);
  // The advise thread's turn: fires what is due by now and gives the wait until the next
  // request in milliseconds (kInfinite when none).
  uint32_t ServiceAdvises(CAdviseList::CISignal* signal);
  uint32_t NextAdviseTimeout();
  void ClearAdvises();
  uint32_t PendingAdvises();

  // Links made by the filter.
  void SetAdviseThread(CIAdviseThread* thread) { adviseThread_ = thread; }
  void SetGraphClock(CIGraphClock* clock);
  void SetStreamNotify(CIAVStreamNotify* notify) { streamNotify_ = notify; }
  void SetControllerLock(CControllerLock* lock);
  void SetPullModeQuery(std::function<bool()> query) { isPullMode_ = std::move(query); }
  void SetPlaybackRate(double rate) { playbackRate_.store(rate, std::memory_order_relaxed); }
  double PlaybackRate() const { return playbackRate_.load(std::memory_order_relaxed); }

  void SetFilterState(FilterState state, int64_t start);
  HRESULT ResetStreamClocks();
  void NoteInputArrival(int64_t arrival, int64_t now, uint32_t length);
  int64_t GetHostTime() { return time_->Counter(); }
  int64_t GetHostFrequency() { return hostFrequency_; }
  double Rate() const { return subordinate_.Rate(); }
  CTClockSubordinate& Subordinate() { return subordinate_; }

  // CIStreamBreakNotify: a continuity break forgets the last arrival and the learned rate.
  void OnStreamBreak() override;
  // CIPCRValueNotify
  HRESULT NewPCRValue(uint64_t value, bool discontinuity, int32_t position, ResyncRequest* resync) override;
  // CIPTSConvert
  HRESULT CreateStreamClock(uint32_t id, uint64_t* handle) override;
  void DeleteStreamClock(uint64_t handle) override;
  bool IsTimeBaseKnown(uint64_t handle) override;
  HRESULT ConvertPTS(uint64_t handle, uint32_t streamId, uint64_t pts, ResyncRequest* resync, int64_t* start,
                     int64_t* stop, int32_t* discontinuity) override;

  // For tests and statistics.
  int64_t TimeBase() const { return timeBase_; }
  int64_t LastPcr() const { return lastPcr_; }
  int64_t Pad() const { return pad_; }
  int64_t ShiftTarget();
  int64_t ShiftApplied();

 private:
  int64_t AppliedShift();
  bool GraphTime(int64_t* time);
  bool PullMode() const { return isPullMode_ && isPullMode_(); }
  void ResetStreamClockList();
  void StartSettling();
  void Store(uint32_t offset, uint64_t value) {
    if (stats_) stats_->Set(offset, value);
  }
  void Count(uint32_t offset) {
    if (stats_) stats_->Add(offset);
  }

  CIHostTime* time_;
  CTClockSubordinate subordinate_;
  std::atomic<int64_t> streamStart_{0};
  // Stream clocks (the PCR clock among them).
  std::mutex listLock_;
  CStreamMonotonicClock* clocks_ = nullptr;
  CControllerLock* controllerLock_ = nullptr;
  // Advise requests.
  std::mutex adviseLock_;
  CAdviseList advises_;
  CIAdviseThread* adviseThread_ = nullptr;
  DemuxStats* stats_;
  std::atomic<int64_t> lastInputArrival_{-1};
  std::atomic<uint64_t> inputBytes_{0};
  int64_t hostFrequency_;
  // GetTime, under the time lock.
  std::mutex timeLock_;
  int64_t slavedTicks_ = 0;
  int64_t lastHostReading_ = 0;
  double remainder_ = 0;
  int64_t lastReturned_ = 0;
  int64_t hostOrigin_;
  // The graph clock (not owned; the filter keeps it alive while it is set).
  std::mutex graphLock_;
  CIGraphClock* graphClock_ = nullptr;
  // Conversion state, on the input thread under the controller lock.
  int64_t timeBase_ = -1;
  int64_t lastPcr_ = -1;
  int64_t baseOffset_ = 0;
  CStreamMonotonicClock* pcrClock_ = nullptr;
  std::atomic<double> playbackRate_{1.0};
  int64_t minBuffering_ = 2000000;
  int64_t pad_ = 0;
  int64_t overPad_ = 500000;
  // The presentation shift: moved toward its target at a bounded rate.
  std::mutex shiftLock_;
  int64_t shiftTarget_ = 0;
  int64_t shiftApplied_ = 0;
  uint32_t shiftStepRate_;  // 100-ns units per millisecond
  uint32_t lastShiftTick_ = 0;
  // Settling after Run and resets: clock references do not reach the rate slaving meanwhile.
  std::atomic<uint32_t> settleStart_{0};
  std::atomic<bool> settling_{true};
  uint32_t settlingMs_ = 10000;
  CIAVStreamNotify* streamNotify_ = nullptr;
  std::function<bool()> isPullMode_;
};
