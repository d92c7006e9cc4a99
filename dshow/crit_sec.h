#pragma once
#include <windows.h>

// A critical section that remembers its owner, so code can check that a lock is held.
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() {
    EnterCriticalSection(&m_cs);
    m_owner = GetCurrentThreadId();
    ++m_depth;
  }
  void Unlock() {
    if (--m_depth == 0) m_owner = 0;
    LeaveCriticalSection(&m_cs);
  }
  // True when the calling thread holds the lock.
  bool IsLockedByMe() const { return m_owner == GetCurrentThreadId(); }

 private:
  CRITICAL_SECTION m_cs;
  volatile DWORD m_owner = 0;
  LONG m_depth = 0;
};

// Holds a lock for one block and leaves it on every exit path.
class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

inline bool CritCheckIn(const CCritSec* lock) { return lock->IsLockedByMe(); }
