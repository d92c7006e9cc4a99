#pragma once

#include <cstddef>
#include <cstdint>

// A DVB text (EN 300 468 Annex A) with its character-table selector into UTF-16: at most
// capacity - 1 units and the NUL; returns the units written plus one. A text that is empty,
// shorter than its selector, or in a code page the platform refuses gives an empty string
// (result 1). A capacity of 0 writes nothing and returns 0. Windows build only.
size_t DecodeDvbText(char16_t* dest, size_t capacity, const uint8_t* text, size_t count);
