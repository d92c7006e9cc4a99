/*
 * Decodes a system time table in wire order, refusing another table_id or protocol version before
 * it reads the time.
 */
#include "tables/sections/stt_section.h"

#include "tables/sections/section_body.h"

bool DecodeStt(const uint8_t* section, size_t length, SttSection& out) {
  out = SttSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdStt) return false;
  out.protocol_version = body.U8();
  if (out.protocol_version != 0) return false;
  out.system_time = body.U32();
  out.GPS_UTC_offset = body.U8();
  out.daylight_savings = body.U16();
  // No descriptor length is read here: whatever follows the fixed fields is taken as descriptors.
  BoundedReader descriptors = body.Sub(body.Remaining());
  out.descriptors = {descriptors.Data(), descriptors.Size()};
  return WholeBody(body);
}
