// The guide tests' channel list: channels and events put into the process-wide store, New York
// local time, and a fixed clock.
#pragma once

#include <cstdlib>
#include <ctime>

#include "common/gps_time.h"
#include "tables/store/channel_list.h"
#include "tests/tables/channel_fixture.h"
#include "ui/local_time.h"

// 2019-09-28 00:47 UTC, Friday 27 September 20:47 in New York (daylight saving time).
constexpr uint32_t kFridayEvening = 1569631620;
// Its half hour: 00:30 UTC, 20:30 in New York.
constexpr uint32_t kHalfHour = 1569630600;

inline uint32_t g_testNow = kFridayEvening;
inline uint32_t TestNow() { return g_testNow; }

// The tests read local times in New York. The host's C library takes TZ from here; under Wine
// the zone comes from the TZ the test runs with (set in its ctest entry).
inline void UseNewYorkTime() {
#ifndef _WIN32
  setenv("TZ", "America/New_York", 1);
  tzset();
#endif
}

inline uint32_t Gps(int64_t unixTime) { return uint32_t(unixTime - kGpsUnixOffset); }

inline ChannelNode* AddChannel(uint32_t major, uint16_t minor, const char16_t* name, uint16_t sourceId = 0,
                               bool enabled = true) {
  ChannelNode* node = AddTestChannel(ChannelKey::Make(major, minor, uint8_t(major)), name, sourceId);
  node->record.enabled = enabled;
  return node;
}

inline EventRecord* AddEvent(ChannelNode* channel, int64_t unixStart, uint32_t duration, const char16_t* title,
                             uint16_t eventId = 0, const char* rating = "") {
  return AddTestEvent(channel, Gps(unixStart), duration, title, eventId, rating);
}
