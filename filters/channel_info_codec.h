// The channel info text stream's item format. A sample is a run of items, each a 16-bit
// big-endian header (tag in the high 6 bits, length in the low 10 bits) followed by its data;
// tag 0 ends the sample. Text items count UTF-16 units, written high byte first.
//
// The codec works on any record with the now-playing record's fields and widths: the Windows
// filters use NowPlayingRecord (wchar_t), the host build ChannelInfoRecord (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_reader.h"

// The largest sample the encoder writes (every text at its limit).
constexpr size_t kChannelInfoMaxBytes = 2540;

enum ChannelInfoTag : unsigned {
  kChannelInfoEnd = 0,
  kChannelInfoNumbersOld = 1,  // one 32-bit word: major 14 bits, minor 10 bits, physical 8 bits
  kChannelInfoName = 2,
  kChannelInfoTitle = 3,
  kChannelInfoSignal = 4,  // declares 4, carries 1 byte
  kChannelInfoTimeLine = 5,
  kChannelInfoExtra = 6,
  kChannelInfoDescription = 7,
  kChannelInfoNumbers = 8,  // physical (1 byte), major, minor (16 bits each)
};

// Units each text keeps at most (its field holds one more for the NUL).
constexpr size_t kChannelNameUnits = 15, kTitleUnits = 127, kTimeLineUnits = 63, kExtraTextUnits = 31,
                 kDescriptionUnits = 1023;

// The now-playing record's layout with portable text units.
struct ChannelInfoRecord {
  int32_t physicalChannel;
  int32_t major;
  int32_t minor;
  char16_t channelName[16];
  char16_t title[128];
  char16_t timeLine[64];
  char16_t extraText[32];
  char16_t description[1024];
  uint8_t signalQuality;
};

namespace channel_info_detail {

inline uint8_t* PutHeader(uint8_t* out, unsigned tag, unsigned length) {
  out[0] = uint8_t(tag << 2 | (length >> 8 & 3));
  out[1] = uint8_t(length);
  return out + 2;
}

// The field's units up to its NUL, at most `limit` (and never past the field).
template <typename Unit, size_t N>
uint8_t* PutText(uint8_t* out, unsigned tag, const Unit (&field)[N], size_t limit) {
  static_assert(sizeof(Unit) == 2, "text units are UTF-16");
  size_t n = 0;
  while (n < limit && n < N && field[n] != 0) ++n;
  out = PutHeader(out, tag, unsigned(n));
  for (size_t i = 0; i < n; ++i) {
    uint16_t unit = uint16_t(field[i]);
    *out++ = uint8_t(unit >> 8);
    *out++ = uint8_t(unit);
  }
  return out;
}

// Copies min(count, limit) units of a text item into the field and ends it with a NUL.
template <typename Unit, size_t N>
void GetText(Unit (&field)[N], const uint8_t* units, size_t count) {
  size_t n = count < N - 1 ? count : N - 1;
  for (size_t i = 0; i < n; ++i) field[i] = Unit(uint16_t(units[2 * i] << 8 | units[2 * i + 1]));
  field[n] = 0;
}

}  // namespace channel_info_detail

// Serialises the record: title, name, extra text, time line, description, numbers, signal
// quality, end. `out` must hold kChannelInfoMaxBytes; returns the bytes written.
template <typename Record>
size_t EncodeChannelInfo(const Record& record, uint8_t* out) {
  using namespace channel_info_detail;
  uint8_t* p = out;
  p = PutText(p, kChannelInfoTitle, record.title, kTitleUnits);
  p = PutText(p, kChannelInfoName, record.channelName, kChannelNameUnits);
  p = PutText(p, kChannelInfoExtra, record.extraText, kExtraTextUnits);
  p = PutText(p, kChannelInfoTimeLine, record.timeLine, kTimeLineUnits);
  p = PutText(p, kChannelInfoDescription, record.description, kDescriptionUnits);
  p = PutHeader(p, kChannelInfoNumbers, 5);
  *p++ = uint8_t(record.physicalChannel);
  *p++ = uint8_t(record.major >> 8);
  *p++ = uint8_t(record.major);
  *p++ = uint8_t(record.minor >> 8);
  *p++ = uint8_t(record.minor);
  p = PutHeader(p, kChannelInfoSignal, 4);
  *p++ = record.signalQuality;
  p = PutHeader(p, kChannelInfoEnd, 0);
  return size_t(p - out);
}

// Reads the items of a sample into the record: only fields whose items are present change.
// Every read stays inside the `length` bytes given; an end item, a truncated item or the end
// of the bytes ends the decode.
template <typename Record>
void DecodeChannelInfo(Record& record, const uint8_t* sample, size_t length) {
  using namespace channel_info_detail;
  BoundedReader reader(sample, length);
  while (!reader.AtEnd()) {
    uint16_t header = reader.U16();
    if (reader.Overrun()) return;
    unsigned tag = header >> 10, count = header & 0x3FF;
    switch (tag) {
      case kChannelInfoEnd:
        return;
      case kChannelInfoNumbersOld: {
        uint32_t word = reader.U32();
        if (reader.Overrun()) return;
        record.major = int32_t(word >> 18);
        record.minor = int32_t(word >> 8 & 0x3FF);
        record.physicalChannel = int32_t(word & 0xFF);
        break;
      }
      case kChannelInfoNumbers: {
        uint8_t physical = reader.U8();
        uint16_t major = reader.U16(), minor = reader.U16();
        if (reader.Overrun()) return;
        record.physicalChannel = physical;
        record.major = major;
        record.minor = minor;
        break;
      }
      case kChannelInfoSignal: {
        uint8_t quality = reader.U8();
        if (reader.Overrun()) return;
        record.signalQuality = quality;
        break;
      }
      case kChannelInfoName:
      case kChannelInfoTitle:
      case kChannelInfoTimeLine:
      case kChannelInfoExtra:
      case kChannelInfoDescription: {
        const uint8_t* units = reader.Take(size_t(count) * 2);
        if (!units) return;
        if (tag == kChannelInfoName) GetText(record.channelName, units, count);
        if (tag == kChannelInfoTitle) GetText(record.title, units, count);
        if (tag == kChannelInfoTimeLine) GetText(record.timeLine, units, count);
        if (tag == kChannelInfoExtra) GetText(record.extraText, units, count);
        if (tag == kChannelInfoDescription) GetText(record.description, units, count);
        break;
      }
      default:  // reserved tags carry `count` bytes
        reader.Skip(count);
        if (reader.Overrun()) return;
        break;
    }
  }
}
