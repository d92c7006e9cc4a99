// The channel list's records and a byte sink for the settings-file tests.
#pragma once

#include <cstring>
#include <vector>

#include "app/settings_chunk.h"
#include "tables/store/channel_list.h"

// The channel list's records in list order.
inline std::vector<ChannelRecord> ListedChannels() {
  std::vector<ChannelRecord> records;
  SaveChannelRecords(
      [](const ChannelRecord& r, void* to) { static_cast<std::vector<ChannelRecord>*>(to)->push_back(r); }, &records);
  return records;
}

// Collects the bytes; fails every write from byte `failAt` on.
class MemorySink : public SettingsSink {
 public:
  std::vector<uint8_t> bytes;
  size_t failAt = SIZE_MAX;
  int writesAfterFailure = 0;
  bool failed = false;
  bool Write(const void* data, size_t size) override {
    if (failed) ++writesAfterFailure;
    if (bytes.size() + size > failAt) {
      failed = true;
      return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
  }
};
