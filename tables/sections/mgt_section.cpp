/*
 * Decodes a master guide section into its table entries and the descriptors that follow them, the
 * latter kept as spans over bytes that must outlive the result.
 */
#include "tables/sections/mgt_section.h"

#include "tables/sections/section_body.h"

bool DecodeMgt(const uint8_t* section, size_t length, MgtSection& out) {
  out = MgtSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdMgt) return false;
  out.protocol_version = body.U8();
  if (out.protocol_version != 0) return false;
  out.tables_defined = body.U16();
  // The 16-bit count may claim more entries than the body holds; the first read past the end stops
  // the loop.
  for (unsigned i = 0; i < out.tables_defined && body.Ok(); ++i) {
    MgtTable table{};
    table.table_type = body.U16();
    body.SkipBits(3);
    table.table_type_PID = uint16_t(body.Bits(13));
    body.SkipBits(3);
    table.table_type_version_number = uint8_t(body.Bits(5));
    table.number_bytes = body.U32();
    body.SkipBits(4);
    const size_t descriptorsLength = body.Bits(12);
    // An entry cut inside its 11 fixed bytes is not stored, while the entries before it stay in
    // the list.
    if (body.Overrun()) break;
    BoundedReader descriptors = body.Sub(descriptorsLength);
    table.descriptors = {descriptors.Data(), descriptors.Size()};
    MgtTable* entry = out.tables.Add();
    if (!entry) return false;
    *entry = table;
  }
  body.SkipBits(4);
  BoundedReader descriptors = body.Sub(body.Bits(12));
  out.descriptors = {descriptors.Data(), descriptors.Size()};
  return WholeBody(body);
}
