/*
 * Turns stored broadcast table sections into readable text. FormatPsipDump walks the store and
 * writes a heading when the channel or PID changes; FormatSection hands a section to a Printer,
 * which picks a routine by table id, decodes the bytes and appends lines to the caller's string.
 * Most routines print the fields of a section decoder, while the two SCTE 65 tables are read bit
 * by bit here. Descriptor loops of the decoded tables go through DumpDescriptors. Time formatting
 * and DVB text decoding come from the caller's PsipDumpServices.
 */
#include "tables/names/psip_dump.h"

#include <cstdarg>
#include <cstdio>

#include "common/bounded_reader.h"
#include "common/modulation.h"
#include "common/psi_section.h"
#include "tables/sections/atsc_eit_section.h"
#include "tables/sections/content_advisory_descriptor.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/dvb_eit_section.h"
#include "tables/sections/mgt_section.h"
#include "tables/sections/pat_section.h"
#include "tables/sections/pmt_section.h"
#include "tables/sections/sdt_section.h"
#include "tables/sections/service_descriptor.h"
#include "tables/sections/short_event_descriptor.h"
#include "tables/sections/vct_section.h"
#include "tables/names/descriptor_name.h"
#include "tables/sections/dvb_time.h"
#include "tables/names/modulation_name.h"
#include "tables/text/multiple_string.h"
#include "tables/names/service_type_name.h"
#include "tables/names/stream_type_name.h"
#include "tables/names/table_name.h"
#include "tables/names/table_type_name.h"
#include "tables/names/channel_map_name.h"

