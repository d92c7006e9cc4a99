/*
 * Reads one fixed run of eight bytes through BoundedReader in different ways and checks both the
 * values and the state left behind. The reader advances with each read, so the expectations within
 * a test depend on their order. A read that cannot be met gives zero, moves to the end and sets a
 * flag that stays set, which lets a caller read several fields and check once.
 */
#include "common/bounded_reader.h"

#include <gtest/gtest.h>

namespace {

const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(BoundedReader, BigEndianFields) {
  BoundedReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.U8(), 0x12);
  EXPECT_EQ(r.U16(), 0x3456);
  EXPECT_EQ(r.U24(), 0x789ABCu);
  EXPECT_EQ(r.Remaining(), 2u);
  EXPECT_EQ(r.U16(), 0xDEF0);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.Ok());
  BoundedReader r64(kBytes, sizeof kBytes);
  EXPECT_EQ(r64.U64(), 0x123456789ABCDEF0ull);
  BoundedReader le(kBytes, sizeof kBytes);
  EXPECT_EQ(le.U16LE(), 0x3412);
  // Continues after the first two bytes: 56 78 9A BC, lowest byte first, is 0xBC9A7856.
  EXPECT_EQ(le.U32LE(), 0xBC9A7856u);
}

TEST(BoundedReader, BitFieldsAcrossByteBoundaries) {
  // 0x12 0x34 = 0001 0010 0011 0100
  BoundedReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.Bits(3), 0u);
  EXPECT_EQ(r.Bits(5), 0x12u);
  EXPECT_EQ(r.Bits(4), 0x3u);
  // Twelve bits are used up by now, so this field starts in the middle of the second byte and
  // takes the digits 4, 5 and 6.
  EXPECT_EQ(r.Bits(12), 0x456u);
  EXPECT_EQ(r.Bits(32), 0x789ABCDEu);
  EXPECT_EQ(r.Bits(1), 1u);
  // The last byte is 0xF0. Its top bit went to the read before, and the other seven, 111 0000, are
  // 0x70.
  EXPECT_EQ(r.Bits(7), 0x70u);
  EXPECT_TRUE(r.Ok());
  // A 13-bit PID at an odd offset, the way a packet header holds it.
  const uint8_t ts[] = {0x47, 0x41, 0xFF, 0x10};
  BoundedReader p(ts, sizeof ts);
  p.Skip(1);
  p.SkipBits(3);
  // The low five bits of 0x41 are 00001. Followed by the eight bits of 0xFF they make 0x1FF.
  EXPECT_EQ(p.Bits(13), 0x1FFu);
  // A byte read after a partial one reads the next 8 bits, unaligned.
  BoundedReader u(kBytes, sizeof kBytes);
  u.Bits(4);
  EXPECT_EQ(u.U8(), 0x23);
  EXPECT_EQ(u.U16(), 0x4567);
}

// A bit count of 0 or above 32 is treated like a read past the end, even with all eight bytes
// available.
TEST(BoundedReader, ReadsPastTheEndGiveZeroAndAStickyFlag) {
  struct Case {
    const char* name;
    size_t size;
    uint32_t (*read)(BoundedReader&);
  };
  const Case cases[] = {
      {"U8 on empty", 0, [](BoundedReader& r) { return uint32_t(r.U8()); }},
      {"U16 on 1 byte", 1, [](BoundedReader& r) { return uint32_t(r.U16()); }},
      {"U24 on 2 bytes", 2, [](BoundedReader& r) { return r.U24(); }},
      {"U32 on 3 bytes", 3, [](BoundedReader& r) { return r.U32(); }},
      {"Bits 9 on 1 byte", 1, [](BoundedReader& r) { return r.Bits(9); }},
      {"Bits 33", 8, [](BoundedReader& r) { return r.Bits(33); }},
      {"Bits 0", 8, [](BoundedReader& r) { return r.Bits(0); }},
      {"Skip 5 of 4", 4,
       [](BoundedReader& r) {
         r.Skip(5);
         return 0u;
       }},
      {"Take 3 of 2", 2, [](BoundedReader& r) { return r.Take(3) ? 1u : 0u; }},
  };
  for (const Case& c : cases) {
    BoundedReader r(kBytes, c.size);
    EXPECT_EQ(c.read(r), 0u) << c.name;
    EXPECT_TRUE(r.Overrun()) << c.name;
    EXPECT_TRUE(r.AtEnd()) << c.name;
    // One more read after the failure must still give zero and must not clear the flag.
    EXPECT_EQ(r.U8(), 0) << c.name;
    EXPECT_TRUE(r.Overrun()) << c.name;
  }
  // A null pointer makes the given length count as 0, so nothing is read through it.
  BoundedReader null(nullptr, 100);
  EXPECT_EQ(null.Size(), 0u);
  EXPECT_EQ(null.U32(), 0u);
  EXPECT_TRUE(null.Overrun());
}

TEST(BoundedReader, SubRangesAndCopies) {
  BoundedReader r(kBytes, sizeof kBytes);
  r.Skip(1);
  // Taking a sub-range moves the parent past it. The sub-range keeps its own flag, so running over
  // its end leaves the parent usable at the next byte, 0x9A.
  BoundedReader sub = r.Sub(3);
  EXPECT_EQ(sub.U24(), 0x345678u);
  EXPECT_EQ(sub.U8(), 0);
  EXPECT_TRUE(sub.Overrun());
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.U8(), 0x9A);

  // Five bytes are gone, so only three of the ten can be given. The shortened range and its parent
  // are both marked as overrun.
  BoundedReader shortSub = r.Sub(10);
  EXPECT_EQ(shortSub.Size(), 3u);
  EXPECT_TRUE(shortSub.Overrun());
  EXPECT_TRUE(r.Overrun());

  uint8_t out[4] = {1, 1, 1, 1};
  BoundedReader c(kBytes, 2);
  EXPECT_FALSE(c.Read(out, 4));
  // A failed copy clears the whole output, including the two bytes that were available, so no old
  // or partial data remains.
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
  BoundedReader ok(kBytes, sizeof kBytes);
  EXPECT_TRUE(ok.Read(out, 4));
  EXPECT_EQ(out[3], 0x78);
  EXPECT_EQ(ok.Peek(), 0x9A);
  // Looking ahead past the end gives 0 without setting the flag, unlike a read.
  EXPECT_EQ(ok.Peek(10), 0);
  EXPECT_TRUE(ok.Ok());
}

}  // namespace
