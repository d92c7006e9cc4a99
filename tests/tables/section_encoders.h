// Test builders of table sections: each writes a decoded section's struct back to bytes, field
// by field with its width in the standard's order, reserved bits as ones, section_length and
// CRC_32 filled in. Decoding what they write gives the struct back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "common/crc32_mpeg2.h"
#include "tables/sections/atsc_eit_section.h"
#include "tables/sections/dvb_eit_section.h"
#include "tables/sections/ett_section.h"
#include "tables/sections/mgt_section.h"
#include "tables/sections/pat_section.h"
#include "tables/sections/pmt_section.h"
#include "tables/sections/sdt_section.h"
#include "tables/sections/stt_section.h"
#include "tables/sections/vct_section.h"

using Bytes = std::vector<uint8_t>;

// Writes fields most significant bit first.
class BitWriter {
 public:
  // Writes the low `width` bits of `value` and drops higher ones without notice, so callers keep
  // values in range. Put(3, 5) on an empty writer gives the bits 101 and the byte 0xA0. The width
  // may be 64 at most.
  BitWriter& Put(unsigned width, uint64_t value) {
    for (unsigned i = width; i-- > 0;) {
      // A byte is added as zero when its first bit is due, so only ones have to be set, and an
      // unfinished last byte ends in zeros.
      if (bit_ % 8 == 0) bytes.push_back(0);
      if (value >> i & 1) bytes.back() |= uint8_t(0x80 >> (bit_ % 8));
      ++bit_;
    }
    return *this;
  }
  // Passes 64 ones, of which Put keeps the low `width`.
  BitWriter& Reserved(unsigned width) { return Put(width, ~uint64_t(0)); }
  // Goes through Put bit by bit, so it works at a position inside a byte too.
  BitWriter& Append(std::span<const uint8_t> more) {
    for (uint8_t b : more) Put(8, b);
    return *this;
  }

  // Readable for the CRC and open to patching in place. Adding or removing bytes directly would
  // put it out of step with bit_.
  Bytes bytes;

 private:
  // Bits written so far; the remainder by 8 is the position in the last byte.
  size_t bit_ = 0;
};

// A section header with the syntax indicator set and current_next_indicator 1.
inline SectionHeader LongHeader(uint8_t tableId, uint16_t extension = 0, uint8_t version = 0) {
  // Fields not set here, such as the section numbers, keep the defaults of SectionHeader; a test
  // that needs others sets them afterwards.
  SectionHeader h;
  h.table_id = tableId;
  h.section_syntax_indicator = true;
  h.table_id_extension = extension;
  h.version_number = version;
  h.current_next_indicator = true;
  return h;
}

// The header (section_length from the body), the body and the CRC_32.
inline Bytes EncodeSection(const SectionHeader& h, const Bytes& body) {
  BitWriter w;
  // Counts what follows the length field: 5 bytes of long header if present, the body and 4 of
  // CRC. A PAT of one program has a body of 4, so 13, and the whole section is 16 bytes. The field
  // has 12 bits, which leaves a body of at most 4086 bytes after a long header.
  const size_t sectionLength = body.size() + (h.section_syntax_indicator ? 5 : 0) + 4;
  w.Put(8, h.table_id).Put(1, h.section_syntax_indicator).Put(1, h.private_indicator).Reserved(2);
  w.Put(12, sectionLength);
  if (h.section_syntax_indicator) {
    w.Put(16, h.table_id_extension).Reserved(2).Put(5, h.version_number).Put(1, h.current_next_indicator);
    w.Put(8, h.section_number).Put(8, h.last_section_number);
  }
  w.Append(body);
  // Taken over everything from table_id to the end of the body, so it has to come before the CRC
  // itself is written.
  const uint32_t crc = Crc32Mpeg2(w.bytes.data(), w.bytes.size());
  w.Put(32, crc);
  return w.bytes;
}

inline Bytes EncodePat(const PatSection& pat) {
  BitWriter w;
  // Four bytes per program and no count: the reader finds the end from section_length.
  for (const PatProgram& p : pat.programs) w.Put(16, p.program_number).Reserved(3).Put(13, p.PID);
  return EncodeSection(pat.header, w.bytes);
}

inline Bytes EncodePmt(const PmtSection& pmt) {
  BitWriter w;
  // Each length is taken from the loop it precedes, so the two cannot disagree; a test that wants
  // a wrong length patches the bytes.
  w.Reserved(3).Put(13, pmt.PCR_PID).Reserved(4).Put(12, pmt.program_info.size()).Append(pmt.program_info);
  for (const PmtStream& s : pmt.streams) {
    w.Put(8, s.stream_type).Reserved(3).Put(13, s.elementary_PID).Reserved(4).Put(12, s.descriptors.size());
    w.Append(s.descriptors);
  }
  return EncodeSection(pmt.header, w.bytes);
}

inline Bytes EncodeSdt(const SdtSection& sdt) {
  BitWriter w;
  w.Put(16, sdt.original_network_id).Put(8, sdt.reserved_future_use);
  for (const SdtService& s : sdt.services) {
    // Five fixed bytes per service, then its descriptors.
    w.Put(16, s.service_id).Reserved(6).Put(1, s.EIT_schedule_flag).Put(1, s.EIT_present_following_flag);
    w.Put(3, s.running_status).Put(1, s.free_CA_mode).Put(12, s.descriptors.size()).Append(s.descriptors);
  }
  return EncodeSection(sdt.header, w.bytes);
}

