// One extended text of a channel or event, keyed by ETM_id; variable size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/sorted_list.h"

struct EttRecord {
  SortedListNode link;  // key = ETM_id as an unsigned 32-bit value
  uint8_t version;      // version_number of the extended text table section
  char16_t text[1];     // really n units: the decoded text and its NUL
};

static_assert(offsetof(EttRecord, text) <= 32);

// A record of 32 + 2 * units bytes holding `units` units of text (the last one is forced to
// NUL), or null when memory is short or units is 0. Freed with free().
EttRecord* NewEttRecord(uint32_t etmId, uint8_t version, const char16_t* text, size_t units);

// Links a new text into a channel's texts, first removing and freeing the one with the same
// ETM_id: a channel holds at most one text per ETM_id.
void ReplaceEttRecord(SortedList<EttRecord>& texts, EttRecord* record);
