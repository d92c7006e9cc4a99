#pragma once

#include <cstddef>
#include <cstdint>

// The `width`-bit big-endian field (1 to 32 bits) at `bitOffset` (bit 0 = the most significant
// bit of data[0]) of a `size`-byte buffer. Only the bytes the field covers are read; a field
// reaching past the buffer, or a width of 0 or above 32, reads as 0.
uint32_t GetBits(const uint8_t* data, size_t size, size_t bitOffset, unsigned width);