inline Bytes EncodeMgt(const MgtSection& mgt) {
  BitWriter w;
  w.Put(8, mgt.protocol_version).Put(16, mgt.tables_defined);
  for (const MgtTable& t : mgt.tables) {
    // 11 fixed bytes per table before its descriptors.
    w.Put(16, t.table_type).Reserved(3).Put(13, t.table_type_PID).Reserved(3).Put(5, t.table_type_version_number);
    w.Put(32, t.number_bytes).Reserved(4).Put(12, t.descriptors.size()).Append(t.descriptors);
  }
  w.Reserved(4).Put(12, mgt.descriptors.size()).Append(mgt.descriptors);
  return EncodeSection(mgt.header, w.bytes);
}

inline Bytes EncodeVct(const VctSection& vct) {
  // The table_id alone decides the layout, so path_select and out_of_band of a terrestrial channel
  // are never written.
  const bool cable = vct.header.table_id == kTableIdCvct;
  BitWriter w;
  w.Put(8, vct.protocol_version).Put(8, vct.num_channels_in_section);
  for (const VctChannel& c : vct.channels) {
    for (char16_t unit : c.short_name) w.Put(16, unit);
    w.Reserved(4).Put(10, c.major_channel_number).Put(10, c.minor_channel_number).Put(8, c.modulation_mode);
    w.Put(32, c.carrier_frequency).Put(16, c.channel_TSID).Put(16, c.program_number);
    w.Put(2, c.ETM_location).Put(1, c.access_controlled).Put(1, c.hidden);
    if (cable)
      w.Put(1, c.path_select).Put(1, c.out_of_band);
    else
      w.Reserved(2);
    w.Put(1, c.hide_guide).Reserved(3).Put(6, c.service_type).Put(16, c.source_id);
    // This length and the one after the channels have 10 bits, not 12, so a loop may hold 1023
    // bytes at most.
    w.Reserved(6).Put(10, c.descriptors.size()).Append(c.descriptors);
  }
  w.Reserved(6).Put(10, vct.additional_descriptors.size()).Append(vct.additional_descriptors);
  return EncodeSection(vct.header, w.bytes);
}

inline Bytes EncodeAtscEit(const AtscEitSection& eit) {
  BitWriter w;
  w.Put(8, eit.protocol_version).Put(8, eit.num_events_in_section);
  for (const AtscEitEvent& e : eit.events) {
    w.Reserved(2).Put(14, e.event_id).Put(32, e.start_time).Reserved(2).Put(2, e.ETM_location);
    // The title's length has 8 bits: 255 bytes at most, its structure's own header included.
    w.Put(20, e.length_in_seconds).Put(8, e.title_text.size()).Append(e.title_text);
    w.Reserved(4).Put(12, e.descriptors.size()).Append(e.descriptors);
  }
  return EncodeSection(eit.header, w.bytes);
}

inline Bytes EncodeEtt(const EttSection& ett) {
  BitWriter w;
  // The message has no length field; it runs to the CRC_32.
  w.Put(8, ett.protocol_version).Put(32, ett.ETM_id).Append(ett.extended_text_message);
  return EncodeSection(ett.header, w.bytes);
}

inline Bytes EncodeStt(const SttSection& stt) {
  BitWriter w;
  w.Put(8, stt.protocol_version).Put(32, stt.system_time).Put(8, stt.GPS_UTC_offset).Put(16, stt.daylight_savings);
  // These descriptors have no length before them either, unlike the loops of the other tables.
  w.Append(stt.descriptors);
  return EncodeSection(stt.header, w.bytes);
}

inline Bytes EncodeDvbEit(const DvbEitSection& eit) {
  BitWriter w;
  w.Put(16, eit.transport_stream_id).Put(16, eit.original_network_id);
  w.Put(8, eit.segment_last_section_number).Put(8, eit.last_table_id);
  for (const DvbEitEvent& e : eit.events) {
    // 12 fixed bytes per event. start_time and duration go out as the raw coded values the struct
    // holds.
    w.Put(16, e.event_id).Put(40, e.start_time).Put(24, e.duration).Put(3, e.running_status);
    w.Put(1, e.free_CA_mode).Put(12, e.descriptors.size()).Append(e.descriptors);
  }
  return EncodeSection(eit.header, w.bytes);
}

// A multiple_string_structure of one string ("eng") of one uncompressed mode-0 segment.
inline Bytes PlainMultipleString(const std::string& text) {
  BitWriter w;
  w.Put(8, 1).Put(24, 0x656E67).Put(8, 1);  // one string in "eng" of one segment
  // Compression type, mode and byte count, so 8 bytes stand before the text: "Title" makes 13. The
  // count has 8 bits, which limits the text to 255 characters, or 247 if it is to fit an EIT
  // title.
  w.Put(8, 0x00).Put(8, 0x00).Put(8, text.size());
  for (char c : text) w.Put(8, uint8_t(c));
  return w.bytes;
}

// content_advisory_descriptor: per region its number and (dimension, value) pairs.
struct AdvisoryRegion {
  uint8_t region;
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
};
// Builds the whole descriptor, tag and length included, ready to be put into a descriptor loop.
inline Bytes ContentAdvisory(std::initializer_list<AdvisoryRegion> regions) {
  BitWriter w;
  // The second byte is a placeholder, since the length is known only once the regions are written.
  w.Put(8, 0x87).Put(8, 0).Reserved(2).Put(6, regions.size());
  for (const AdvisoryRegion& r : regions) {
    w.Put(8, r.region).Put(8, r.pairs.size());
    // Two bytes per pair; the value has 4 bits, so 0 to 15.
    for (auto [dimension, value] : r.pairs) w.Put(8, dimension).Reserved(4).Put(4, value);
    w.Put(8, 0);  // rating_description_length
  }
  // The length leaves out the tag and itself. One region with one pair makes 8 bytes, so it is 6.
  w.bytes[1] = uint8_t(w.bytes.size() - 2);
  return w.bytes;
}
