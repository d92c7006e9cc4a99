/*
 * Hands copied units from pushing threads to a popping one in arrival order. One mutex guards all
 * the state; work_ wakes a waiting Pop and room_ a waiting Push. A unit counts in bytes_ only
 * while queued but in outstanding_ until Recycle, which also returns its buffer for a later Push
 * to fill.
 */
#include "filters/unit_queue.h"

#include <chrono>
#include <cstring>

bool UnitQueue::Push(int stream, const uint8_t* data, size_t size, int64_t time, bool discontinuity, uint32_t cut,
                     int waitMs) {
  std::unique_lock<std::mutex> lock(lock_);
  // A unit larger than the whole queue still goes in when the queue is empty.
  auto fits = [&] { return closed_ || bytes_ == 0 || bytes_ + size <= maxBytes_; };
  // Closing also satisfies fits, so Close ends this wait early. With a limit of 100 and 90 bytes
  // queued, a unit of 20 waits until at most 80 remain.
  if (!fits()) room_.wait_for(lock, std::chrono::milliseconds(waitMs), fits);
  if (closed_) return false;
  if (!fits()) {
    lost_[stream] = true;
    ++dropped_;
    return false;
  }
  QueuedUnit unit;
  if (!spare_.empty()) {
    unit.data.swap(spare_.back());
    spare_.pop_back();
  }
  unit.data.assign(data, data + size);
  unit.stream = stream;
  unit.time = time;
  unit.discontinuity = discontinuity || lost_[stream];
  unit.cut = cut;
  lost_[stream] = false;
  bytes_ += size;
  ++outstanding_;
  units_.push_back(std::move(unit));
  work_.notify_one();
  return true;
}

UnitQueue::Popped UnitQueue::Pop(QueuedUnit& unit, int waitMs) {
  std::unique_lock<std::mutex> lock(lock_);
  auto ready = [&] { return closed_ || woken_ || !units_.empty(); };
  if (waitMs < 0)
    work_.wait(lock, ready);
  else if (!work_.wait_for(lock, std::chrono::milliseconds(waitMs), ready))
    return Popped::TimedOut;
  // Any Pop that gets here uses up the wake, even one that goes on to return a unit.
  woken_ = false;
  if (units_.empty()) return closed_ ? Popped::Closed : Popped::TimedOut;
  unit = std::move(units_.front());
  units_.pop_front();
  bytes_ -= unit.data.size();
  // Wakes all waiters, since the space freed may be too small for one unit and enough for another.
  room_.notify_all();
  return Popped::Unit;
}

void UnitQueue::Recycle(QueuedUnit& unit) {
  std::lock_guard<std::mutex> lock(lock_);
  if (outstanding_) --outstanding_;
  if (spare_.size() < 64 && unit.data.capacity()) spare_.push_back(std::move(unit.data));
  unit.data = {};
}

void UnitQueue::Wake() {
  std::lock_guard<std::mutex> lock(lock_);
  woken_ = true;
  work_.notify_all();
}

void UnitQueue::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  closed_ = true;
  work_.notify_all();
  room_.notify_all();
}

void UnitQueue::Open() {
  std::lock_guard<std::mutex> lock(lock_);
  closed_ = false;
}

size_t UnitQueue::QueuedBytes() {
  std::lock_guard<std::mutex> lock(lock_);
  return bytes_;
}

size_t UnitQueue::Outstanding() {
  std::lock_guard<std::mutex> lock(lock_);
  return outstanding_;
}

uint64_t UnitQueue::Dropped() {
  std::lock_guard<std::mutex> lock(lock_);
  return dropped_;
}
