#pragma once

#include <cstdint>

// The name of a modulation mask value: the first of its bits found in the order 8, 1, 16, 2, 4,
// 256, 32, 64, 128 names it; "Unknown" when none is set.
const char* GetModulationName(uint32_t modulation);
