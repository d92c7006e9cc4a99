// The multiple_string_structure of A/65 6.10, decoded in one pass. Only the first string's
// segments are kept (the system shows the first string, whatever its language); the other
// strings are walked so that a structure whose counts run past its bytes is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"

struct MultipleStringSegment {
  uint8_t compression_type;  // 0x00 none, 0x01 and 0x02 the Huffman tables of Annex C
  uint8_t mode;
  std::span<const uint8_t> compressed_string;  // number_bytes bytes
};

struct MultipleStringStructure {
  uint8_t number_strings = 0;
  uint32_t ISO_639_language_code = 0;              // of the first string
  EntryList<MultipleStringSegment, 255> segments;  // of the first string
};

// Decodes the structure held in `bytes`. False when a count or a segment runs past the bytes, or
// when there are no bytes at all (not even number_strings); the segments of the first string that
// are whole are kept even then. Bytes after the last string are not looked at.
bool DecodeMultipleStringStructure(std::span<const uint8_t> bytes, MultipleStringStructure& out);
