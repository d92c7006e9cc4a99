#include "tables/sections/dvb_time.h"

namespace {

constexpr uint32_t kMjdUnixEpoch = 40587;  // 1970-01-01

uint32_t Bcd2(uint32_t byte) { return (byte >> 4 & 0x0F) * 10 + (byte & 0x0F); }

}  // namespace

uint32_t BcdTimeToSeconds(uint32_t value) {
  return Bcd2(value >> 16 & 0xFF) * 3600 + Bcd2(value >> 8 & 0xFF) * 60 + Bcd2(value & 0xFF);
}

uint32_t DvbTimeToSeconds(const uint8_t* event) {
  uint32_t mjd = uint32_t(event[2]) << 8 | event[3];
  uint32_t time = uint32_t(event[4]) << 16 | uint32_t(event[5]) << 8 | event[6];
  return (mjd - kMjdUnixEpoch) * 86400u + BcdTimeToSeconds(time);
}
