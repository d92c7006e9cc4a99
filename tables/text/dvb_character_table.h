// The character table a DVB text selects with its first bytes (EN 300 468 Annex A), as a
// platform code page.
#pragma once

#include <cstddef>
#include <cstdint>

struct DvbCharacterTable {
  bool valid;         // false: the text is empty or shorter than its selector
  uint32_t codePage;  // 0 for 16-bit big-endian units read directly (selector 0x11)
  size_t skip;        // selector bytes before the text
};

DvbCharacterTable SelectDvbCharacterTable(const uint8_t* text, size_t count);
