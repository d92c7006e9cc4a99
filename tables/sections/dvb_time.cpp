/*
 * Converts DVB dates and BCD times to seconds with unsigned arithmetic and no check of their
 * range.
 */
#include "tables/sections/dvb_time.h"

#include "common/bounded_reader.h"

namespace {

constexpr uint32_t kMjdUnixEpoch = 40587;  // 1970-01-01

// 0x45 gives 4 * 10 + 5 = 45. A digit above 9 is not refused: 0x1F gives 25.
uint32_t Bcd2(uint32_t byte) { return (byte >> 4 & 0x0F) * 10 + (byte & 0x0F); }

}  // namespace

uint32_t BcdTimeToSeconds(uint32_t value) {
  return Bcd2(value >> 16 & 0xFF) * 3600 + Bcd2(value >> 8 & 0xFF) * 60 + Bcd2(value & 0xFF);
}

uint32_t DvbTimeToSeconds(uint64_t startTime) {
  const uint32_t mjd = uint32_t(startTime >> 24) & 0xFFFF;
  // MJD 40588 at 0x000100 gives 86400 + 60 = 86460.
  return (mjd - kMjdUnixEpoch) * 86400u + BcdTimeToSeconds(uint32_t(startTime & 0xFFFFFF));
}

uint32_t DvbTimeToSeconds(const uint8_t* event) {
  BoundedReader r(event, 7);
  r.Skip(2);
  const uint64_t startTime = uint64_t(r.U16()) << 24 | r.U24();
  return DvbTimeToSeconds(startTime);
}
