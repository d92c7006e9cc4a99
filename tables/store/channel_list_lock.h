// ChannelListLock: the one process-wide re-entrant lock over the channel list, every channel's
// record, events and texts, and their cursors. It exists from before the entry point runs until
// after it returns. Lock order: a graph's channel-add lock, then this lock, then a graph lock.
#pragma once

void InitChannelListLock();    // runs before the entry point; registers DeleteChannelListLock
void DeleteChannelListLock();  // runs at process exit
void LockChannelList();
void UnlockChannelList();

// Holds ChannelListLock for one block.
class ChannelListGuard {
 public:
  ChannelListGuard() { LockChannelList(); }
  ~ChannelListGuard() { UnlockChannelList(); }
  ChannelListGuard(const ChannelListGuard&) = delete;
  ChannelListGuard& operator=(const ChannelListGuard&) = delete;
};
