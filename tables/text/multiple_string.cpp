#include "tables/text/multiple_string.h"

#include <cstring>

#include "common/bounded_reader.h"
#include "tables/text/atsc_huffman_tables.h"
#include "tables/text/huffman_decoder.h"
#include "tables/text/uncompressed_segment.h"

namespace {

template <typename Unit, typename SegmentDecoder>
size_t DecodeFirstString(Unit* dest, size_t capacity, const uint8_t* source, size_t sourceSize,
                         SegmentDecoder decodeSegment) {
  if (!dest || capacity == 0) return 0;
  size_t room = capacity - 1;
  size_t written = 0;
  BoundedReader in(source, sourceSize);
  uint8_t numberStrings = in.U8();
  if (numberStrings != 0) {
    in.Skip(3);  // ISO_639_language_code: the first string is taken in any language
    uint8_t numberSegments = in.U8();
    for (unsigned i = 0; i < numberSegments && !in.Overrun() && written < room; ++i) {
      uint8_t compressionType = in.U8();
      uint8_t mode = in.U8();
      uint8_t numberBytes = in.U8();
      const uint8_t* bytes = in.Take(numberBytes);
      if (!bytes) break;  // a segment cut short by the end of the structure is not decoded
      if (numberBytes == 0) continue;
      written += decodeSegment(dest + written, room - written, bytes, numberBytes, compressionType, mode);
    }
  }
  dest[written] = 0;
  return written + 1;
}

}  // namespace

size_t DecodeMultipleString(char16_t* dest, size_t capacity, const uint8_t* source, size_t sourceSize) {
  return DecodeFirstString(dest, capacity, source, sourceSize,
                           [](char16_t* out, size_t room, const uint8_t* bytes, size_t count, uint8_t compressionType,
                              uint8_t mode) -> size_t {
                             if (compressionType == 0x00)
                               return DecodeUncompressedSegment(out, room, bytes, count, mode);
                             HuffmanTable table = GetAtscHuffmanTable(compressionType);
                             if (!table.data) return 0;  // unknown compression: skipped
                             HuffmanState state(table);  // the mode byte is not looked at
                             return DecodeHuffmanWide(state, out, room, bytes, count);
                           });
}

size_t DecodeMultipleStringAnsi(char* dest, size_t capacity, const uint8_t* source, size_t sourceSize) {
  return DecodeFirstString(
      dest, capacity, source, sourceSize,
      [](char* out, size_t room, const uint8_t* bytes, size_t count, uint8_t compressionType, uint8_t mode) -> size_t {
        if (compressionType == 0x00) {
          if (mode != 0x00) return 0;
          size_t n = count < room ? count : room;
          std::memcpy(out, bytes, n);
          return n;
        }
        HuffmanTable table = GetAtscHuffmanTable(compressionType);
        if (!table.data) return 0;
        HuffmanState state(table);
        return DecodeHuffmanAnsi(state, out, room, bytes, count);
      });
}
