/*
 * Reads the PAT body as four-byte entries until the bytes end or the list takes no more.
 */
#include "tables/sections/pat_section.h"

#include "tables/sections/section_body.h"

bool DecodePat(const uint8_t* section, size_t length, PatSection& out) {
  out = PatSection{};
  // Covers only the entries: a section_length of 13 leaves 13 + 3 - 8 - 4 = 4 bytes, one program.
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdPat) return false;
  out.transport_stream_id = out.header.table_id_extension;
  while (body.Ok() && !body.AtEnd()) {
    const uint16_t programNumber = body.U16();
    body.SkipBits(3);
    const uint16_t pid = uint16_t(body.Bits(13));
    if (body.Overrun()) break;
    PatProgram* program = out.programs.Add();
    if (!program) return false;
    *program = {programNumber, pid};
  }
  return WholeBody(body);
}
