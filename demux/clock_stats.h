// Where the push clock writes in the statistics block: header fields both layouts leave open.
#pragma once

#include <cstdint>

struct ClockStats {
  static constexpr uint32_t kPcrValues = 136;           // clock references received
  static constexpr uint32_t kLastPcr = 144;             // the last one, 27 MHz
  static constexpr uint32_t kRefusedConversions = 152;  // PTS that gave no time
  static constexpr uint32_t kJumps = 160;               // jumps of the monotonic clocks
  static constexpr uint32_t kLeadMs = 168;              // the last lead over the graph clock
  static constexpr uint32_t kShiftTarget = 176;         // 100-ns units, two's complement
  static constexpr uint32_t kShiftApplied = 184;
  static constexpr uint32_t kSlopesInRange = 192;
  static constexpr uint32_t kSlopesOutOfRange = 200;
  static constexpr uint32_t kRatesRefused = 208;
  static constexpr uint32_t kPadAdjustments = 216;
  static constexpr uint32_t kShiftAdjustments = 224;
  static constexpr uint32_t kRatePpm = 232;  // the learned rate times 1,000,000
};
