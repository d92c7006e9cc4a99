// The 16-byte channel selector: what a tune request carries, a graph's current channel, the
// options' last channel and a timer's channel. Its bytes are stored in the settings file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/channel_key.h"

struct TuneRequest {
  ChannelKey key;       // bytes 0-7
  uint8_t channelMap;   // byte 8
  uint8_t modulation;   // byte 9: modulation in its byte form (common/modulation.h)
  uint8_t reserved[6];  // zero in requests we build; copied unchanged

  // A major number with zero low 16 bits tunes the physical channel only (no stream PIDs).
  constexpr bool PhysicalOnly() const { return (key.Major() & 0xFFFF) == 0; }
};

static_assert(sizeof(TuneRequest) == 16);
static_assert(offsetof(TuneRequest, key) == 0);
static_assert(offsetof(TuneRequest, channelMap) == 8);
static_assert(offsetof(TuneRequest, modulation) == 9);
static_assert(offsetof(TuneRequest, reserved) == 10);
