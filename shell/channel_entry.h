// Direct channel entry: what the digits and dots the viewer typed select. "7" is the first
// listed channel with major number 7, "7.1" the first with major 7 and minor 1, and "15.7.1"
// physical channel 15 with major 7 and minor 1 whether or not the list holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/tune_request.h"

// The typed characters kept for one entry.
constexpr size_t kMaxTypedDigits = 10;

enum class ChannelEntryKind : uint8_t { Nothing, Major, MajorMinor, Physical };

struct ChannelEntry {
  ChannelEntryKind kind = ChannelEntryKind::Nothing;
  uint32_t numbers[3] = {};
};

// Reads exactly `count` characters (the buffer is not terminated). Nothing when the text is not
// one to three dot-separated decimal numbers, a number is empty or above 65535, or a physical
// channel is above 255.
ChannelEntry ParseChannelEntry(const char* typed, size_t count);

// The request the entry tunes: a listed channel's stored request (looked up under
// ChannelListLock), or for a physical entry one built with the given channel map and
// modulation. False when nothing is to be tuned.
bool ResolveChannelEntry(const ChannelEntry& entry, uint8_t channelMap, uint8_t modulation, TuneRequest* request);
