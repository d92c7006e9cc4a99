// SectionStore: the newest copy of every distinct table section accepted since the last channel
// scan began, from any tuner and channel, in key order. The scan dialogs and the virtual channel
// table handler read it, and "PSIP.txt" is written from it. It has no lock: every reader and
// writer runs on the UI thread. Read it through walks, or one table's copies through
// StoredSections; change it only through StoreSection and ClearSectionStore, which keep its
// indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "tables/store/sorted_list.h"

struct SectionNode {
  SortedListNode link;  // key: see SectionKey
  size_t length;        // section_length + 3
  uint64_t sequence;    // order of arrival: the copy received last has the highest
  uint64_t order;       // order of insertion: equal keys stay in it
  uint8_t section[1];   // really `length` bytes, table_id to the end of CRC_32
};

extern SortedList<SectionNode> SectionStore;

// At most this many sections and bytes of sections are kept; past either, the sections received
// longest ago go first.
constexpr size_t kMaxStoredSections = 32768;
constexpr size_t kMaxStoredBytes = size_t(64) << 20;

// Key bits: 56-63 modulation (its byte form, common/modulation.h), 48-55 channel map, 40-47 physical channel, 24-39
// PID, 16-23 table_id, 8-15 version_number and 0-7 section_number for sections with section syntax (0x01 and 0x01
// without it). Keys compare signed, so modulation bytes from 0x80 sort first.
int64_t SectionKey(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                   uint32_t physicalChannel, uint32_t pid);

// The byte form: ModulationFromByte gives the mask value.
inline uint8_t SectionKeyModulation(int64_t key) { return uint8_t(uint64_t(key) >> 56); }
inline uint8_t SectionKeyChannelMap(int64_t key) { return uint8_t(uint64_t(key) >> 48); }
inline uint8_t SectionKeyPhysical(int64_t key) { return uint8_t(uint64_t(key) >> 40); }
inline uint16_t SectionKeyPid(int64_t key) { return uint16_t(uint64_t(key) >> 24); }
inline uint8_t SectionKeyTableId(int64_t key) { return uint8_t(uint64_t(key) >> 16); }

// Whether a stored section came on this physical channel and PID with this table_id, whatever
// the channel map and modulation it was stamped with (how every reader matches sections).
inline bool IsStoredSection(const SectionNode& node, uint8_t physicalChannel, uint16_t pid, uint8_t tableId) {
  const int64_t key = node.link.key;
  return SectionKeyPhysical(key) == physicalChannel && SectionKeyPid(key) == pid && SectionKeyTableId(key) == tableId;
}

// The copies stored of one table: those that came on a physical channel and PID with a table_id,
// whatever channel map and modulation they were stamped with, in the store's order (by key, then
// by insertion). A reader that wants one table goes through these instead of walking the whole
// store, so that its cost does not grow with the sections of other tables. Valid until the store
// next changes.
using StoredSectionSet = std::map<std::pair<int64_t, uint64_t>, SectionNode*>;
const StoredSectionSet& StoredSections(uint8_t physicalChannel, uint16_t pid, uint8_t tableId);

// Keeps a copy of a whole section (its delivered length must be section_length + 3). A table
// section is one (stamps, PID, table_id, table_id_extension, section_number and, for extended
// text tables, ETM_id): a new version or new contents replace the copy kept of it, and the same
// bytes again only count as received anew. Sections of other programs, sources or texts on one
// PID are kept side by side. Returns whether it stored a copy.
bool StoreSection(const uint8_t* section, size_t length, uint32_t modulation, uint32_t channelMap,
                  uint32_t physicalChannel, uint32_t pid);

// Empties the store (at the start of a scan, and at exit).
void ClearSectionStore();
