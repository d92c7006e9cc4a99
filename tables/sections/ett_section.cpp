/*
 * Decodes an extended text section: after the fixed fields, the rest of the body becomes the
 * message, a span that is valid only as long as the section's bytes.
 */
#include "tables/sections/ett_section.h"

#include "tables/sections/section_body.h"

bool DecodeEtt(const uint8_t* section, size_t length, EttSection& out) {
  out = EttSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdEtt) return false;
  out.ETT_table_id_extension = out.header.table_id_extension;
  out.protocol_version = body.U8();
  if (out.protocol_version != 0) return false;
  out.ETM_id = body.U32();
  BoundedReader message = body.Sub(body.Remaining());
  out.extended_text_message = {message.Data(), message.Size()};
  return WholeBody(body);
}
