// Decoding of one Huffman-coded segment of an ATSC multiple string (A/65 Annex C): each
// character's code is read from the decode tree chosen by the character before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/text/atsc_huffman_tables.h"

// The decoder state of one segment; make a fresh one for every segment.
struct HuffmanState {
  enum class Phase { NeedTree, Walking, Literal };

  explicit HuffmanState(HuffmanTable t) : table(t) {}

  HuffmanTable table;
  uint8_t prior = 0;  // the last character written; its low 7 bits choose the tree
  Phase phase = Phase::NeedTree;
  size_t tree = 0;    // byte offset of the current tree in the table
  unsigned node = 0;  // current node index in that tree
  size_t bitPosition = 0;
  size_t written = 0;
};

// Decode up to `capacity` characters (no terminator) from `numberBytes` coded bytes; each
// character is written as the unit of the same value. Returns the characters written. Stops at
// the end-of-string code, at the end of the bits (a partial code or literal writes nothing) and
// when `capacity` characters are written.
size_t DecodeHuffmanWide(HuffmanState& state, char16_t* dest, size_t capacity, const uint8_t* bytes,
                         size_t numberBytes);
size_t DecodeHuffmanAnsi(HuffmanState& state, char* dest, size_t capacity, const uint8_t* bytes, size_t numberBytes);
