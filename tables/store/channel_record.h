// One channel's description: 112 little-endian bytes, stored byte for byte as the payload of a
// "CHAN" chunk in "Settings v2.bin". Every offset is pinned below; do not reorder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tables/store/tune_request.h"
#include "tables/store/channel_key.h"

struct ChannelRecord {
  char16_t name[16];     // NUL-terminated, at most 15 characters
  TuneRequest tune;      // channel key, channel map, modulation, tuning rest (bytes 32-47)
  uint8_t gpsUtcOffset;  // of the last system time table on this physical channel
  uint8_t enabled;       // offered by channel up/down and shown in the guide
  uint8_t reserved50[2];
  int32_t carrierFrequency;  // Hz, from the virtual channel table; 0 for PAT-path channels
  uint8_t hidden;
  uint8_t hideGuide;
  uint8_t serviceType;  // 6 bits
  uint8_t reserved59[5];
  uint32_t accessControlled;  // 0 or 1
  uint32_t vctVersion;
  int32_t modulationMode;  // 0x02/0x03 QAM, 0x04 8-VSB, 0x05 16-VSB; 0 for PAT-path channels
  uint16_t sourceId;       // matches ATSC events and extended texts
  uint16_t channelTsid;
  int16_t programNumber;  // matches DVB events
  uint8_t reserved82[2];
  uint32_t eitCount;        // EIT-k tables of the last MGT; 0 when loaded
  uint32_t audioPid;        // 0xFFFFFFFF = none
  uint32_t videoPid;        // 0xFFFFFFFF = none
  int16_t videoStreamType;  // 0 = none
  int16_t audioStreamType;  // 0 = none
  uint32_t pcrPid;          // 0xFFFFFFFF = none
  uint8_t cvctOrPat;        // carried, never interpreted
  uint8_t reserved105[3];
  uint32_t systemTime;  // GPS seconds of the last system time table on this physical channel

  const ChannelKey& Key() const { return tune.key; }
};

constexpr uint32_t kNoPid = 0xFFFFFFFFu;

// The record is the file's bytes as they stand in memory.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ChannelRecord) == 112);
static_assert(offsetof(ChannelRecord, name) == 0);
static_assert(offsetof(ChannelRecord, tune) == 32);
static_assert(offsetof(ChannelRecord, tune) + offsetof(TuneRequest, channelMap) == 40);
static_assert(offsetof(ChannelRecord, tune) + offsetof(TuneRequest, modulation) == 41);
static_assert(offsetof(ChannelRecord, tune) + offsetof(TuneRequest, reserved) == 42);
static_assert(offsetof(ChannelRecord, gpsUtcOffset) == 48);
static_assert(offsetof(ChannelRecord, enabled) == 49);
static_assert(offsetof(ChannelRecord, reserved50) == 50);
static_assert(offsetof(ChannelRecord, carrierFrequency) == 52);
static_assert(offsetof(ChannelRecord, hidden) == 56);
static_assert(offsetof(ChannelRecord, hideGuide) == 57);
static_assert(offsetof(ChannelRecord, serviceType) == 58);
static_assert(offsetof(ChannelRecord, reserved59) == 59);
static_assert(offsetof(ChannelRecord, accessControlled) == 64);
static_assert(offsetof(ChannelRecord, vctVersion) == 68);
static_assert(offsetof(ChannelRecord, modulationMode) == 72);
static_assert(offsetof(ChannelRecord, sourceId) == 76);
static_assert(offsetof(ChannelRecord, channelTsid) == 78);
static_assert(offsetof(ChannelRecord, programNumber) == 80);
static_assert(offsetof(ChannelRecord, reserved82) == 82);
static_assert(offsetof(ChannelRecord, eitCount) == 84);
static_assert(offsetof(ChannelRecord, audioPid) == 88);
static_assert(offsetof(ChannelRecord, videoPid) == 92);
static_assert(offsetof(ChannelRecord, videoStreamType) == 96);
static_assert(offsetof(ChannelRecord, audioStreamType) == 98);
static_assert(offsetof(ChannelRecord, pcrPid) == 100);
static_assert(offsetof(ChannelRecord, cvctOrPat) == 104);
static_assert(offsetof(ChannelRecord, reserved105) == 105);
static_assert(offsetof(ChannelRecord, systemTime) == 108);
