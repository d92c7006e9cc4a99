/*
 * Reads a language code and two length-prefixed strings, handed out as spans that own no bytes.
 */
#include "tables/sections/short_event_descriptor.h"

#include "common/bounded_reader.h"

bool DecodeShortEvent(std::span<const uint8_t> data, ShortEventDescriptor& out) {
  out = ShortEventDescriptor{};
  BoundedReader r(data.data(), data.size());
  out.ISO_639_language_code = r.U24();
  const size_t nameLength = r.U8();
  if (r.Overrun()) return false;
  // Set before the name is cut out, so a name cut short still counts as present.
  out.has_event_name = true;
  BoundedReader name = r.Sub(nameLength);
  out.event_name = {name.Data(), name.Size()};
  BoundedReader text = r.Sub(r.U8());
  out.text = {text.Data(), text.Size()};
  return r.Ok() && r.AtEnd();
}
