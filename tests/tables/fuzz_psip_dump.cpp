// Any stored section, whatever its bytes, must print without reading past them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tables/names/psip_dump.h"

namespace {

void LocalTime(char* out, size_t capacity, uint32_t t) { snprintf(out, capacity, "%u", t); }
size_t DvbText(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  if (capacity == 0) return 0;
  size_t n = 0;
  for (; n < count && n + 1 < capacity; ++n) dest[n] = text[n];
  dest[n] = 0;
  return n + 1;
}
const PsipDumpServices kServices = {LocalTime, LocalTime, DvbText};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The store keeps only whole sections: make section_length agree with the size, as it would.
  std::vector<uint8_t> section(data, data + size);
  size_t sectionLength = (size - 3) & 0x0FFF;
  section.resize(sectionLength + 3);
  section[1] = uint8_t((section[1] & 0xF0) | (sectionLength >> 8));
  section[2] = uint8_t(sectionLength);
  std::string out;
  FormatSection(out, section.data(), section.size(), kServices);
  return 0;
}
