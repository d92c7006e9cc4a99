// Broadcast guide times are GPS seconds; the GPS epoch (1980-01-06 00:00 UTC) counted from the
// Unix epoch, with no leap-second correction.
#pragma once

#include <cstdint>

constexpr uint32_t kGpsUnixOffset = 315964800u;

constexpr int64_t GpsToUnix(uint32_t gpsSeconds) { return int64_t(gpsSeconds) + kGpsUnixOffset; }
