// Any (map, channel, modulation) triple: what the RF tuner would be programmed with is always a
// value of the map's table (less the carrier offset of maps 0 to 3), never a zero entry, and only
// single modes of the mask (or the byte form of COFDM automatic) reach a demodulator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/modulation.h"
#include "filters/channel_map.h"
#include "filters/modulation_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t values[3] = {};
  std::memcpy(values, data, size < sizeof(values) ? size : sizeof(values));
  // Most inputs should land near the tables.
  const int map = size > 12 && (data[12] & 1) ? values[0] : values[0] % 9;
  const int channel = size > 12 && (data[12] & 2) ? values[1] : values[1] % 200;
  const int32_t modulation = values[2];

  ChannelTuning tuning{};
  if (GetChannelTuning(map, channel, &tuning)) {
    const int32_t table = ChannelTableFrequency(map, channel);
    ChannelMapRange range{};
    if (table <= 0 || !GetChannelMapRange(map, &range) || channel < range.first || channel > range.last) std::abort();
    const bool carrier = map <= 3 && !(channel == 1 && (map == 2 || map == 3));
    if (tuning.frequency != uint32_t(table) - (carrier ? 1750000u : 0u)) std::abort();
    if (tuning.multiplier != (map <= 3 ? 1u : 1000u)) std::abort();
    if (tuning.bandwidth != -1 && (tuning.bandwidth < 6 || tuning.bandwidth > 8)) std::abort();
  }

  ModulationSetting setting{};
  if (GetModulationSetting(modulation, &setting)) {
    const uint32_t m = uint32_t(modulation);
    const bool single = m != 0 && (m & (m - 1)) == 0 && m <= kModulationCofdmAuto;
    if (!single && m != kModulationByteCofdmAuto) std::abort();
  }
  return 0;
}
