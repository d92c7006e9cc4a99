#include "tables/sections/section_store.h"

#include <cstdlib>
#include <cstring>

#include "common/modulation.h"

SortedList<SectionNode> SectionStore;

namespace {

bool HasSectionSyntax(const uint8_t* section) { return (section[1] & 0x80) != 0; }

// The program (or source, or stream) a long-form section belongs to; 0 for short forms.
uint16_t TableIdExtension(const uint8_t* section, size_t length) {
  return HasSectionSyntax(section) && length >= 5 ? uint16_t(section[3] << 8 | section[4]) : 0;
}

uint64_t g_sequence = 0;

struct StoreCleanup {
  ~StoreCleanup() { ClearSectionStore(); }
} g_cleanup;

}  // namespace

int64_t SectionKey(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                   uint32_t physicalChannel, uint32_t pid) {
  uint64_t key = uint64_t(ModulationToByte(modulation)) << 56 | uint64_t(channelMap & 0xFF) << 48 |
                 uint64_t(physicalChannel & 0xFF) << 40 | uint64_t(pid & 0xFFFF) << 24;
  if (length == 0) return int64_t(key);
  key |= uint64_t(section[0]) << 16;
  if (length >= 8 && HasSectionSyntax(section))
    key |= uint64_t((section[5] >> 1) & 0x1F) << 8 | section[6];
  else
    key |= 0x0101;
  return int64_t(key);
}

bool StoreSection(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                  uint32_t physicalChannel, uint32_t pid) {
  // Only whole sections: a shorter delivery would leave the copy's tail undefined.
  if (!section || length < 3) return false;
  size_t sectionLength = size_t(section[1] & 0x0F) << 8 | section[2];
  if (length != sectionLength + 3) return false;

  int64_t key = SectionKey(section, length, modulation, channelMap, physicalChannel, pid);
  uint16_t extension = TableIdExtension(section, length);
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (node->link.key > key) break;
    if (node->link.key == key && TableIdExtension(node->section, node->length) == extension) return false;
  }

  auto* node = static_cast<SectionNode*>(std::malloc(offsetof(SectionNode, section) + length));
  if (!node) return false;
  node->link.key = key;
  node->length = length;
  node->sequence = ++g_sequence;
  std::memcpy(node->section, section, length);
  SectionStore.Insert(node);
  return true;
}

void ClearSectionStore() { FreeCircularList(SectionStore); }
