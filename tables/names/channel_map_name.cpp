/*
 * Indexes a fixed list with 0 to 6, checking both ends first because the number is signed.
 */
#include "tables/names/channel_map_name.h"

const char* GetChannelMapName(int channelMap) {
  static const char* const kNames[] = {"Antenna US", "Cable (Standard)", "Cable (HRC)", "Cable (IRC)",
                                       "Antenna EU", "Antenna AU",       "Antenna TW"};
  return channelMap >= 0 && channelMap < 7 ? kNames[channelMap] : "Unknown";
}
