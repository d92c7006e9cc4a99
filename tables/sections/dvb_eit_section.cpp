/*
 * Decodes a DVB event section into fixed fields and a list of events, whose descriptor spans are
 * views of bytes and not copies.
 */
#include "tables/sections/dvb_eit_section.h"

#include "tables/sections/section_body.h"

bool DecodeDvbEit(const uint8_t* section, size_t length, DvbEitSection& out) {
  out = DvbEitSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || !IsDvbEit(out.header.table_id)) return false;
  out.service_id = out.header.table_id_extension;
  out.transport_stream_id = body.U16();
  out.original_network_id = body.U16();
  out.segment_last_section_number = body.U8();
  out.last_table_id = body.U8();
  // No field counts the events, so entries are read until the body is used up.
  while (body.Ok() && !body.AtEnd()) {
    DvbEitEvent event{};
    event.event_id = body.U16();
    event.start_time = uint64_t(body.U16()) << 24 | body.U24();
    event.duration = body.U24();
    event.running_status = uint8_t(body.Bits(3));
    event.free_CA_mode = body.Bit();
    const size_t loopLength = body.Bits(12);
    // A tail shorter than an entry's 12 fixed bytes ends the walk without adding an event.
    if (body.Overrun()) break;
    BoundedReader descriptors = body.Sub(loopLength);
    event.descriptors = {descriptors.Data(), descriptors.Size()};
    DvbEitEvent* entry = out.events.Add();
    if (!entry) return false;
    *entry = event;
  }
  return WholeBody(body);
}
