#include "filters/channel_map.h"

#include <array>
#include <cstddef>

namespace {

// A run of channels spaced 6, 7 or 8 MHz apart: channel n of [first, last] is at
// base + step * (n - first).
struct Band {
  int first, last;
  int32_t base, step;
};

template <std::size_t N, std::size_t B>
constexpr std::array<int32_t, N> FromBands(const Band (&bands)[B]) {
  std::array<int32_t, N> table{};
  for (const Band& band : bands)
    for (int n = band.first; n <= band.last; ++n) table[std::size_t(n)] = band.base + band.step * (n - band.first);
  return table;
}

constexpr Band kUsBands[] = {
    {2, 4, 57000000, 6000000}, {5, 6, 79000000, 6000000}, {7, 13, 177000000, 6000000}, {14, 69, 473000000, 6000000}};
constexpr Band kCableBands[] = {{2, 4, 57000000, 6000000},     {5, 6, 79000000, 6000000},
                                {7, 13, 177000000, 6000000},   {14, 22, 123000000, 6000000},
                                {23, 94, 219000000, 6000000},  {95, 99, 93000000, 6000000},
                                {100, 158, 651000000, 6000000}};
constexpr Band kEuBands[] = {{5, 12, 177500000, 7000000}, {21, 69, 474000000, 8000000}};
constexpr Band kAuBands[] = {{5, 12, 177500000, 7000000}, {21, 69, 480500000, 7000000}};
constexpr Band kTwBands[] = {{0, 55, 473000000, 6000000}};  // indexed by channel - 14

constexpr auto kUs = FromBands<70>(kUsBands);
constexpr auto kCable = FromBands<160>(kCableBands);
constexpr auto kEu = FromBands<70>(kEuBands);
constexpr auto kAu = FromBands<70>(kAuBands);
constexpr auto kTw = FromBands<56>(kTwBands);

// Harmonically related carriers: multiples of 6.0003 MHz (the nearest to each standard channel
// centre less 3 MHz), raised by 1.75 MHz to stand where the standard table has its centre.
constexpr std::array<int32_t, 160> MakeHrc() {
  std::array<int32_t, 160> table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    const int64_t s = kCable[n];
    if (s == 0) continue;
    const int64_t k = (s - 3000000 + 6000000 / 2) / 6000000;  // rounded to the nearest
    table[n] = int32_t(6000300 * k + 1750000);
  }
  table[1] = 72003600;  // already the visual carrier
  return table;
}

// Incrementally related carriers: the standard centres moved up 12.5 kHz (25 kHz for 42, 98
// and 99; channels 5 and 6 sit 2 MHz higher, in the 6 MHz grid of channel 4 and 7).
constexpr std::array<int32_t, 160> MakeIrc() {
  std::array<int32_t, 160> table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    const int32_t s = kCable[n];
    if (s == 0) continue;
    int32_t offset = 12500;
    if (n == 42 || n == 98 || n == 99) offset = 25000;
    if (n == 5 || n == 6) offset = 2012500;
    table[n] = s + offset;
  }
  table[1] = 73262500;  // already the visual carrier
  return table;
}

constexpr auto kHrc = MakeHrc();
constexpr auto kIrc = MakeIrc();

static_assert(kHrc[2] == 55752700 && kHrc[5] == 79753900 && kHrc[158] == 997799800);
static_assert(kIrc[5] == 81012500 && kIrc[6] == 87012500);

struct MapTable {
  const int32_t* values;
  int size;
  int firstIndexChannel;  // the physical channel of entry 0
  ChannelMapRange range;
  uint32_t multiplier;
  bool visualCarrier;  // maps 0 to 3 pass the carrier, 1.75 MHz below the centre
};

const MapTable kMaps[kChannelMapCount] = {
    {kUs.data(), int(kUs.size()), 0, {2, 69}, 1, true},       {kCable.data(), int(kCable.size()), 0, {2, 158}, 1, true},
    {kHrc.data(), int(kHrc.size()), 0, {1, 158}, 1, true},    {kIrc.data(), int(kIrc.size()), 0, {1, 158}, 1, true},
    {kEu.data(), int(kEu.size()), 0, {5, 69}, 1000, false},   {kAu.data(), int(kAu.size()), 0, {5, 69}, 1000, false},
    {kTw.data(), int(kTw.size()), 14, {14, 69}, 1000, false},
};

int32_t Bandwidth(int channelMap, int physicalChannel) {
  switch (channelMap) {
    case 4:
      return physicalChannel < 14 ? 7 : 8;
    case 5:
      return 7;
    case 6:
      return 6;
    default:
      return -1;
  }
}

}  // namespace

bool GetChannelMapRange(int channelMap, ChannelMapRange* range) {
  if (channelMap < 0 || channelMap >= kChannelMapCount || !range) return false;
  *range = kMaps[channelMap].range;
  return true;
}

int32_t ChannelTableFrequency(int channelMap, int physicalChannel) {
  if (channelMap < 0 || channelMap >= kChannelMapCount) return 0;
  const MapTable& map = kMaps[channelMap];
  // In 64 bits: any 32-bit channel number a caller passes stays comparable.
  const int64_t index = int64_t(physicalChannel) - map.firstIndexChannel;
  if (index < 0 || index >= map.size) return 0;
  return map.values[index];
}

bool GetChannelTuning(int channelMap, int physicalChannel, ChannelTuning* tuning) {
  const int32_t value = ChannelTableFrequency(channelMap, physicalChannel);
  if (value == 0 || !tuning) return false;
  const MapTable& map = kMaps[channelMap];
  const bool storedAsCarrier = physicalChannel == 1 && (channelMap == 2 || channelMap == 3);
  tuning->frequency = uint32_t(value) - (map.visualCarrier && !storedAsCarrier ? 1750000u : 0u);
  tuning->multiplier = map.multiplier;
  tuning->bandwidth = Bandwidth(channelMap, physicalChannel);
  return true;
}
