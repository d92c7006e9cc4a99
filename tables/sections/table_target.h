// What the table handlers write into the engine of the graph a section came from. The graph
// (CBDAFilterGraph) implements it; tests use a plain double.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/psi_pid_entry.h"
#include "tables/store/multiplex_id.h"
#include "tables/store/sorted_list.h"

constexpr size_t kKeptMgtSize = 4096;

class CITableTarget {
 public:
  // The graph's PSI PID list: the table PIDs its poll maps beyond the fixed ones. Change it only
  // under the PID list lock; ChannelListLock may be taken while that lock is held, never the
  // other way round.
  virtual SortedList<PsiPidEntry>& PsiPids() = 0;
  virtual void LockPidList() = 0;
  virtual void UnlockPidList() = 0;

  // Held around the lookup and creation of a channel, before ChannelListLock.
  virtual void LockChannelAdd() = 0;
  virtual void UnlockChannelAdd() = 0;

  // The last master guide table processed (kKeptMgtSize bytes; byte 0 is 0 while none is kept)
  // and the number of EIT-k tables it announces.
  virtual uint8_t* KeptMgt() = 0;
  virtual void SetEitCount(uint32_t count) = 0;

  // The multiplex the kept master guide table came on, written with it by the handler and read
  // only while one is kept (a tune clears the table, not this). It lives here so that a target
  // has it without keeping it itself.
  MultiplexId keptMgtMultiplex;

  // The physical channel a channel scan is on; 0 while no scan runs. Virtual channel tables make
  // new channels only during a scan.
  virtual uint32_t ScanChannel() = 0;

  // system_time (GPS seconds) of the last system time table.
  virtual void SetSystemTime(uint32_t systemTime) = 0;

 protected:
  ~CITableTarget() = default;
};

// Holds a target's PID list lock for one block.
class PidListGuard {
 public:
  explicit PidListGuard(CITableTarget& target) : target_(target) { target_.LockPidList(); }
  ~PidListGuard() { target_.UnlockPidList(); }
  PidListGuard(const PidListGuard&) = delete;
  PidListGuard& operator=(const PidListGuard&) = delete;

 private:
  CITableTarget& target_;
};

// Holds a target's channel-add lock for one block.
class ChannelAddGuard {
 public:
  explicit ChannelAddGuard(CITableTarget& target) : target_(target) { target_.LockChannelAdd(); }
  ~ChannelAddGuard() { target_.UnlockChannelAdd(); }
  ChannelAddGuard(const ChannelAddGuard&) = delete;
  ChannelAddGuard& operator=(const ChannelAddGuard&) = delete;

 private:
  CITableTarget& target_;
};
