#include "tables/sections/section_store.h"

#include <cstdlib>
#include <cstring>

#include "common/modulation.h"
#include "common/psi_section.h"

SortedList<SectionNode> SectionStore;

namespace {

// The program (or source, or stream) a long-form section belongs to; 0 for short forms.
uint16_t ExtensionOf(const uint8_t* section, size_t length) {
  return SectionHeaderOf(section, length).table_id_extension;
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
  const SectionHeader h = SectionHeaderOf(section, length);
  key |= uint64_t(h.table_id) << 16;
  if (length >= kLongHeaderSize && h.section_syntax_indicator)
    key |= uint64_t(h.version_number) << 8 | h.section_number;
  else
    key |= 0x0101;
  return int64_t(key);
}

bool StoreSection(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                  uint32_t physicalChannel, uint32_t pid) {
  // Only whole sections: a shorter delivery would leave the copy's tail undefined.
  if (!SectionLengthIn(section, length, 0, 0x0FFF)) return false;

  int64_t key = SectionKey(section, length, modulation, channelMap, physicalChannel, pid);
  const uint16_t extension = ExtensionOf(section, length);
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (node->link.key > key) break;
    if (node->link.key == key && ExtensionOf(node->section, node->length) == extension) return false;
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
