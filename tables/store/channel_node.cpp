/*
 * Builds channel nodes on the C heap and frees them together with the lists they own.
 */
#include "tables/store/channel_node.h"

#include <cstdlib>
#include <cstring>

ChannelNode* NewChannelNode(const ChannelRecord& record) {
  // The zeroed block is what makes both lists empty and treeItem 0.
  auto* node = static_cast<ChannelNode*>(std::calloc(1, sizeof(ChannelNode)));
  if (!node) return nullptr;
  std::memcpy(&node->record, &record, sizeof(ChannelRecord));
  node->link.key = record.tune.key.SortKey();
  return node;
}

void FreeChannelNode(ChannelNode* node) {
  if (!node) return;
  FreeCircularList(node->events);
  FreeCircularList(node->texts);
  std::free(node);
}
