/*
 * Picks the decode table for a compression type and pairs it with its length in bytes.
 */
#include "tables/text/atsc_huffman_tables.h"

#include "atsc_huffman_tables.inc"

HuffmanTable GetAtscHuffmanTable(uint8_t compressionType) {
  switch (compressionType) {
    case 0x01:
      return {kAtscHuffmanTitle, sizeof kAtscHuffmanTitle};
    case 0x02:
      return {kAtscHuffmanDescription, sizeof kAtscHuffmanDescription};
    default:
      return {nullptr, 0};
  }
}
