/*
 * Turns a decoded ATSC event section into guide events. The title and rating of an event are
 * decoded once into local buffers, then copied into a new record for each channel of the multiplex
 * that has the section's source_id and no event at that start. The channel list lock is taken per
 * event, after the text work, and held while the list is walked and changed.
 */
#include "tables/sections/parse_descriptors.h"
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/text/multiple_string.h"

namespace {

constexpr char16_t kNoTitle[] = u"(No Title)";

// The event's title: the first string of title_text, or "(No Title)" when there is none, it does
// not decode, it is in a compression or mode that is not read, or it comes out empty.
void ReadTitle(const AtscEitEvent& event, char16_t (&title)[128]) {
  MultipleStringStructure text;
  // A result of 1 or less counts as empty, so the fallback then overwrites whatever was decoded.
  if (!event.title_text.empty() && DecodeMultipleStringStructure(event.title_text, text) &&
      IsReadableFirstString(text) && DecodeMultipleString(title, 128, text) > 1)
    return;
  for (size_t k = 0; k < sizeof kNoTitle / sizeof kNoTitle[0]; ++k) title[k] = kNoTitle[k];
}

}  // namespace

void ParseAtscEit(const AtscEitSection& eit, const MultiplexId& multiplex, uint16_t pid) {
  for (const AtscEitEvent& event : eit.events) {
    const uint32_t start = RoundStartToMinute(event.start_time);
    char16_t title[128] = {};
    ReadTitle(event, title);
    char rating[32];
    ParseDescriptors(event.descriptors.data(), int(event.descriptors.size()), rating, sizeof rating);

    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      if (!multiplex.Holds(channel->record) || channel->record.sourceId != eit.source_id) continue;
      // The start is already rounded, so of two events that round to the same minute the one
      // stored first stays.
      if (HasEventAt(channel->events, start)) continue;
      EventRecord* e = NewEventRecord();
      // Without a record only this channel misses the event; the others are still tried.
      if (!e) continue;
      e->link.key = start;
      e->start = start;
      e->duration = event.length_in_seconds;
      e->sourceId = eit.source_id;
      e->eventId = event.event_id;
      e->version = eit.header.version_number;
      e->tableId = kTableIdAtscEit;
      e->eitPid = pid;
      static_assert(sizeof e->title == sizeof title && sizeof e->rating == sizeof rating);
      for (size_t k = 0; k < 128; ++k) e->title[k] = title[k];
      for (size_t k = 0; k < sizeof rating; ++k) e->rating[k] = rating[k];
      channel->events.Insert(e);
    }
  }
}
