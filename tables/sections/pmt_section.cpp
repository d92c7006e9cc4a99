/*
 * Reads a PMT's fixed fields, then its program descriptors, then one entry per stream. The
 * descriptors are recorded as spans, not parsed.
 */
#include "tables/sections/pmt_section.h"

#include "tables/sections/section_body.h"

bool DecodePmt(const uint8_t* section, size_t length, PmtSection& out) {
  // Clears what an earlier decode left, so a failed one shows no old streams.
  out = PmtSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdPmt) return false;
  out.program_number = out.header.table_id_extension;
  body.SkipBits(3);
  out.PCR_PID = uint16_t(body.Bits(13));
  body.SkipBits(4);
  BoundedReader info = body.Sub(body.Bits(12));
  out.program_info = {info.Data(), info.Size()};
  while (body.Ok() && !body.AtEnd()) {
    const uint8_t streamType = body.U8();
    body.SkipBits(3);
    const uint16_t pid = uint16_t(body.Bits(13));
    body.SkipBits(4);
    const size_t infoLength = body.Bits(12);
    // Tested before Sub, so a length read from a cut-off entry is not used and the stream is not
    // added.
    if (body.Overrun()) break;
    BoundedReader descriptors = body.Sub(infoLength);
    PmtStream* stream = out.streams.Add();
    if (!stream) return false;
    *stream = {streamType, pid, {descriptors.Data(), descriptors.Size()}};
  }
  return WholeBody(body);
}
