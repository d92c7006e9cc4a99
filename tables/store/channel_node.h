// One channel of the channel list: its stored record, its guide events and extended texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/channel_record.h"
#include "tables/store/ett_record.h"
#include "tables/store/event_record.h"
#include "tables/store/sorted_list.h"

struct ChannelNode {
  SortedListNode link;  // key = the record's channel key
  ChannelRecord record;
  SortedList<EventRecord> events;  // ascending by start
  SortedList<EttRecord> texts;     // ascending by ETM_id
  uint64_t treeItem;               // the scan dialog's tree item; 0 when none; never stored
};

static_assert(offsetof(ChannelNode, link) == 0);
static_assert(offsetof(ChannelNode, record) == 24);

// A node holding a copy of the record, keyed by its channel key, with empty lists; null when
// memory is short. Freed with FreeChannelNode.
ChannelNode* NewChannelNode(const ChannelRecord& record);
// Frees the node with its events and texts. The node must be unlinked.
void FreeChannelNode(ChannelNode* node);
