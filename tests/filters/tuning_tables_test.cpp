// The channel maps, the modulation table and the byte form of a modulation. The expected
// frequencies are the published carriers of each band plan (US broadcast, EIA cable with its
// HRC and IRC variants, the European, Australian and Taiwanese UHF/VHF rasters), not values
// computed from our tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

#include "common/modulation.h"
#include "filters/channel_map.h"
#include "filters/modulation_table.h"

namespace {

struct TuningCase {
  int map, channel;
  uint32_t frequency;  // what put_Frequency receives (frequency / multiplier)
  uint32_t multiplier;
  int32_t bandwidth;
};

TEST(ChannelMaps, TuneEachMapToItsPublishedCarriers) {
  const TuningCase cases[] = {
      // The worked examples first.
      {0, 7, 175250000, 1, -1},
      {1, 95, 91250000, 1, -1},
      {4, 10, 212500, 1000, 7},
      {4, 21, 474000, 1000, 8},
      {5, 21, 480500, 1000, 7},
      {6, 14, 473000, 1000, 6},
      {6, 69, 803000, 1000, 6},
      // US broadcast visual carriers: VHF low, the 72-76 MHz gap after 4, VHF high, UHF.
      {0, 2, 55250000, 1, -1},
      {0, 4, 67250000, 1, -1},
      {0, 5, 77250000, 1, -1},
      {0, 6, 83250000, 1, -1},
      {0, 13, 211250000, 1, -1},
      {0, 14, 471250000, 1, -1},
      {0, 69, 801250000, 1, -1},
      // EIA cable: mid band A..I, super band J.., the A-5..A-1 channels below A, hyper band.
      {1, 2, 55250000, 1, -1},
      {1, 14, 121250000, 1, -1},
      {1, 22, 169250000, 1, -1},
      {1, 23, 217250000, 1, -1},
      {1, 94, 643250000, 1, -1},
      {1, 99, 115250000, 1, -1},
      {1, 100, 649250000, 1, -1},
      {1, 158, 997250000, 1, -1},
      // HRC: visual carriers on multiples of 6.0003 MHz; channel 1 is 12 x 6.0003 MHz.
      {2, 1, 72003600, 1, -1},
      {2, 2, 54002700, 1, -1},
      {2, 5, 78003900, 1, -1},
      {2, 7, 174008700, 1, -1},
      {2, 95, 90004500, 1, -1},
      {2, 158, 996049800, 1, -1},
      // IRC: standard carriers + 12.5 kHz, 25 kHz on 42, 98, 99; 5 and 6 on the 6 MHz grid.
      {3, 1, 73262500, 1, -1},
      {3, 2, 55262500, 1, -1},
      {3, 5, 79262500, 1, -1},
      {3, 6, 85262500, 1, -1},
      {3, 42, 331275000, 1, -1},
      {3, 98, 109275000, 1, -1},
      {3, 99, 115275000, 1, -1},
      {3, 158, 997262500, 1, -1},
      // Europe: 7 MHz VHF band III, 8 MHz UHF from channel 21.
      {4, 5, 177500, 1000, 7},
      {4, 12, 226500, 1000, 7},
      {4, 69, 858000, 1000, 8},
      // Australia: 7 MHz everywhere.
      {5, 5, 177500, 1000, 7},
      {5, 12, 226500, 1000, 7},
      {5, 69, 816500, 1000, 7},
  };
  for (const TuningCase& c : cases) {
    ChannelTuning tuning{};
    ASSERT_TRUE(GetChannelTuning(c.map, c.channel, &tuning)) << "map " << c.map << " channel " << c.channel;
    EXPECT_EQ(tuning.frequency / tuning.multiplier, c.frequency) << "map " << c.map << " channel " << c.channel;
    EXPECT_EQ(tuning.multiplier, c.multiplier) << "map " << c.map << " channel " << c.channel;
    EXPECT_EQ(tuning.bandwidth, c.bandwidth) << "map " << c.map << " channel " << c.channel;
  }
}

TEST(ChannelMaps, ChannelsWithoutAFrequencyAreRefused) {
  // A zero table entry is outside every map, so nothing is ever programmed at 0 Hz (or at
  // 0 - 1.75 MHz wrapped round).
  const struct {
    int map, channel;
  } refused[] = {{0, -1},  {0, 0},  {0, 1},   {0, 70}, {1, 0},   {1, 1},         {1, 159},
                 {1, 160}, {2, 0},  {2, 159}, {3, 0},  {3, 159}, {4, 4},         {4, 13},
                 {4, 14},  {4, 20}, {4, 70},  {5, 13}, {5, 20},  {5, 70},        {6, 0},
                 {6, 13},  {6, 70}, {7, 7},   {-1, 7}, {6, -14}, {6, INT32_MIN}, {0, INT32_MAX}};
  for (const auto& r : refused) {
    ChannelTuning tuning{1, 2, 3};
    EXPECT_FALSE(GetChannelTuning(r.map, r.channel, &tuning)) << "map " << r.map << " channel " << r.channel;
    EXPECT_EQ(tuning.frequency, 1u);  // untouched
  }
}

TEST(ChannelMaps, RangesCoverExactlyTheChannelsWithFrequencies) {
  for (int map = 0; map < kChannelMapCount; ++map) {
    ChannelMapRange range{};
    ASSERT_TRUE(GetChannelMapRange(map, &range));
    std::set<uint32_t> seen;
    for (int channel = -5; channel < 200; ++channel) {
      ChannelTuning tuning{};
      const bool tunes = GetChannelTuning(map, channel, &tuning);
      if (channel < range.first || channel > range.last) {
        EXPECT_FALSE(tunes) << map << " " << channel;
      }
      if (!tunes) continue;
      // No two channels of a map share a frequency, and every frequency is a broadcast one.
      EXPECT_TRUE(seen.insert(tuning.frequency).second) << map << " " << channel;
      EXPECT_GE(tuning.frequency, 54000000u) << map << " " << channel;
      EXPECT_LE(tuning.frequency, 997300000u) << map << " " << channel;
    }
  }
  ChannelMapRange range{};
  EXPECT_FALSE(GetChannelMapRange(7, &range));
  EXPECT_FALSE(GetChannelMapRange(-1, &range));
}

TEST(ModulationTable, EachModeHasItsDemodulatorAndSetting) {
  const struct {
    int32_t modulation;
    DemodulatorNode node;
    bool automatic;
    int32_t type;
  } cases[] = {
      {1, DemodulatorNode::Vsb8, false, 23},  {2, DemodulatorNode::Qam, false, 3},
      {4, DemodulatorNode::Qam, false, 11},   {8, DemodulatorNode::Vsb8, true, 0},
      {16, DemodulatorNode::Qam, true, 0},    {32, DemodulatorNode::Cofdm, false, 20},
      {64, DemodulatorNode::Cofdm, false, 1}, {128, DemodulatorNode::Cofdm, false, 3},
      {256, DemodulatorNode::Cofdm, true, 0}, {0xE0, DemodulatorNode::Cofdm, true, 0},
  };
  for (const auto& c : cases) {
    ModulationSetting setting{};
    ASSERT_TRUE(GetModulationSetting(c.modulation, &setting)) << c.modulation;
    EXPECT_EQ(setting.node, c.node) << c.modulation;
    EXPECT_EQ(setting.automatic, c.automatic) << c.modulation;
    if (!c.automatic) {
      EXPECT_EQ(setting.modulationType, c.type) << c.modulation;
    }
  }
  for (int32_t invalid : {0, 3, 6, 24, 255, 512, -1, 0x1E0}) {
    ModulationSetting setting{};
    EXPECT_FALSE(GetModulationSetting(invalid, &setting)) << invalid;
  }
}

TEST(ModulationByte, EveryModeSurvivesTheByteAndNoTwoShareOne) {
  std::set<uint8_t> bytes;
  for (uint32_t mode = 1; mode <= 256; mode <<= 1) {
    const uint8_t stored = ModulationToByte(mode);
    EXPECT_NE(stored, 0) << mode;
    EXPECT_EQ(ModulationFromByte(stored), mode) << mode;
    EXPECT_TRUE(bytes.insert(stored).second) << mode;
  }
  // The bytes settings files already hold keep their meaning.
  for (uint32_t mode = 1; mode <= 128; mode <<= 1) EXPECT_EQ(ModulationToByte(mode), mode);
  EXPECT_EQ(ModulationToByte(256), 0xE0);
  EXPECT_EQ(ModulationToByte(512), 0);
  EXPECT_EQ(ModulationFromByte(0), 0u);
}

}  // namespace
