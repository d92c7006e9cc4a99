#include "tables/sections/dvb_eit.h"

#include <cstdlib>
#include <cstring>

#include "common/bounded_reader.h"
#include "common/gps_time.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/sections/dvb_time.h"
#include "tables/text/parse_descriptors.h"

namespace {

constexpr size_t kHeaderSize = 14;
constexpr size_t kCrcSize = 4;
constexpr size_t kEventFixedSize = 12;
constexpr uint8_t kShortEventTag = 0x4D;

size_t DescriptorsLoopLength(const uint8_t* event) { return size_t(event[10] & 0x0F) << 8 | event[11]; }

bool IsActualTransportStreamEit(uint8_t tableId) { return tableId == 0x4E || (tableId >= 0x50 && tableId <= 0x5F); }

}  // namespace

bool ValidateDvbEit(const uint8_t* section, size_t length) {
  if (!section || length < 3) return false;
  size_t sectionLength = size_t(section[1] & 0x0F) << 8 | section[2];
  // The header and CRC alone take 15 bytes of section_length; less would leave a negative
  // event area.
  if (length != sectionLength + 3 || sectionLength < 15 || sectionLength > 4093) return false;
  if (!(section[5] & 0x01)) return false;
  size_t at = kHeaderSize;
  const size_t end = length - kCrcSize;
  while (at < end) {
    if (end - at < kEventFixedSize) return false;
    size_t loop = DescriptorsLoopLength(section + at);
    if (loop > end - at - kEventFixedSize) return false;
    at += kEventFixedSize + loop;
  }
  return at == end;
}

void ReadDvbEvent(const uint8_t* event, size_t size, DvbTextDecoder decodeText, EventRecord& out) {
  out.start = RoundStartToMinute(DvbTimeToSeconds(event)) - kGpsUnixOffset;
  out.duration = BcdTimeToSeconds(uint32_t(event[7]) << 16 | uint32_t(event[8]) << 8 | event[9]);
  out.eventId = uint16_t(event[0] << 8 | event[1]);
  out.sourceId = 0;
  out.title[0] = 0;

  size_t loopLength = DescriptorsLoopLength(event);
  if (loopLength > size - kEventFixedSize) loopLength = size - kEventFixedSize;
  const uint8_t* loop = event + kEventFixedSize;

  // The last short_event_descriptor names the event. Its name is bounded by the descriptor,
  // which is bounded by the loop.
  const uint8_t* name = nullptr;
  size_t nameLength = 0;
  BoundedReader descriptors(loop, loopLength);
  while (descriptors.Remaining() >= 2) {
    uint8_t tag = descriptors.U8();
    size_t length = descriptors.U8();
    if (length > descriptors.Remaining()) length = descriptors.Remaining();
    BoundedReader body(descriptors.Take(length), length);
    if (tag != kShortEventTag) continue;
    body.Skip(3);  // ISO_639_language_code
    size_t declared = body.U8();
    if (body.Overrun()) continue;  // too short to name anything
    nameLength = declared < body.Remaining() ? declared : body.Remaining();
    name = body.Current();
  }
  if (name && decodeText) decodeText(out.title, 128, name, nameLength);
  out.title[127] = 0;

  ParseDescriptors(loop, int(loopLength), out.rating, sizeof out.rating);
}

void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid,
                 DvbTextDecoder decodeText) {
  if (!ValidateDvbEit(section, length) || !IsActualTransportStreamEit(section[0])) return;
  const int16_t serviceId = int16_t(section[3] << 8 | section[4]);
  const uint8_t version = (section[5] >> 1) & 0x1F;

  EventRecord event;
  const size_t end = length - kCrcSize;
  for (size_t at = kHeaderSize; at < end;) {
    size_t size = kEventFixedSize + DescriptorsLoopLength(section + at);
    std::memset(&event, 0, sizeof event);
    ReadDvbEvent(section + at, size, decodeText, event);
    event.link.key = int64_t(event.start);
    event.version = version;
    event.eitPid = pid;
    event.reserved = -1;
    at += size;

    ChannelListGuard guard;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      if (channel->record.tune.key.Physical() != physicalChannel || channel->record.programNumber != serviceId)
        continue;
      if (HasEventAt(channel->events, event.link.key)) continue;
      EventRecord* record = NewEventRecord();
      if (!record) continue;  // out of memory: this channel goes without the event
      std::memcpy(record, &event, sizeof event);
      channel->events.Insert(record);
    }
  }
}
