// The 64-bit identity and sort key of a channel: byte 0 physical channel, bits 8-23 minor or
// program number, bits 24-31 zero, bits 32-63 major, one-part or program number. Sorting it as
// one signed number orders channels by major, minor, then physical channel.
#pragma once

#include <cstdint>

struct ChannelKey {
  uint64_t value;

  constexpr uint8_t Physical() const { return uint8_t(value); }
  constexpr uint16_t Minor() const { return uint16_t(value >> 8); }
  constexpr uint32_t Major() const { return uint32_t(value >> 32); }
  constexpr int64_t SortKey() const { return int64_t(value); }

  static constexpr ChannelKey Make(uint32_t major, uint16_t minor, uint8_t physical) {
    return ChannelKey{uint64_t(major) << 32 | uint64_t(minor) << 8 | physical};
  }

  // A virtual channel table entry (10-bit major and minor numbers). Majors 0x3F0 to 0x3FF mark a
  // one-part number: its 14 bits go in the major field and the minor field is 0.
  static constexpr ChannelKey FromVct(uint32_t major, uint32_t minor, uint8_t physical) {
    major &= 0x3FF;
    minor &= 0x3FF;
    if (major >= 0x3F0) return Make((major & 0x00F) << 10 | minor, 0, physical);
    return Make(major, uint16_t(minor), physical);
  }

  // A channel made from the PAT during a scan, starting from the current request's key. A
  // service named by the SDT is keyed by its program number alone; an unnamed one shows as
  // "physical.program".
  static constexpr ChannelKey FromPat(ChannelKey current, uint8_t physical, uint16_t programNumber,
                                      bool namedByService) {
    uint64_t v = current.value & ~uint64_t(0x0000FFFF00FFFFFF);
    uint16_t majorLow = namedByService ? programNumber : physical;
    uint16_t minor = namedByService ? 0 : programNumber;
    return ChannelKey{v | uint64_t(majorLow) << 32 | uint64_t(minor) << 8 | physical};
  }

  friend constexpr bool operator==(ChannelKey a, ChannelKey b) { return a.value == b.value; }
};

static_assert(sizeof(ChannelKey) == 8);
