/*
 * Decodes an SDT into its header fields and one entry per service, with descriptors left as views
 * of the section.
 */
#include "tables/sections/sdt_section.h"

#include "tables/sections/section_body.h"

bool DecodeSdt(const uint8_t* section, size_t length, SdtSection& out) {
  out = SdtSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || !IsSdt(out.header.table_id)) return false;
  out.transport_stream_id = out.header.table_id_extension;
  out.original_network_id = body.U16();
  out.reserved_future_use = body.U8();
  while (body.Ok() && !body.AtEnd()) {
    // Built locally and added once its fixed fields are complete, so a cut-off service never
    // reaches the list.
    SdtService service{};
    service.service_id = body.U16();
    // 6 + 1 + 1 bits fill one byte and 3 + 1 + 12 the next two, so the descriptors start on a byte
    // boundary.
    body.SkipBits(6);
    service.EIT_schedule_flag = body.Bit();
    service.EIT_present_following_flag = body.Bit();
    service.running_status = uint8_t(body.Bits(3));
    service.free_CA_mode = body.Bit();
    const size_t loopLength = body.Bits(12);
    if (body.Overrun()) break;
    BoundedReader descriptors = body.Sub(loopLength);
    service.descriptors = {descriptors.Data(), descriptors.Size()};
    SdtService* entry = out.services.Add();
    if (!entry) return false;
    *entry = service;
  }
  return WholeBody(body);
}
