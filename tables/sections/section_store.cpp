#include "tables/sections/section_store.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "common/bounded_reader.h"
#include "common/modulation.h"
#include "common/psi_section.h"

SortedList<SectionNode> SectionStore;

namespace {

constexpr uint64_t kVersionBits = uint64_t(0x1F) << 8;

// What makes two copies the same table section: the key without its version, the section's
// table_id_extension and, for extended texts (several share a PID and extension), ETM_id.
struct Identity {
  int64_t key;
  uint16_t extension;
  uint32_t etmId;
  auto operator<=>(const Identity&) const = default;
};

Identity IdentityOf(int64_t key, const uint8_t* section, size_t length) {
  const SectionHeader h = SectionHeaderOf(section, length);
  Identity id{int64_t(uint64_t(key) & ~kVersionBits), h.table_id_extension, 0};
  if (h.table_id == kTableIdEtt) {
    BoundedReader r(section, length);
    r.Skip(kLongHeaderSize + 1);  // and protocol_version
    id.etmId = r.U32();
  }
  return id;
}

// Physical channel, PID and table_id of a key: what the readers look a table up by.
uint32_t TableOf(int64_t key) {
  return uint32_t(SectionKeyPhysical(key)) << 24 | uint32_t(SectionKeyPid(key)) << 8 | SectionKeyTableId(key);
}

// The indexes beside the ring: by identity (replacing a copy), by key and insertion order (the
// place in the ring), by arrival (which copies go first when the store is full) and by table
// (the readers' lookups).
struct Indexes {
  std::map<Identity, SectionNode*> byIdentity;
  StoredSectionSet byPlace;
  std::map<uint64_t, SectionNode*> byArrival;
  std::map<uint32_t, StoredSectionSet> byTable;
  size_t bytes = 0;
  uint64_t sequence = 0;
  uint64_t order = 0;
};

Indexes& Index() {
  static Indexes* indexes = new Indexes;  // outlives the store's cleanup at exit
  return *indexes;
}

void Unlink(SectionNode* node) {
  Indexes& ix = Index();
  ix.byIdentity.erase(IdentityOf(node->link.key, node->section, node->length));
  ix.byPlace.erase({node->link.key, node->order});
  ix.byArrival.erase(node->sequence);
  if (const auto table = ix.byTable.find(TableOf(node->link.key)); table != ix.byTable.end()) {
    table->second.erase({node->link.key, node->order});
    if (table->second.empty()) ix.byTable.erase(table);
  }
  ix.bytes -= node->length;
  SectionStore.Remove(node);
  std::free(node);
}

void Link(SectionNode* node, const Identity& id) {
  Indexes& ix = Index();
  node->sequence = ++ix.sequence;
  node->order = ++ix.order;
  const auto place = ix.byPlace.emplace(std::make_pair(node->link.key, node->order), node).first;
  const auto after = std::next(place);
  SectionStore.InsertBefore(node, after == ix.byPlace.end() ? nullptr : after->second);
  ix.byIdentity[id] = node;
  ix.byArrival[node->sequence] = node;
  ix.byTable[TableOf(node->link.key)].emplace(std::make_pair(node->link.key, node->order), node);
  ix.bytes += node->length;
}

// Drops the copies received longest ago until one more of `length` bytes fits.
void MakeRoom(size_t length) {
  Indexes& ix = Index();
  while (!ix.byArrival.empty() && (ix.byArrival.size() >= kMaxStoredSections || ix.bytes + length > kMaxStoredBytes))
    Unlink(ix.byArrival.begin()->second);
}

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

const StoredSectionSet& StoredSections(uint8_t physicalChannel, uint16_t pid, uint8_t tableId) {
  static const StoredSectionSet none;
  const Indexes& ix = Index();
  const auto table = ix.byTable.find(uint32_t(physicalChannel) << 24 | uint32_t(pid) << 8 | tableId);
  return table == ix.byTable.end() ? none : table->second;
}

bool StoreSection(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                  uint32_t physicalChannel, uint32_t pid) {
  // Only whole sections: a shorter delivery would leave the copy's tail undefined.
  if (!SectionLengthIn(section, length, 0, 0x0FFF)) return false;

  Indexes& ix = Index();
  const int64_t key = SectionKey(section, length, modulation, channelMap, physicalChannel, pid);
  const Identity id = IdentityOf(key, section, length);
  if (const auto kept = ix.byIdentity.find(id); kept != ix.byIdentity.end()) {
    SectionNode* old = kept->second;
    if (old->link.key == key && old->length == length && std::memcmp(old->section, section, length) == 0) {
      // Received again: it is as new as the last copy of any other table.
      ix.byArrival.erase(old->sequence);
      old->sequence = ++ix.sequence;
      ix.byArrival[old->sequence] = old;
      return false;
    }
    Unlink(old);
  }

  MakeRoom(length);
  auto* node = static_cast<SectionNode*>(std::malloc(offsetof(SectionNode, section) + length));
  if (!node) return false;
  node->link.key = key;
  node->length = length;
  std::memcpy(node->section, section, length);
  Link(node, id);
  return true;
}

void ClearSectionStore() {
  Indexes& ix = Index();
  ix.byIdentity.clear();
  ix.byPlace.clear();
  ix.byArrival.clear();
  ix.byTable.clear();
  ix.bytes = 0;
  FreeCircularList(SectionStore);
}
