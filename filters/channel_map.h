// Channel maps: the frequency table of each map and what the RF tuner is given for a physical
// channel of it. Map numbers: 0 "Antenna US", 1 "Cable (Standard)", 2 "Cable (HRC)",
// 3 "Cable (IRC)", 4 "Antenna EU", 5 "Antenna AU", 6 "Antenna TW".
#pragma once

#include <cstdint>

inline constexpr int kChannelMapCount = 7;

// The physical channels of a map that have a frequency, first to last (map 4 and 5 have none
// from 13 to 20).
struct ChannelMapRange {
  int first;
  int last;
};
bool GetChannelMapRange(int channelMap, ChannelMapRange* range);

// The frequency table's entry for a physical channel in Hz; 0 when the map has none for it
// (also for maps and channels outside the tables).
int32_t ChannelTableFrequency(int channelMap, int physicalChannel);

// What the RF tuner is programmed with: put_Frequency gets frequency / multiplier, the
// bandwidth is in MHz (-1: not set).
struct ChannelTuning {
  uint32_t frequency;  // Hz
  uint32_t multiplier;
  int32_t bandwidth;
};

// False, leaving the tuning untouched, for a map outside 0..6 and for a channel without a
// frequency in its map. Maps 0 to 3 pass the analogue visual carrier, 1.75 MHz below the
// table's channel centre; channel 1 of the HRC and IRC tables is stored as that carrier.
bool GetChannelTuning(int channelMap, int physicalChannel, ChannelTuning* tuning);
