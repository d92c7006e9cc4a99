// UnitQueue: the bounded queue between a sink's streaming threads and its file writer. A unit is
// a copy of one sample's bytes with its stream, time and flags. Pushing never waits longer than
// asked: a full queue drops the unit (and the next unit of that stream carries a discontinuity),
// so the live path is never held up by a slow disk. Buffers are reused, not reallocated.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct QueuedUnit {
  int stream = 0;
  int64_t time = -1;  // 100 ns; -1 none
  bool discontinuity = false;
  uint32_t cut = 0;  // video: a sequence header starts at cut - 1; 0 none
  std::vector<uint8_t> data;
};

class UnitQueue {
 public:
  static constexpr int kStreams = 3;

  explicit UnitQueue(size_t maxBytes) : maxBytes_(maxBytes) {}

  // Copies a unit in, waiting up to `waitMs` for room; false when it was dropped or the queue is
  // closed.
  bool Push(int stream, const uint8_t* data, size_t size, int64_t time, bool discontinuity, uint32_t cut, int waitMs);
  enum class Popped { Unit, TimedOut, Closed };
  // Waits for the next unit (for at most `waitMs` unless that is negative); Closed once the queue
  // is closed and empty. Give the unit back with Recycle when done.
  Popped Pop(QueuedUnit& unit, int waitMs = -1);
  // The waiting Pop (or else the next) returns at once, TimedOut when no unit is there: its thread
  // has other work, which another thread gave it.
  void Wake();
  void Recycle(QueuedUnit& unit);
  // Closed: pushes are refused and Pop answers Closed once the queue is empty. Open again for a
  // new run.
  void Close();
  void Open();
  size_t QueuedBytes();
  // Units pushed and not yet given back: 0 once everything taken out has been handled.
  size_t Outstanding();
  uint64_t Dropped();

 private:
  std::mutex lock_;
  std::condition_variable work_, room_;
  std::deque<QueuedUnit> units_;
  std::vector<std::vector<uint8_t>> spare_;
  size_t maxBytes_;
  size_t bytes_ = 0;
  bool closed_ = false;
  bool woken_ = false;
  bool lost_[kStreams] = {};
  uint64_t dropped_ = 0;
  size_t outstanding_ = 0;
};
