// The table-driven CRC must agree with a bit-at-a-time one and be split-invariant.
#include "common/crc32_mpeg2.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t slow = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    slow ^= uint32_t(data[i]) << 24;
    for (int b = 0; b < 8; ++b) slow = (slow & 0x80000000u) ? (slow << 1) ^ 0x04C11DB7u : slow << 1;
  }
  size_t half = size ? data[0] % (size + 1) : 0;
  if (Crc32Mpeg2(data, size) != slow) std::abort();
  if (Crc32Mpeg2(data + half, size - half, Crc32Mpeg2(data, half)) != slow) std::abort();
  return 0;
}
