// The controller lock: a re-entrant lock in a reference-counted holder, shared by the controller
// and every copying buffer source. A source leaves it completely while a sample goes to an output
// pin (the mapper's resync call-out may have entered it twice) and re-enters it to the same depth.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CControllerLock {
 public:
  CControllerLock() = default;
  CControllerLock(const CControllerLock&) = delete;
  CControllerLock& operator=(const CControllerLock&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release() {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  void Lock() {
    std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Unlock() {
    if (--depth_ == 0) {
      owner_.store(std::thread::id(), std::memory_order_relaxed);
      mutex_.unlock();
    }
  }
  // Leaves every level the calling thread holds; returns how many, for Reenter.
  uint32_t LeaveFully() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return 0;
    uint32_t depth = depth_;
    depth_ = 0;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
    return depth;
  }
  void Reenter(uint32_t depth) {
    if (depth == 0) return;
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = depth;
  }
  bool IsLockedByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  ~CControllerLock() = default;

  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;
  std::atomic<uint32_t> refs_{1};
};

// Holds the controller lock for one block.
class CControllerAutoLock {
 public:
  explicit CControllerAutoLock(CControllerLock* lock) : lock_(lock) { lock_->Lock(); }
  ~CControllerAutoLock() { lock_->Unlock(); }
  CControllerAutoLock(const CControllerAutoLock&) = delete;
  CControllerAutoLock& operator=(const CControllerAutoLock&) = delete;

 private:
  CControllerLock* lock_;
};
