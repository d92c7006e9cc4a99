// The host build's ChannelListLock: a re-entrant standard mutex, alive for the whole process.
#include "tables/store/channel_list_lock.h"

#include <mutex>

namespace {

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

void InitChannelListLock() { Lock(); }

void DeleteChannelListLock() {}

void LockChannelList() { Lock().lock(); }

void UnlockChannelList() { Lock().unlock(); }