namespace {

// The attribute has the compiler check the arguments against the format, counting the string as
// parameter 1.
void Print(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(std::string& out, const char* format, ...) {
  char line[1200];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the text needed, which can exceed the buffer: if 1500 characters
  // were needed, the 1199 that fit are appended. A negative result means an error and adds
  // nothing.
  if (n > 0) out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

// Decoded UTF-16 in the 8-bit dump: ASCII as it is, anything else as '?'.
std::string Narrow(const char16_t* text) {
  std::string s;
  // Works by UTF-16 unit and stops at the zero, so the text must be terminated, and a surrogate
  // pair becomes two question marks.
  for (; *text; ++text) s.push_back(*text < 0x80 ? char(*text) : '?');
  return s;
}

// One unit of a fixed-width name: zero padding becomes spaces, so the printed width stays the
// same.
char Unit(char16_t c) { return c == 0 ? ' ' : c < 0x80 ? char(c) : '?'; }

// Writes a section's text. It holds references to the output string and the services, so it must
// not live longer than either.
class Printer {
 public:
  Printer(std::string& out, const PsipDumpServices& services) : out_(out), services_(services) {}

  void Section(const uint8_t* section, size_t length) {
    if (length < kShortHeaderSize) return;
    const uint8_t tableId = SectionTableId(section);
    if (tableId == kTableIdPat) {
      Pat(section, length);
    } else if (tableId == kTableIdPmt) {
      Pmt(section, length);
    } else if (IsSdt(tableId)) {
      Sdt(section, length);
    } else if (IsDvbEitActual(tableId)) {
      DvbEit(section, length);
    } else if (tableId == kTableIdNit) {
      Nit(section, length);
    } else if (tableId == kTableIdSvct) {
      Svct(section, length);
    } else if (tableId == kTableIdMgt) {
      Mgt(section, length);
    } else if (IsVct(tableId)) {
      Vct(section, length);
    } else if (tableId == kTableIdAtscEit) {
      AtscEit(section, length);
    } else {
      HeaderOnly(section, length);
    }
  }

  // The whole descriptors of a loop; one that runs past the loop ends it.
  void DumpDescriptors(const char* indent, std::span<const uint8_t> loop) {
    DescriptorLoop descriptors(loop);
    Descriptor d;
    while (descriptors.Next(d) && d.Whole()) DumpDescriptor(indent, d);
  }

 private:
  // The printers below print what the decoder got out of the section: a stored section passed
  // its checks and decodes whole; of any other, what lies before the fault.

  void VersionFields(const SectionHeader& h) {
    Print(out_, " Ver=%d", h.version_number);
    Print(out_, " current=%d", h.current_next_indicator ? 1 : 0);
    // Sections are numbered from 0 in the stream and shown from 1, so section 0 with a last
    // section of 2 prints 1/3.
    Print(out_, " Section=%d/%d", h.section_number + 1, h.last_section_number + 1);
  }

  // The name may lie in nameBuffer_, which the next call can overwrite, so the callers print it
  // before asking for another.
  const char* TableName(uint8_t tableId) { return GetTableName(tableId, nameBuffer_, sizeof nameBuffer_); }

  // "    NAME LABEL=0x%04X Ver=%d current=%d Section=%d/%d\n": the first line of most tables.
  void HeaderLine(const char* name, const char* label, const SectionHeader& h) {
    // table_id_extension means something different from table to table, so the caller supplies the
    // label: TSID for the PAT, service_id for the DVB guide.
    Print(out_, "    %s", name);
    Print(out_, " %s=0x%04X", label, h.table_id_extension);
    VersionFields(h);
    Print(out_, "\n");
  }

  void Pat(const uint8_t* s, size_t length) {
    PatSection pat;
    DecodePat(s, length, pat);
    HeaderLine("PAT", "TSID", pat.header);
    // section_length counts 5 header bytes, 4 bytes per program and 4 of CRC, so n programs give 9
    // + 4n. Taking off 6 leaves 4n + 3, and the division drops the 3: a length of 17 gives 11 / 4
    // = 2 programs, and an empty table's 9 gives 0.
    Print(out_, "      program_count=%d\n", (int(pat.header.section_length) - 6) / 4);
    for (const PatProgram& program : pat.programs) {
      Print(out_, "      Program Number: %5d,", program.program_number);
      // In a PAT, program number 0 carries the PID of the network information instead of a program
      // map.
      if (program.program_number == 0)
        Print(out_, " network_PID: 0x%04x\n", program.PID);
      else
        Print(out_, " program_map_PID: 0x%04x\n", program.PID);
    }
  }

  void Pmt(const uint8_t* s, size_t length) {
    PmtSection pmt;
    DecodePmt(s, length, pmt);
    HeaderLine("PMT", "TIDE", pmt.header);
    Print(out_, "      program_number = %d\n", pmt.program_number);
    Print(out_, "      PCR PID = 0x%04X\n", pmt.PCR_PID);
    DumpDescriptors("      ", pmt.program_info);
    for (const PmtStream& stream : pmt.streams) {
      Print(out_, "        stream_type = 0x%02X (%-10s) ", stream.stream_type, GetStreamTypeName(stream.stream_type));
      Print(out_, "elementary_PID = 0x%04X ", stream.elementary_PID);
      Print(out_, "ES_info_length = %d\n", int(stream.descriptors.size()));
      DumpDescriptors("        ", stream.descriptors);
    }
  }

  void Sdt(const uint8_t* s, size_t length) {
    SdtSection sdt;
    DecodeSdt(s, length, sdt);
    Print(out_, "    %s", TableName(sdt.header.table_id));
    Print(out_, " TIDE=0x%04X", sdt.header.table_id_extension);
    VersionFields(sdt.header);
    Print(out_, " section_length=%d\n", sdt.header.section_length);
    Print(out_, "    SDT=0x%04X", sdt.original_network_id);
    Print(out_, " original_network_id=0x%04X", sdt.original_network_id);
    Print(out_, " reserved_for_future_use=0x%04X\n", sdt.reserved_future_use);
    for (const SdtService& service : sdt.services) {
      Print(out_, "      service_id=%d\n", service.service_id);
      Print(out_, "        EIT_schedule_flag=%d\n", service.EIT_schedule_flag ? 1 : 0);
      Print(out_, "        EIT_present_following_flag=%d\n", service.EIT_present_following_flag ? 1 : 0);
      Print(out_, "        running_status=%d\n", service.running_status);
      Print(out_, "        free_CA_mode=%d\n", service.free_CA_mode ? 1 : 0);
      Print(out_, "        descriptors_loop_length=%d\n", int(service.descriptors.size()));
      DumpDescriptors("        ", service.descriptors);
    }
  }

  void DvbEit(const uint8_t* s, size_t length) {
    DvbEitSection eit;
    DecodeDvbEit(s, length, eit);
    HeaderLine(TableName(eit.header.table_id), "service_id", eit.header);
    Print(out_, "      transport_stream_id=%d\n", eit.transport_stream_id);
    Print(out_, "      original_network_id=%d\n", eit.original_network_id);
    Print(out_, "      segment_last_section_number=%d\n", eit.segment_last_section_number);
    Print(out_, "      last_table_id=%d\n", eit.last_table_id);
    for (const DvbEitEvent& event : eit.events) {
      char when[32];
      // The start is printed three ways: the date and the time of day as hex fields, and between
      // them the local time made from the whole value.
      services_.formatLocalTime(when, sizeof when, DvbTimeToSeconds(event.start_time));
      Print(out_, "        event_id: 0x%04X\n", event.event_id);
      Print(out_, "        start_date = 0x%4X\n", DvbStartDate(event.start_time));
      Print(out_, "        start_date = %s\n", when);
      Print(out_, "        start_time = 0x%6X\n", DvbStartTimeOfDay(event.start_time));
      Print(out_, "        duration = 0x%X\n", event.duration);
      Print(out_, "        descriptors_loop_length %d\n", int(event.descriptors.size()));
      DumpDescriptors("          ", event.descriptors);
    }
  }

  // SCTE 65 network information: only the dump reads it.
  void Nit(const uint8_t* s, size_t length) {
    // Byte 3, the protocol version, is passed over; the 4 bits skipped below are the transmission
    // medium.
    BoundedReader r = Body(s, length, 4);
    unsigned firstIndex = r.U8();
    unsigned records = r.U8();
    r.SkipBits(4);
    unsigned subtype = r.Bits(4);
    Print(out_, "    NIT first_index:%3d\n", firstIndex);
    // Subtype 1 lists carrier frequencies and subtype 2 modulation modes; for others just the
    // first line is printed.
    if (subtype == 1) {
      // Runs on from record to record, so carriers are numbered across the whole section.
      unsigned index = firstIndex;
      // A record's fixed part is 6 bytes (1 + 2 + 2 + 1). The inner reader takes the fields while
      // r stays at the record's start, so the later Skip(6) lands on the descriptors.
      for (unsigned i = 0; i < records && r.Remaining() >= 6; ++i) {
        BoundedReader rec(r.Current(), r.Remaining());
        unsigned carriers = rec.U8();
        unsigned spacingUnit = rec.Bits(1);
        rec.SkipBits(1);
        unsigned spacing = rec.Bits(14);
        unsigned frequencyUnit = rec.Bits(1);
        unsigned first = rec.Bits(15);
        unsigned descriptors = rec.U8();
        Print(out_, "      CDS number_of_carriers:%d\n", carriers);
        // The unit bit selects steps of 125 kHz or 10 kHz. With first 5700 and spacing 600, both
        // in 10 kHz steps, three carriers print 57000000, 63000000 and 69000000. The largest
        // 15-bit value times 125000 is 4095875000, which still fits in 32 bits.
        uint32_t frequency = first * (frequencyUnit ? 125000u : 10000u);
        for (unsigned c = 0; c < carriers; ++c) {
          Print(out_, "        index %3d frequency=%10u\n", index++, frequency);
          frequency += spacing * (spacingUnit ? 125000u : 10000u);
        }
        r.Skip(6);
        // With the descriptors cut short, the next record's start is unknown, so the walk ends.
        if (!SkipDescriptors(r, descriptors)) break;
      }
      Print(out_, "\n");
    } else if (subtype == 2) {
      // Here the fixed part is 7 bytes: 1 for the two 4-bit fields, 1 for the split flag and
      // format, 4 for the symbol rate and 1 for the descriptor count.
      for (unsigned i = 0; i < records && r.Remaining() >= 7; ++i) {
        BoundedReader rec(r.Current(), r.Remaining());
        unsigned system = rec.Bits(4), inner = rec.Bits(4);
        unsigned split = rec.Bits(1);
        rec.SkipBits(2);
        unsigned format = rec.Bits(5);
        rec.SkipBits(4);
        unsigned symbolRate = rec.Bits(28);
        unsigned descriptors = rec.U8();
        Print(out_, "      MMS transmission_system:%d\n", system);
        Print(out_, "        inner_coding_mode:%d\n", inner);
        Print(out_, "        split_bitstream_mode:%d\n", split);
        Print(out_, "        modulation_format:%d\n", format);
        Print(out_, "        symbol_rate():%d\n", symbolRate);
        Print(out_, "        descriptor_count:%d\n", descriptors);
        r.Skip(7);
        if (!SkipDescriptors(r, descriptors)) break;
      }
    }
  }

  // Steps over count descriptors, each a tag byte, a length byte and that many data bytes: 80 02
  // AA BB moves the reader by 4. False means that the section ended first.
  static bool SkipDescriptors(BoundedReader& r, unsigned count) {
    for (unsigned d = 0; d < count && r.Ok(); ++d) {
      r.Skip(1);
      r.Skip(r.U8());
    }
    return r.Ok();
  }

  // The bytes from `from` to the CRC_32.
  static BoundedReader Body(const uint8_t* s, size_t length, size_t from) {
    // A section shorter than its CRC, or a start beyond the end, gives an empty reader instead of
    // a wrapped-around size. With length 20 and from 7, the reader covers 9 bytes, 7 to 15.
    size_t end = length >= kSectionCrcSize ? length - kSectionCrcSize : 0;
    return from <= end ? BoundedReader(s + from, end - from) : BoundedReader(s, 0);
  }

  // SCTE 65 short-form virtual channel table: only the dump reads it.
  void Svct(const uint8_t* s, size_t length) {
    const SectionHeader h = SectionHeaderOf(s, length);
    BoundedReader r = Body(s, length, 3);
    r.SkipBits(3);
    unsigned protocol = r.Bits(5);
    unsigned medium = r.Bits(4), subtype = r.Bits(4);
    unsigned vctId = r.U16();
    Print(out_, "    S-VCT");
    Print(out_, " section_length=%d", h.section_length);
    Print(out_, " protocol_version=%d table_subtype=%d transmission_medium=%d VCT_ID=%d\n", protocol, subtype, medium,
          vctId);
    if (subtype == 0) {
      // Just the descriptors flag is needed from bytes 7 to 12; the record count sits at byte 13.
      BoundedReader map = Body(s, length, 7);
      map.SkipBits(2);
      bool included = map.Bit();
      BoundedReader rec = Body(s, length, 13);
      unsigned count = rec.U8();
      Print(out_, "      number_of_VC_records=%d\n", count);
      Print(out_, "      descriptors_included=%d\n", included ? 1 : 0);
      // A record has 9 bytes, or 10 when a descriptor count follows; that many must remain before
      // it is read.
      for (unsigned i = 0; i < count && rec.Remaining() >= (included ? 10u : 9u); ++i) {
        BoundedReader one(rec.Current(), rec.Remaining());
        one.SkipBits(4);
        unsigned channel = one.Bits(12);
        one.SkipBits(3);
        bool application = one.Bit();
        one.Skip(2);  // the rest of the flags byte, then source_id
        unsigned cds = one.U8();
        unsigned program = one.U16();
        unsigned mms = one.U8();
        // Belongs to this record only when descriptors are included; otherwise the value is left
        // unused.
        unsigned descriptors = one.U8();
        Print(out_, "        channel=%4d", channel);
        if (application)
          Print(out_, "\n");
        else
          Print(out_, " CDS=%3d program_number=%4d MMS=%3d\n", cds, program, mms);
        if (included) {
          rec.Skip(10);
          if (!SkipDescriptors(rec, descriptors)) break;
        } else {
          rec.Skip(9);
        }
      }
    } else if (subtype == 1) {
      BoundedReader dcm = Body(s, length, 7);
      dcm.SkipBits(4);
      unsigned channel = dcm.Bits(12);
      dcm.SkipBits(1);
      unsigned bytes = dcm.Bits(7);
      // Each byte is a run: the top bit says whether its channels are defined, the low 7 bits how
      // many there are. From channel 2, the bytes 8C 05 81 print 2-13, pass over 14 to 18 and
      // print 19.
      for (unsigned i = 0; i < bytes && dcm.Ok(); ++i) {
        bool defined = dcm.Bit();
        unsigned count = dcm.Bits(7);
        // Past the end the values read mean nothing, so the run is not printed.
        if (dcm.Overrun()) break;
        if (defined) {
          if (count == 1)
            Print(out_, "        channels =%d\n", channel);
          else
            Print(out_, "        channels =%d-%d\n", channel, channel + count - 1);
        }
        channel += count;
      }
    }
  }

  void Mgt(const uint8_t* s, size_t length) {
    MgtSection mgt;
    DecodeMgt(s, length, mgt);
    HeaderLine(TableName(mgt.header.table_id), "TIDE", mgt.header);
    Print(out_, "      tables_defined: %d\n", mgt.tables_defined);
    for (const MgtTable& table : mgt.tables) {
      const unsigned type = table.table_type, pid = table.table_type_PID, version = table.table_type_version_number;
      if (type == kMgtTerrestrialVctCurrent) {
        Print(out_, "        VCT     PID 0x%04X TID 0x%02X Version: % 2d\n", pid, kTableIdTvct, version);
      } else if (type == kMgtChannelEtt) {
        Print(out_, "        ETT-%03d PID 0x%04X TID 0x%02X Version: % 2d\n", 4, pid, kTableIdEtt, version);
      } else if (IsMgtEit(table.table_type)) {
        // The guide tables take a range of types, and the number shown is the distance from its
        // start: kMgtEitFirst + 3 prints EIT-003.
        Print(out_, "        EIT-%03d PID 0x%04X TID 0x%02X Version: % 2d\n", type - kMgtEitFirst, pid, kTableIdAtscEit,
              version);
      } else if (IsMgtEventEtt(table.table_type)) {
        Print(out_, "        ETT-%03d PID 0x%04X TID 0x%02X Version: % 2d\n", type - kMgtEventEttFirst, pid,
              kTableIdEtt, version);
      } else {
        char name[32];
        Print(out_, "        table_type: 0x%04X %s ", type, GetTableTypeName(table.table_type, name, sizeof name));
        Print(out_, "PID: 0x%04X ", pid);
        Print(out_, "Ver: %d ", version);
        Print(out_, "Bytes: %d ", int32_t(table.number_bytes));
        Print(out_, "descriptors_length: %d\n", int(table.descriptors.size()));
      }
    }
  }

  void Vct(const uint8_t* s, size_t length) {
    VctSection vct;
    DecodeVct(s, length, vct);
    // The two channel tables share one layout; path_select and out_of_band are printed for the
    // cable one alone, where those bits are defined.
    const bool cable = vct.header.table_id == kTableIdCvct;
    HeaderLine(cable ? "CVCT" : "TVCT", "TSID", vct.header);
    Print(out_, "      protocol_version %8d\n", vct.protocol_version);
    Print(out_, "      channel_count    %8d\n", vct.num_channels_in_section);
    for (const VctChannel& c : vct.channels) {
      const char16_t* name = c.short_name;
      char service[48];
      Print(out_, "        channel=%d.%d ", c.major_channel_number, c.minor_channel_number);
      Print(out_, "        %c%c%c%c%c%c%c\n", Unit(name[0]), Unit(name[1]), Unit(name[2]), Unit(name[3]), Unit(name[4]),
            Unit(name[5]), Unit(name[6]));
      Print(out_, "        modulation_mode:      0x%02X\n", c.modulation_mode);
      Print(out_, "        carrier_frequency:    %d\n", int32_t(c.carrier_frequency));
      Print(out_, "        channel_TSID:         0x%04X\n", c.channel_TSID);
      Print(out_, "        program_number:       %d\n", c.program_number);
      Print(out_, "        ETM_location:         0x%X\n", c.ETM_location);
      Print(out_, "        access_controlled:    %d\n", c.access_controlled ? 1 : 0);
      Print(out_, "        hidden:               %d\n", c.hidden ? 1 : 0);
      if (cable) {
        Print(out_, "        path_select:          %d\n", c.path_select ? 1 : 0);
        Print(out_, "        out_of_band:          %d\n", c.out_of_band ? 1 : 0);
      }
      Print(out_, "        hide_guide:           %d\n", c.hide_guide ? 1 : 0);
      Print(out_, "        service_type:         %s\n", GetServiceTypeName(c.service_type, service, sizeof service));
      Print(out_, "        source_id:            0x%04X\n", c.source_id);
      Print(out_, "        descriptors_length:   %d\n", int(c.descriptors.size()));
      DumpDescriptors("          ", c.descriptors);
    }
  }

  void AtscEit(const uint8_t* s, size_t length) {
    AtscEitSection eit;
    DecodeAtscEit(s, length, eit);
    HeaderLine(TableName(eit.header.table_id), "source_id", eit.header);
    Print(out_, "      event_count=%d\n", eit.num_events_in_section);
    for (const AtscEitEvent& event : eit.events) {
      char16_t text[100];
      DecodeMultipleString(text, 100, event.title_text.data(), event.title_text.size());
      char when[32];
      // ATSC start times count GPS seconds, so they are formatted by a different service than
      // those of the DVB guide.
      services_.formatGpsTime(when, sizeof when, event.start_time);
      Print(out_, "        event_id: 0x%04X\n", event.event_id);
      Print(out_, "        start_time = %s\n", when);
      Print(out_, "        ETM_location: 0x%X\n", event.ETM_location);
      // Whole minutes, rounded down: 5430 seconds print as 90.
      Print(out_, "        event_length = %d\n", event.length_in_seconds / 60);
      // Counts the bytes of the coded title, not the characters of the decoded one.
      Print(out_, "        title_length %d\n", int(event.title_text.size()));
      Print(out_, "        title_text = %s\n", Narrow(text).c_str());
      Print(out_, "        descriptors_length %d\n", int(event.descriptors.size()));
      DumpDescriptors("          ", event.descriptors);
    }
  }

  void HeaderOnly(const uint8_t* s, size_t length) {
    const SectionHeader h = SectionHeaderOf(s, length);
    // The long header exists only with the syntax indicator set, and is used only when the bytes
    // for it are there; otherwise the line has just the name and the length.
    if (h.section_syntax_indicator && length >= kLongHeaderSize) {
      HeaderLine(TableName(h.table_id), "TIDE", h);
    } else {
      Print(out_, "    %s", TableName(h.table_id));
      Print(out_, " section_length:%d\n", h.section_length);
    }
  }

  // Chooses a layout by tag. Tags with a case of their own do not get the raw hex line, apart from
  // the short event, which prints it before its decoded text; the rest fall to RawLine.
  void DumpDescriptor(const char* indent, const Descriptor& d) {
    const uint8_t* data = d.data.data();
    const size_t size = d.data.size();
    switch (d.descriptor_tag) {
      case 0x09: {  // CA_descriptor
        // The system id and the PID take 4 bytes; a shorter descriptor prints nothing.
        if (size < 4) return;
        BoundedReader r(data, size);
        unsigned system = r.U16();
        r.SkipBits(3);
        unsigned pid = r.Bits(13);
        Print(out_, "        CA_system_ID = 0x%02X CA_PID = 0x%04X", system, pid);
        // descriptor_length - 2 byte groups, from the one after CA_system_ID.
        Print(out_, " private_data");
        // The PID bytes therefore appear again: the data 06 04 E1 23 AA prints system 0x604, PID
        // 0x0123 and then 0xE1 0x23 0xAA.
        for (uint8_t b : d.data.subspan(2)) Print(out_, " 0x%02X", b);
        Print(out_, "\n");
        return;
      }
      case kServiceDescriptorTag: {
        ServiceDescriptor service;
        DecodeServiceDescriptor(d.data, service);
        Print(out_, "%s service_type 0x%02X\n", indent, service.service_type);
        Print(out_, "%s ", indent);
        for (uint8_t c : service.service_provider_name) Print(out_, "%c", c);
        Print(out_, ":");
        std::span<const uint8_t> name = service.service_name;
        if (!name.empty() && name[0] < 0x20) name = name.subspan(1);  // a character-table selector
        // The name is a span without a terminating zero, so its size bounds the print.
        Print(out_, "%.*s", int(name.size()), reinterpret_cast<const char*>(name.data()));
        Print(out_, "\n");
        return;
      }
      case kShortEventTag: {
        RawLine(indent, d);
        ShortEventDescriptor event;
        DecodeShortEvent(d.data, event);
        char16_t a[128], b[128];
        services_.decodeDvbText(a, 128, event.event_name.data(), event.event_name.size());
        services_.decodeDvbText(b, 128, event.text.data(), event.text.size());
        Print(out_, "%s%s:%s\n", indent, Narrow(a).c_str(), Narrow(b).c_str());
        return;
      }
      // A content advisory prints nothing, not even its raw bytes.
      case kContentAdvisoryTag:
        return;
      case 0xA0: {  // extended_channel_name_descriptor
        if (size == 0) return;
        char name[1024];
        DecodeMultipleStringAnsi(name, sizeof name, data, size);
        Print(out_, "%s  %s\n", indent, name);
        return;
      }
      case 0xA1: {  // service_location_descriptor
        // Three bytes come first (PID and element count), then 6 per element: type 1, PID 2,
        // language 3. A size of 15 gives 2 elements; a size that does not fit this pattern prints
        // nothing, so the loop cannot stop inside an element.
        if (size < 3 || (size - 3) % 6 != 0) return;
        BoundedReader r(data, size);
        r.SkipBits(3);
        Print(out_, "%spcr_pid=0x%x\n", indent, r.Bits(13));
        r.Skip(1);  // number_elements: the length says how many
        while (!r.AtEnd()) {
          unsigned type = r.U8();
          r.SkipBits(3);
          unsigned pid = r.Bits(13);
          char language[3];
          for (char& c : language) c = char(r.U8());
          Print(out_, "%sstream_type = 0x%02X", indent, type);
          Print(out_, " (%-12s)", GetStreamTypeName(uint8_t(type)));
          Print(out_, " PID = 0x%04X", pid);
          Print(out_, " lang_code = %c%c%c\n", language[0] ? language[0] : ' ', language[1] ? language[1] : ' ',
                language[2] ? language[2] : ' ');
        }
        return;
      }
      default:
        RawLine(indent, d);
        return;
    }
  }

  void RawLine(const char* indent, const Descriptor& d) {
    Print(out_, "%s", indent);
    Print(out_, "Tag=0x%02X (%s), Len=%d  ", d.descriptor_tag, GetDescriptorName(d.descriptor_tag), int(d.data.size()));
    // Printed byte by byte, so the line limit in Print does not cut a long descriptor.
    for (uint8_t b : d.data) Print(out_, " 0x%02X", b);
    Print(out_, "\n");
  }

  std::string& out_;
  const PsipDumpServices& services_;
  char nameBuffer_[16];
};

}  // namespace

void FormatSection(std::string& out, const uint8_t* section, size_t length, const PsipDumpServices& services) {
  // A fresh Printer per section: nothing carries over, and the text is added after what out
  // already holds.
  Printer(out, services).Section(section, length);
}

// Relies on the order of the store: a heading is written when a key differs from the one before,
// so the sections of one channel and PID must be neighbours.
std::string FormatPsipDump(const SortedList<SectionNode>& store, const PsipDumpServices& services) {
  std::string out;
  SortedList<SectionNode>::Walk walk(store);
  // Needed because previous starts at 0, which the fields of a real key may equal; without it the
  // first headings could be missing.
  bool first = true;
  int64_t previous = 0;
  while (SectionNode* node = walk.TakeNext()) {
    int64_t key = node->link.key;
    // Modulation, channel map and physical channel are the key's top 24 bits.
    if (first || (uint64_t(key) >> 40) != (uint64_t(previous) >> 40))
      Print(out, "%s %s %d\n", GetModulationName(ModulationFromByte(SectionKeyModulation(key))),
            GetChannelMapName(SectionKeyChannelMap(key)), SectionKeyPhysical(key));
    if (first || SectionKeyPid(key) != SectionKeyPid(previous)) Print(out, "  PID=0x%04X\n", SectionKeyPid(key));
    FormatSection(out, node->section, node->length, services);
    first = false;
    previous = key;
  }
  return out;
}
