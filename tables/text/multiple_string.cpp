/*
 * Turns the first string of a multiple string structure into NUL-terminated text. The overloads
 * taking raw bytes parse them through Structure and then join those taking a parsed structure.
 * DecodeFirstString appends the segments one after another for either character width, and the
 * segment decoder passed to it picks plain or Huffman decoding by compression type.
 */
#include "tables/text/multiple_string.h"

#include <cstring>

#include "tables/text/atsc_huffman_tables.h"
#include "tables/text/huffman_decoder.h"
#include "tables/text/uncompressed_segment.h"

namespace {

template <typename Unit, typename SegmentDecoder>
size_t DecodeFirstString(Unit* dest, size_t capacity, const MultipleStringStructure& text,
                         SegmentDecoder decodeSegment) {
  if (!dest || capacity == 0) return 0;
  // One unit is held back for the NUL: capacity 10 leaves room 9, so dest[written] is at most
  // dest[9]. Capacity 1 leaves no room, and the result is a lone NUL and a return of 1.
  const size_t room = capacity - 1;
  size_t written = 0;
  for (const MultipleStringSegment& segment : text.segments) {
    if (written >= room) break;
    if (segment.compressed_string.empty()) continue;
    written += decodeSegment(dest + written, room - written, segment);
  }
  dest[written] = 0;
  return written + 1;
}

size_t DecodeWideSegment(char16_t* out, size_t room, const MultipleStringSegment& segment) {
  const uint8_t* bytes = segment.compressed_string.data();
  const size_t count = segment.compressed_string.size();
  if (segment.compression_type == 0x00) return DecodeUncompressedSegment(out, room, bytes, count, segment.mode);
  HuffmanTable table = GetAtscHuffmanTable(segment.compression_type);
  if (!table.data) return 0;  // unknown compression: skipped
  // A fresh state starts from prior 0 and written 0, which fits the out pointer already moved past
  // earlier segments.
  HuffmanState state(table);  // the mode byte is not looked at
  return DecodeHuffmanWide(state, out, room, bytes, count);
}

size_t DecodeAnsiSegment(char* out, size_t room, const MultipleStringSegment& segment) {
  const uint8_t* bytes = segment.compressed_string.data();
  const size_t count = segment.compressed_string.size();
  if (segment.compression_type == 0x00) {
    // Only page 0 bytes fit 8-bit text; a segment in another mode adds nothing and the next one
    // follows directly.
    if (segment.mode != 0x00) return 0;
    const size_t n = count < room ? count : room;
    std::memcpy(out, bytes, n);
    return n;
  }
  HuffmanTable table = GetAtscHuffmanTable(segment.compression_type);
  if (!table.data) return 0;
  HuffmanState state(table);
  return DecodeHuffmanAnsi(state, out, room, bytes, count);
}

// The segments returned are spans into source, so source must outlive the structure.
MultipleStringStructure Structure(const uint8_t* source, size_t sourceSize) {
  MultipleStringStructure text;
  // A null source becomes an empty span. The result is ignored on purpose of keeping the whole
  // segments found before a fault.
  DecodeMultipleStringStructure(std::span<const uint8_t>(source, source ? sourceSize : 0), text);
  return text;
}

}  // namespace

bool IsReadableFirstString(const MultipleStringStructure& text) {
  for (const MultipleStringSegment& segment : text.segments) {
    const bool readable = segment.compression_type == 0x00
                              ? IsReadableMode(segment.mode)
                              : GetAtscHuffmanTable(segment.compression_type).data != nullptr;
    if (!readable) return false;
  }
  return true;
}

size_t DecodeMultipleString(char16_t* dest, size_t capacity, const MultipleStringStructure& text) {
  return DecodeFirstString(dest, capacity, text, DecodeWideSegment);
}

size_t DecodeMultipleString(char16_t* dest, size_t capacity, const uint8_t* source, size_t sourceSize) {
  return DecodeMultipleString(dest, capacity, Structure(source, sourceSize));
}

size_t DecodeMultipleStringAnsi(char* dest, size_t capacity, const MultipleStringStructure& text) {
  return DecodeFirstString(dest, capacity, text, DecodeAnsiSegment);
}

size_t DecodeMultipleStringAnsi(char* dest, size_t capacity, const uint8_t* source, size_t sourceSize) {
  return DecodeMultipleStringAnsi(dest, capacity, Structure(source, sourceSize));
}
