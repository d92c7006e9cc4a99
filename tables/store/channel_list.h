// ChannelList: the process-wide list of channels in key order, guarded by ChannelListLock.
// Empty at start-up; filled from the settings file, scans and virtual channel tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/channel_node.h"
#include "tables/store/sorted_list.h"

extern SortedList<ChannelNode> ChannelList;

enum class ChannelLoad {
  Added,
  Duplicate,  // a channel with that key exists: the first record wins, this one is dropped
  BadSize,    // the payload is not a whole 112-byte record
  OutOfMemory,
};

// Loading one "CHAN" payload. The new channel gets eit_count 0, empty event and text lists and
// no tree item.
ChannelLoad LoadChannelRecord(const uint8_t* payload, size_t size);

// Saving: calls write(record, context) for each channel in list order, under the lock.
void SaveChannelRecords(void (*write)(const ChannelRecord& record, void* context), void* context);

// Frees every channel with its events and texts and leaves the list empty, under the lock
// (shutdown, and the scan dialog's clear command).
void FreeChannelList();
