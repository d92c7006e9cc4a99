#include <windows.h>

#include <vector>

#include "common/bounded_reader.h"
#include "tables/text/dvb_character_table.h"
#include "tables/text/dvb_text.h"

size_t DecodeDvbText(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  if (!dest || capacity == 0) return 0;
  dest[0] = 0;
  size_t room = capacity - 1;
  DvbCharacterTable table = SelectDvbCharacterTable(text, count);
  if (!table.valid || count <= table.skip) return 1;
  const uint8_t* bytes = text + table.skip;
  size_t size = count - table.skip;

  size_t written = 0;
  if (table.codePage == 0) {
    BoundedReader units(bytes, size);  // big-endian UTF-16; an odd last byte is no unit
    while (units.Remaining() >= 2 && written < room) dest[written++] = char16_t(units.U16());
  } else if (size <= 0x7FFFFFFF) {
    // Convert in full, then keep what fits: asking for a short output makes the call fail
    // outright, which would lose a long title instead of cutting it.
    const char* source = reinterpret_cast<const char*>(bytes);
    int needed = MultiByteToWideChar(table.codePage, 0, source, int(size), nullptr, 0);
    if (needed > 0) {
      std::vector<wchar_t> all(static_cast<size_t>(needed));
      int got = MultiByteToWideChar(table.codePage, 0, source, int(size), all.data(), needed);
      if (got > 0) {
        written = size_t(got) < room ? size_t(got) : room;
        // Never end on the first half of a surrogate pair.
        if (written < size_t(got) && written > 0 && all[written - 1] >= 0xD800 && all[written - 1] <= 0xDBFF) --written;
        for (size_t i = 0; i < written; ++i) dest[i] = char16_t(all[i]);
      }
    }
  }
  dest[written] = 0;
  return written + 1;
}
