/*
 * Walks coded bits through per-character decode trees, with one template serving the UTF-16 and
 * the 8-bit entry points. HuffmanState carries phase, tree, node, bit position and output count
 * between calls, so a call that stopped on a full buffer can go on later, given the same bytes and
 * destination from their start.
 */
#include "tables/text/huffman_decoder.h"

#include "common/bounded_reader.h"

namespace {

constexpr uint8_t kEndOfString = 0x00;
constexpr uint8_t kEscape = 0x1B;

template <typename Unit>
size_t Decode(HuffmanState& s, Unit* dest, size_t capacity, const uint8_t* bytes, size_t numberBytes) {
  BoundedReader bits(bytes, numberBytes);
  bits.SkipBits(s.bitPosition);
  while (s.written < capacity && s.table.data) {
    if (s.phase == HuffmanState::Phase::NeedTree) {
      // The table begins with big-endian 2-byte tree offsets: a prior of 0x41 reads bytes 130 and
      // 131.
      size_t entry = size_t(s.prior & 0x7F) * 2;
      s.tree = size_t(s.table.data[entry]) << 8 | s.table.data[entry + 1];
      s.node = 0;
      s.phase = HuffmanState::Phase::Walking;
    }
    if (s.phase == HuffmanState::Phase::Literal) {
      if (bits.RemainingBits() < 8) break;
      uint8_t c = uint8_t(bits.Bits(8));
      dest[s.written++] = Unit(c);
      s.prior = c;
      s.phase = HuffmanState::Phase::NeedTree;
      continue;
    }
    if (bits.AtEnd()) break;
    // A node is two bytes, one per bit value: tree 300, node 5 and a 1 bit give 311.
    size_t at = s.tree + size_t(s.node) * 2 + bits.Bits(1);
    if (at >= s.table.size) break;  // a tree that leaves the table: nothing sensible follows
    uint8_t next = s.table.data[at];
    // A clear high bit is the next node's index; a set one marks a leaf with a 7-bit character.
    if (next < 0x80) {
      s.node = next;
      continue;
    }
    uint8_t c = next & 0x7F;
    if (c == kEndOfString) break;
    if (c == kEscape) {
      s.phase = HuffmanState::Phase::Literal;
      continue;
    }
    dest[s.written++] = Unit(c);
    s.prior = c;
    s.phase = HuffmanState::Phase::NeedTree;
  }
  s.bitPosition = bits.BitPosition();
  return s.written;
}

}  // namespace

size_t DecodeHuffmanWide(HuffmanState& state, char16_t* dest, size_t capacity, const uint8_t* bytes,
                         size_t numberBytes) {
  return Decode(state, dest, capacity, bytes, numberBytes);
}

size_t DecodeHuffmanAnsi(HuffmanState& state, char* dest, size_t capacity, const uint8_t* bytes, size_t numberBytes) {
  return Decode(state, dest, capacity, bytes, numberBytes);
}
