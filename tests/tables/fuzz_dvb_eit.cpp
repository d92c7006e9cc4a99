// Any bytes as a DVB EIT section (its section_length and current_next_indicator made to agree
// so that more inputs reach the event reader): validation, event reading and the guide store
// stay inside the section. Titles go through a stand-in for the platform decoder that applies
// the character-table selection and copies bytes, into an exact-size heap block.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tables/store/channel_list.h"
#include "tables/text/dvb_character_table.h"
#include "tables/sections/dvb_eit.h"

namespace {

size_t CopyDecoder(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  if (capacity == 0) return 0;
  std::vector<uint8_t> exact(text, text + count);  // reads beyond `count` land outside this block
  DvbCharacterTable table = SelectDvbCharacterTable(exact.data(), exact.size());
  size_t n = 0;
  if (table.valid && table.skip <= count)
    for (size_t i = table.skip; i < count && n + 1 < capacity; ++i) dest[n++] = exact[i];
  dest[n] = 0;
  return n + 1;
}

void AddChannel(uint16_t program) {
  ChannelRecord record{};
  record.tune.key = ChannelKey::Make(program, 0, 30);
  record.programNumber = int16_t(program);
  uint8_t bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof record);
  LoadChannelRecord(bytes, sizeof bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> section(data, data + size);
  if (section.size() >= 6 && section.size() - 3 <= 0xFFF) {
    section[1] = uint8_t((section[1] & 0xF0) | (section.size() - 3) >> 8);
    section[2] = uint8_t(section.size() - 3);
    section[5] |= 1;
  }
  AddChannel(section.size() >= 5 ? uint16_t(section[3] << 8 | section[4]) : 7);
  ParseDvbEit(section.data(), section.size(), 30, 0x12, CopyDecoder);
  FreeChannelList();

  if (size >= 12) {  // one event entry on its own, loop length clamped to what is there
    EventRecord event{};
    ReadDvbEvent(section.data(), section.size(), CopyDecoder, event);
    if (event.title[127] != 0 || std::memchr(event.rating, 0, sizeof event.rating) == nullptr) std::abort();
  }
  return 0;
}
