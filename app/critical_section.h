// A re-entrant lock held for one block at a time.
#pragma once

#include <windows.h>

// Copying is deleted because an initialised CRITICAL_SECTION must not be copied or moved. A thread
// may lock again while it holds the lock, but each Lock needs its own Unlock.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Lock() { EnterCriticalSection(&section_); }
  void Unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Unlocks on every way out of the block, exceptions included; the lock must outlive the guard.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& lock) : lock_(lock) { lock_.Lock(); }
  ~CriticalSectionGuard() { lock_.Unlock(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& lock_;
};
