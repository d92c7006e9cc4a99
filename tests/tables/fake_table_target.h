// The graph as the table handlers see it, for tests that run without a graph or its thread: the
// same fields as the graph's, with locks that count who holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "tables/sections/section_dispatcher.h"
#include "tables/sections/table_target.h"

class FakeTableTarget final : public CITableTarget {
 public:
  ~FakeTableTarget() { FreeCircularList(psiPids); }

  // A queue entry as the poll pops it.
  void OnSection(const std::vector<uint8_t>& s, uint16_t pid, uint8_t physical, uint8_t map = 0,
                 uint8_t modulation = 1) {
    DispatchSection(*this, s.data(), s.size(), SectionStamp{map, physical, modulation, pid}, Latin1Text);
  }
  void ClearPsiPids() {
    std::lock_guard<std::recursive_mutex> lock(pidListLock);
    FreeCircularList(psiPids);
  }
  std::vector<int> Pids() {  // pid << 8 | table_id, in list order
    std::vector<int> out;
    SortedList<PsiPidEntry>::Walk walk(psiPids);
    while (PsiPidEntry* e = walk.TakeNext()) out.push_back(e->pid << 8 | e->tableId);
    return out;
  }

  // DVB texts: the bytes after a character-table selector below 0x20, as Latin-1.
  static size_t Latin1Text(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
    if (capacity == 0) return 0;
    size_t n = 0;
    for (size_t i = count && text[0] < 0x20 ? 1 : 0; i < count && n + 1 < capacity; ++i) dest[n++] = text[i];
    dest[n] = 0;
    return n + 1;
  }

  SortedList<PsiPidEntry>& PsiPids() override {
    if (pidListDepth == 0) ++pidListUnlocked;
    return psiPids;
  }
  void LockPidList() override {
    pidListLock.lock();
    ++pidListDepth;
  }
  void UnlockPidList() override {
    --pidListDepth;
    pidListLock.unlock();
  }
  void LockChannelAdd() override {
    channelAddLock.lock();
    ++channelAddTaken;
  }
  void UnlockChannelAdd() override { channelAddLock.unlock(); }
  uint8_t* KeptMgt() override { return keptMgt; }
  void SetEitCount(uint32_t count) override { eitCount = count; }
  uint32_t ScanChannel() override { return scanChannel; }
  void SetSystemTime(uint32_t time) override { systemTime = time; }

  SortedList<PsiPidEntry> psiPids;
  uint8_t keptMgt[kKeptMgtSize] = {};
  uint32_t eitCount = 0;
  uint32_t scanChannel = 0;
  uint32_t systemTime = 0;
  std::recursive_mutex pidListLock, channelAddLock;
  int pidListDepth = 0;
  int pidListUnlocked = 0;  // times the PID list was reached without its lock
  int channelAddTaken = 0;
};
