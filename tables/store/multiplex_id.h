// The multiplex a table section came on, as its queue entry's stamps give it: a physical channel
// of a channel map. Two channel maps may share a physical number (an antenna 30 and a cable 30 are
// different stations), so the physical number alone names no multiplex; the map and the number
// name the frequency. The modulation does not: it is how the demodulator was set, and a channel
// scanned with one setting may be tuned with another (the guide tunes with the options' one).
#pragma once

#include <cstdint>

#include "tables/store/channel_record.h"

struct MultiplexId {
  uint8_t physicalChannel = 0;
  uint8_t channelMap = 0;

  friend bool operator==(const MultiplexId&, const MultiplexId&) = default;

  // Whether a channel is one of this multiplex's: its record carries the map of the tables it was
  // made or last refreshed from, and is tuned with it.
  bool Holds(const ChannelRecord& record) const {
    return record.tune.key.Physical() == physicalChannel && record.tune.channelMap == channelMap;
  }
};
