// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection, no final xor.
// A table section (or a settings chunk) followed by its own CRC gives 0 over the whole.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu);
