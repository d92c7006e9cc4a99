// Any bytes as a table section (an exact-size heap block): every validator runs, and a section a
// validator accepts is walked the way its handler walks it, reading every field, title and
// descriptor loop the handler reads. ASan reports any step outside the section.
#include <cstdlib>
#include <vector>

#include "tables/sections/get_bits.h"
#include "tables/text/multiple_string.h"
#include "tables/text/parse_descriptors.h"
#include "tables/sections/section_fields.h"
#include "tables/sections/section_validators.h"

namespace {

// Volatile, so the compiler must keep each store and the reads that feed it; otherwise ASan would
// have nothing to observe.
volatile uint32_t sink;

void WalkPat(const std::vector<uint8_t>& s) {
  int sectionLength = (s[1] & 0x0F) << 8 | s[2];
  // With section_length 13 this gives (13 - 6) / 4 = 1 program. The PID is the low 13 bits of each
  // 4-byte entry, so the first starts at bit 8 * 8 + 19 = 83.
  for (int i = 0; i < (sectionLength - 6) / 4; ++i)
    sink = GetBits(s.data(), s.size(), (8 + 4 * size_t(i)) * 8 + 19, 13);
}

void WalkMgt(const std::vector<uint8_t>& s) {
  size_t at = 11;
  for (unsigned i = 0; i < unsigned(s[9] << 8 | s[10]); ++i) {
    sink = s[at] << 8 | s[at + 1];               // table_type
    sink = (s[at + 2] & 0x1F) << 8 | s[at + 3];  // PID
    sink = s[at + 4] & 0x1F;                     // version
    at += 11 + ((s[at + 9] & 0x0F) << 8 | s[at + 10]);
  }
}

void WalkVct(const std::vector<uint8_t>& s) {
  size_t at = 10;
  for (unsigned i = 0; i < s[9]; ++i) {
    for (size_t b = 0; b < 32; ++b) sink = s[at + b];
    at += 32 + ((s[at + 30] & 0x03) << 8 | s[at + 31]);
  }
}

// Each event has 10 bytes before its title and 2 for the loop length after it. A title of 20 bytes
// and 8 of descriptors move the walk on by 40.
void WalkAtscEit(const std::vector<uint8_t>& s) {
  size_t at = 10;
  for (unsigned i = 0; i < s[9]; ++i) {
    const uint8_t* e = &s[at];
    sink = GetAtscEventId(e) + GetAtscEventStart(e) + GetAtscEventDuration(e);
    size_t title = e[9];
    char16_t text[128];
    if (title) DecodeMultipleString(text, 128, e + 10, title);
    int descriptors = (e[10 + title] & 0x0F) << 8 | e[11 + title];
    char rating[32];
    ParseDescriptors(e + 12 + title, descriptors, rating, sizeof rating);
    at += 12 + title + size_t(descriptors);
  }
}

void WalkPmt(const std::vector<uint8_t>& s) {
  size_t info = (s[10] & 0x0F) << 8 | s[11];
  size_t at = 12 + info;
  // Stops at the CRC. The unsigned subtraction relies on ValidatePmt having refused anything
  // shorter than 4 bytes.
  while (at < s.size() - 4) {
    sink = s[at] + ((s[at + 1] & 0x1F) << 8 | s[at + 2]);
    at += 5 + ((s[at + 3] & 0x0F) << 8 | s[at + 4]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> s(data, data + size);
  // The walkers do no bounds checks of their own, so each runs only on a section its validator
  // accepted.
  if (ValidatePat(s.data(), s.size())) WalkPat(s);
  if (ValidateMgt(s.data(), s.size())) WalkMgt(s);
  if (ValidateVct(s.data(), s.size())) WalkVct(s);
  if (ValidateAtscEit(s.data(), s.size())) WalkAtscEit(s);
  if (ValidatePmt(s.data(), s.size())) WalkPmt(s);
  if (ValidateStt(s.data(), s.size())) sink = GetSttGpsUtcOffset(s.data());
  if (ValidateEtt(s.data(), s.size())) {
    char16_t text[64];
    DecodeMultipleString(text, 64, s.data() + 13, s.size() - 4 - 13);
  }
  // Position and width come straight from the input, up to bit 2040 and 33 bits, so GetBits is
  // also asked for bits past the end and for more than 32.
  if (size >= 3) sink = GetBits(s.data(), s.size(), size_t(data[0]) * 7 + data[1], data[2] % 34);
  return 0;
}
