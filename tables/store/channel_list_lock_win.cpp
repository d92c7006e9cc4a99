// The Windows ChannelListLock: a critical section with static storage.
#include "tables/store/channel_list_lock.h"

#include <windows.h>

#include <cstdlib>

namespace {

CRITICAL_SECTION ChannelListLock;

// Static construction runs before the entry point, so the lock is there for every caller.
struct ChannelListLockStarter {
  ChannelListLockStarter() { InitChannelListLock(); }
} starter;

void DeleteAtExit() { DeleteChannelListLock(); }

}  // namespace

void InitChannelListLock() {
  InitializeCriticalSection(&ChannelListLock);
  std::atexit(DeleteAtExit);
}

void DeleteChannelListLock() { DeleteCriticalSection(&ChannelListLock); }

void LockChannelList() { EnterCriticalSection(&ChannelListLock); }

void UnlockChannelList() { LeaveCriticalSection(&ChannelListLock); }
