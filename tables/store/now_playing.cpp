/*
 * Turns a tune request and a time into display text. Numbers and signal quality come from the
 * arguments; the name, event and extended text are copied out of the channel list under its lock,
 * so the record stays usable after the lock is released. Whatever finds no match stays zero from
 * the initial clear.
 */
#include "tables/store/now_playing.h"

#include <cstring>
#include <cwchar>

#include "common/format_text.h"
#include "common/gps_time.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

template <size_t N>
void CopyText(wchar_t (&out)[N], const char16_t* text, size_t limit = N - 1) {
  size_t n = 0;
  // Both bounds are tested before text[n] is read, and N - 1 leaves room for the terminator.
  while (n < limit && n < N - 1 && text[n]) {
    out[n] = wchar_t(text[n]);
    ++n;
  }
  out[n] = L'\0';
}

struct ClockTime {
  int hour12, minute;
  const wchar_t* half;
};

ClockTime ToClock(uint32_t unixSeconds) {
  // Rounds to the nearest minute: 89 gives 60, 90 gives 120.
  time_t t = time_t(uint32_t((unixSeconds + 30) / 60 * 60));
  struct tm local = {};
  localtime_s(&local, &t);
  int h = local.tm_hour % 12;
  // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
  return {h == 0 ? 12 : h, local.tm_min, local.tm_hour < 12 ? L"AM" : L"PM"};
}

}  // namespace

void FormatNowPlaying(NowPlayingRecord& record, const TuneRequest& request, uint8_t signalQuality) {
  FormatNowPlayingAt(record, request, signalQuality, time(nullptr));
}

void FormatNowPlayingAt(NowPlayingRecord& record, const TuneRequest& request, uint8_t signalQuality, time_t now) {
  std::memset(&record, 0, sizeof record);
  record.physicalChannel = request.key.Physical();
  record.major = int32_t(request.key.Major() & 0xFFFF);
  record.minor = request.key.Minor();
  record.signalQuality = signalQuality;
  const uint32_t now32 = uint32_t(now);

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  ChannelNode* channel = nullptr;
  while (ChannelNode* node = channels.TakeNext()) {
    if (node->link.key == request.key.SortKey()) {
      channel = node;
      break;
    }
  }
  if (!channel) return;
  CopyText(record.channelName, channel->record.name);

  SortedList<EventRecord>::Walk events(channel->events);
  while (EventRecord* e = events.TakeNext()) {
    uint32_t start = e->start + kGpsUnixOffset;
    uint32_t end = start + e->duration;
    // The end is exclusive, so back-to-back events do not both match at the boundary. Unrounded
    // seconds decide this.
    if (!(start <= now32 && now32 < end)) continue;
    ClockTime from = ToClock(start), to = ToClock(end);
    FormatWide(record.timeLine, 64, L"%d:%02d %ls - %d:%02d %ls  %.31hs", from.hour12, from.minute, from.half,
               to.hour12, to.minute, to.half, e->rating);
    CopyText(record.title, e->title);
    // The loop runs on after a match, so a later overlapping event wins and must not keep the
    // earlier one's description.
    record.description[0] = L'\0';
    // Source 3 with event 5 gives 0x00030016; the low bits 2 mark an event's text.
    uint32_t etmId = uint32_t(e->sourceId) << 16 | uint32_t(e->eventId) << 2 | 2;
    SortedList<EttRecord>::Walk texts(channel->texts);
    while (EttRecord* text = texts.TakeNext()) {
      if (text->link.key == int64_t(etmId)) {
        CopyText(record.description, text->text, 1023);
        break;
      }
    }
  }
}
