// short_event_descriptor (EN 300 468 6.2.37, tag 0x4D): an event's name and short text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint8_t kShortEventTag = 0x4D;

struct ShortEventDescriptor {
  uint32_t ISO_639_language_code = 0;
  bool has_event_name = false;          // the bytes reach event_name_length
  std::span<const uint8_t> event_name;  // DVB text with its character-table selector
  std::span<const uint8_t> text;        // the same
};

// False when a length runs past the descriptor's bytes; a name or text cut short is kept cut to
// what is there.
bool DecodeShortEvent(std::span<const uint8_t> data, ShortEventDescriptor& out);
