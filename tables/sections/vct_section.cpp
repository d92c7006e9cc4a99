/*
 * Decodes a virtual channel table into a list of channels, then the descriptors that follow them.
 * Fields are read in wire order from one reader, so a read dropped or moved shifts everything
 * after it. The descriptor spans own no bytes, so the section must outlive the result.
 */
#include "tables/sections/vct_section.h"

#include "tables/sections/section_body.h"

bool DecodeVct(const uint8_t* section, size_t length, VctSection& out) {
  out = VctSection{};
  BoundedReader body;
  if (!OpenSectionBody(section, length, out.header, body) || !IsVct(out.header.table_id)) return false;
  out.transport_stream_id = out.header.table_id_extension;
  out.protocol_version = body.U8();
  if (out.protocol_version != 0) return false;
  out.num_channels_in_section = body.U8();
  for (unsigned i = 0; i < out.num_channels_in_section && body.Ok(); ++i) {
    VctChannel channel{};
    for (char16_t& unit : channel.short_name) unit = char16_t(body.U16());
    // These 4 bits and the two 10-bit numbers fill three bytes, so modulation_mode starts on a
    // byte boundary.
    body.SkipBits(4);
    channel.major_channel_number = uint16_t(body.Bits(10));
    channel.minor_channel_number = uint16_t(body.Bits(10));
    channel.modulation_mode = body.U8();
    channel.carrier_frequency = body.U32();
    channel.channel_TSID = body.U16();
    channel.program_number = body.U16();
    channel.ETM_location = uint8_t(body.Bits(2));
    channel.access_controlled = body.Bit();
    channel.hidden = body.Bit();
    // Both bits are read for either table to keep the position right, but stored only for cable.
    const bool pathSelect = body.Bit(), outOfBand = body.Bit();
    if (out.header.table_id == kTableIdCvct) {
      channel.path_select = pathSelect;
      channel.out_of_band = outOfBand;
    }
    channel.hide_guide = body.Bit();
    body.SkipBits(3);
    channel.service_type = uint8_t(body.Bits(6));
    channel.source_id = body.U16();
    body.SkipBits(6);
    const size_t descriptorsLength = body.Bits(10);
    // An entry whose fixed fields run out is not added; the channels before it stay in the list.
    if (body.Overrun()) break;
    BoundedReader descriptors = body.Sub(descriptorsLength);
    channel.descriptors = {descriptors.Data(), descriptors.Size()};
    VctChannel* entry = out.channels.Add();
    if (!entry) return false;
    *entry = channel;
  }
  body.SkipBits(6);
  BoundedReader descriptors = body.Sub(body.Bits(10));
  out.additional_descriptors = {descriptors.Data(), descriptors.Size()};
  return WholeBody(body);
}
