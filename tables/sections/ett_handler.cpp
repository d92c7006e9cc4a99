#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/text/multiple_string.h"

void ParseEtt(const EttSection& ett, const MultiplexId& multiplex) {
  // A cut or missing message, or one in a compression or mode that is not read, must not replace
  // a good text with an empty or garbled one.
  MultipleStringStructure message;
  if (!DecodeMultipleStringStructure(ett.extended_text_message, message) || !IsReadableFirstString(message)) return;
  char16_t text[2048];
  const size_t units = DecodeMultipleString(text, 2048, message);
  const uint16_t sourceId = uint16_t(ett.ETM_id >> 16);

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (!multiplex.Holds(channel->record) || channel->record.sourceId != sourceId) continue;
    if (EttRecord* record = NewEttRecord(ett.ETM_id, ett.header.version_number, text, units))
      ReplaceEttRecord(channel->texts, record);
  }
}
