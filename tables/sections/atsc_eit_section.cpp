/*
 * Decodes an ATSC event section field by field. Titles and descriptors are kept as spans over
 * bytes, not as copies, so the section must outlive the result.
 */
#include "tables/sections/atsc_eit_section.h"

#include "tables/sections/section_body.h"

bool DecodeAtscEit(const uint8_t* section, size_t length, AtscEitSection& out) {
  out = AtscEitSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || out.header.table_id != kTableIdAtscEit) return false;
  out.source_id = out.header.table_id_extension;
  out.protocol_version = body.U8();
  if (out.protocol_version != 0) return false;
  out.num_events_in_section = body.U8();
  for (unsigned i = 0; i < out.num_events_in_section && body.Ok(); ++i) {
    AtscEitEvent event{};
    body.SkipBits(2);
    event.event_id = uint16_t(body.Bits(14));
    event.start_time = body.U32();
    body.SkipBits(2);
    event.ETM_location = uint8_t(body.Bits(2));
    event.length_in_seconds = body.Bits(20);
    const size_t titleLength = body.U8();
    // An event cut inside its fixed fields is not stored. One cut later, in its title or
    // descriptors, is stored with what is there, and the loop condition then ends the walk.
    if (body.Overrun()) break;
    BoundedReader title = body.Sub(titleLength);
    event.title_text = {title.Data(), title.Size()};
    body.SkipBits(4);
    BoundedReader descriptors = body.Sub(body.Bits(12));
    event.descriptors = {descriptors.Data(), descriptors.Size()};
    AtscEitEvent* entry = out.events.Add();
    // The list's 255 entries match the largest 8-bit event count.
    if (!entry) return false;
    *entry = event;
  }
  return WholeBody(body);
}
