/*
 * Checks the table-driven Crc32Mpeg2 three ways: against fixed values, against a bitwise loop at
 * lengths 0 to 100, and over a whole section that carries its own CRC.
 */
#include "common/crc32_mpeg2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Bit-at-a-time reference, independent of the table-driven code.
uint32_t SlowCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t(p[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST(Crc32Mpeg2, CheckValue) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), std::strlen(check)), 0x0376E6E7u);
  // No bytes leave the initial value as it is, which also shows that no final inversion is
  // applied.
  EXPECT_EQ(Crc32Mpeg2(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32Mpeg2, MatchesBitwiseReferenceAtEveryLengthAndSplit) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
  for (size_t n = 0; n <= data.size(); ++n) {
    ASSERT_EQ(Crc32Mpeg2(data.data(), n), SlowCrc(data.data(), n)) << n;
    size_t half = n / 3;
    // The third argument resumes from an earlier result: n = 100 splits into 33 and 67 bytes, n =
    // 2 into 0 and 2.
    ASSERT_EQ(Crc32Mpeg2(data.data() + half, n - half, Crc32Mpeg2(data.data(), half)), SlowCrc(data.data(), n));
  }
}

TEST(Crc32Mpeg2, RealSectionChecksToZero) {
  // A program association table section as broadcast: program 1 on PMT PID 0x1000.
  const uint8_t pat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                         0x00, 0x01, 0xF0, 0x00, 0x2A, 0xB1, 0x04, 0xB2};
  // The last four bytes are the section's CRC, so running over them too cancels the remainder to
  // zero.
  EXPECT_EQ(Crc32Mpeg2(pat, sizeof pat), 0u);
}

}  // namespace
