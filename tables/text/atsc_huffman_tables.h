// The two Huffman decode tables of ATSC multiple strings, compression types 0x01 (program
// titles) and 0x02 (program descriptions). The first 256 bytes are 128 big-endian offsets of the
// decode tree of each prior symbol; a tree is an array of (0-bit, 1-bit) byte pairs, a byte below
// 0x80 the next node, 0x80 or above a leaf holding the character in its low 7 bits.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t kAtscHuffmanTitle[1940];
extern const uint8_t kAtscHuffmanDescription[1782];

struct HuffmanTable {
  const uint8_t* data;
  size_t size;
};

// The table of compression type 0x01 or 0x02; {nullptr, 0} for any other type.
HuffmanTable GetAtscHuffmanTable(uint8_t compressionType);
