// NowPlayingRecord: what a graph shows, in display-ready text, for the channel banner and the
// text stream that recordings carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "tables/store/tune_request.h"

struct NowPlayingRecord {
  int32_t physicalChannel;
  int32_t major;  // the major or one-part number
  int32_t minor;
  wchar_t channelName[16];
  wchar_t title[128];         // of the event on air
  wchar_t timeLine[64];       // "h:mm AM - h:mm PM  rating"
  wchar_t extraText[32];      // always empty here; carried by the text stream unchanged
  wchar_t description[1024];  // the event's extended text
  uint8_t signalQuality;      // 0 to 100
};

static_assert(sizeof(wchar_t) == 2);
static_assert(sizeof(NowPlayingRecord) == 2544);
static_assert(offsetof(NowPlayingRecord, channelName) == 12);
static_assert(offsetof(NowPlayingRecord, description) == 492);
static_assert(offsetof(NowPlayingRecord, signalQuality) == 2540);

// Fills the record for a channel from the channel list (under ChannelListLock): numbers, name,
// the event on air now with its time line and extended text. The signal quality is the current
// graph's.
void FormatNowPlaying(NowPlayingRecord& record, const TuneRequest& request, uint8_t signalQuality);
// The same at a given Unix time.
void FormatNowPlayingAt(NowPlayingRecord& record, const TuneRequest& request, uint8_t signalQuality, time_t now);
