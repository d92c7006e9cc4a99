#include "tables/names/psip_dump.h"

#include <cstdarg>
#include <cstdio>

#include "common/bounded_reader.h"
#include "common/modulation.h"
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

void Print(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(std::string& out, const char* format, ...) {
  char line[1200];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

// Decoded UTF-16 in the 8-bit dump: ASCII as it is, anything else as '?'.
std::string Narrow(const char16_t* text) {
  std::string s;
  for (; *text; ++text) s.push_back(*text < 0x80 ? char(*text) : '?');
  return s;
}

char Unit(char16_t c) { return c == 0 ? ' ' : c < 0x80 ? char(c) : '?'; }

class Printer {
 public:
  Printer(std::string& out, const PsipDumpServices& services) : out_(out), services_(services) {}

  void Section(const uint8_t* section, size_t length) {
    if (length < 3) return;
    switch (section[0]) {
      case 0x00:
        Pat(section, length);
        break;
      case 0x02:
        Pmt(section, length);
        break;
      case 0x42:
      case 0x46:
        Sdt(section, length);
        break;
      case 0x4E:
      case 0x50:
      case 0x51:
      case 0x52:
      case 0x53:
      case 0x54:
      case 0x55:
      case 0x56:
      case 0x57:
      case 0x58:
      case 0x59:
      case 0x5A:
      case 0x5B:
      case 0x5C:
      case 0x5D:
      case 0x5E:
      case 0x5F:
        DvbEit(section, length);
        break;
      case 0xC2:
        Nit(section, length);
        break;
      case 0xC4:
        Svct(section, length);
        break;
      case 0xC7:
        Mgt(section, length);
        break;
      case 0xC8:
      case 0xC9:
        Vct(section, length);
        break;
      case 0xCB:
        AtscEit(section, length);
        break;
      default:
        HeaderOnly(section, length);
        break;
    }
  }

  // Descriptors of a loop; one that runs past the loop ends it.
  void DumpDescriptors(const char* indent, BoundedReader loop) {
    while (loop.Remaining() >= 2) {
      uint8_t tag = loop.Peek(0);
      size_t size = 2 + loop.Peek(1);
      if (size > loop.Remaining()) return;
      DumpDescriptor(indent, tag, loop.Take(size) + 2, size - 2);
    }
  }

 private:
  struct Header {
    uint8_t tableId;
    bool syntax;
    int sectionLength;
    unsigned extension, version, currentNext, sectionNumber, lastSectionNumber;
  };

  static Header ReadHeader(const uint8_t* s, size_t length) {
    BoundedReader r(s, length);
    Header h{};
    h.tableId = r.U8();
    h.syntax = r.Bit();
    r.SkipBits(3);
    h.sectionLength = int(r.Bits(12));
    h.extension = r.U16();
    r.SkipBits(2);
    h.version = r.Bits(5);
    h.currentNext = r.Bits(1);
    h.sectionNumber = r.U8();
    h.lastSectionNumber = r.U8();
    return h;
  }

  // The bytes from `from` to the CRC_32.
  static BoundedReader Body(const uint8_t* s, size_t length, size_t from) {
    size_t end = length >= 4 ? length - 4 : 0;
    return from <= end ? BoundedReader(s + from, end - from) : BoundedReader(s, 0);
  }

  void VersionFields(const Header& h) {
    Print(out_, " Ver=%d", h.version);
    Print(out_, " current=%d", h.currentNext);
    Print(out_, " Section=%d/%d", h.sectionNumber + 1, h.lastSectionNumber + 1);
  }

  const char* TableName(uint8_t tableId) { return GetTableName(tableId, nameBuffer_, sizeof nameBuffer_); }

  // "    NAME LABEL=0x%04X Ver=%d current=%d Section=%d/%d\n": the first line of most tables.
  void HeaderLine(const char* name, const char* label, const Header& h) {
    Print(out_, "    %s", name);
    Print(out_, " %s=0x%04X", label, h.extension);
    VersionFields(h);
    Print(out_, "\n");
  }

  void Pat(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    HeaderLine("PAT", "TSID", h);
    Print(out_, "      program_count=%d\n", (h.sectionLength - 6) / 4);
    BoundedReader r = Body(s, length, 8);
    while (r.Remaining() >= 4) {
      unsigned program = r.U16();
      r.SkipBits(3);
      unsigned pid = r.Bits(13);
      Print(out_, "      Program Number: %5d,", program);
      if (program == 0)
        Print(out_, " network_PID: 0x%04x\n", pid);
      else
        Print(out_, " program_map_PID: 0x%04x\n", pid);
    }
  }

  void Pmt(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    HeaderLine("PMT", "TIDE", h);
    BoundedReader r = Body(s, length, 8);
    r.SkipBits(3);
    unsigned pcr = r.Bits(13);
    r.SkipBits(4);
    size_t infoLength = r.Bits(12);
    Print(out_, "      program_number = %d\n", h.extension);
    Print(out_, "      PCR PID = 0x%04X\n", pcr);
    DumpDescriptors("      ", r.Sub(infoLength));
    while (r.Ok() && r.Remaining() >= 5) {
      unsigned type = r.U8();
      r.SkipBits(3);
      unsigned pid = r.Bits(13);
      r.SkipBits(4);
      size_t esInfo = r.Bits(12);
      Print(out_, "        stream_type = 0x%02X (%-10s) ", type, GetStreamTypeName(type));
      Print(out_, "elementary_PID = 0x%04X ", pid);
      Print(out_, "ES_info_length = %d\n", int(esInfo));
      DumpDescriptors("        ", r.Sub(esInfo));
    }
  }

  void Sdt(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    Print(out_, "    %s", TableName(h.tableId));
    Print(out_, " TIDE=0x%04X", h.extension);
    VersionFields(h);
    Print(out_, " section_length=%d\n", h.sectionLength);
    BoundedReader r = Body(s, length, 8);
    unsigned network = r.U16();
    unsigned reserved = r.U8();
    Print(out_, "    SDT=0x%04X", network);
    Print(out_, " original_network_id=0x%04X", network);
    Print(out_, " reserved_for_future_use=0x%04X\n", reserved);
    while (r.Ok() && r.Remaining() >= 5) {
      unsigned service = r.U16();
      r.SkipBits(6);
      unsigned schedule = r.Bits(1), presentFollowing = r.Bits(1);
      unsigned running = r.Bits(3), freeCa = r.Bits(1);
      size_t loopLength = r.Bits(12);
      Print(out_, "      service_id=%d\n", service);
      Print(out_, "        EIT_schedule_flag=%d\n", schedule);
      Print(out_, "        EIT_present_following_flag=%d\n", presentFollowing);
      Print(out_, "        running_status=%d\n", running);
      Print(out_, "        free_CA_mode=%d\n", freeCa);
      Print(out_, "        descriptors_loop_length=%d\n", int(loopLength));
      DumpDescriptors("        ", r.Sub(loopLength));
    }
  }

  void DvbEit(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    HeaderLine(TableName(h.tableId), "service_id", h);
    BoundedReader r = Body(s, length, 8);
    Print(out_, "      transport_stream_id=%d\n", r.U16());
    Print(out_, "      original_network_id=%d\n", r.U16());
    Print(out_, "      segment_last_section_number=%d\n", r.U8());
    Print(out_, "      last_table_id=%d\n", r.U8());
    while (r.Ok() && r.Remaining() >= 12) {
      const uint8_t* event = r.Current();
      unsigned id = r.U16();
      unsigned mjd = r.U16();
      unsigned start = r.U24();
      unsigned duration = r.U24();
      r.SkipBits(4);
      size_t loopLength = r.Bits(12);
      char when[32];
      services_.formatLocalTime(when, sizeof when, DvbTimeToSeconds(event));
      Print(out_, "        event_id: 0x%04X\n", id);
      Print(out_, "        start_date = 0x%4X\n", mjd);
      Print(out_, "        start_date = %s\n", when);
      Print(out_, "        start_time = 0x%6X\n", start);
      Print(out_, "        duration = 0x%X\n", duration);
      Print(out_, "        descriptors_loop_length %d\n", int(loopLength));
      DumpDescriptors("          ", r.Sub(loopLength));
    }
  }

  void Nit(const uint8_t* s, size_t length) {
    BoundedReader r = Body(s, length, 4);
    unsigned firstIndex = r.U8();
    unsigned records = r.U8();
    r.SkipBits(4);
    unsigned subtype = r.Bits(4);
    Print(out_, "    NIT first_index:%3d\n", firstIndex);
    if (subtype == 1) {
      unsigned index = firstIndex;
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
        uint32_t frequency = first * (frequencyUnit ? 125000u : 10000u);
        for (unsigned c = 0; c < carriers; ++c) {
          Print(out_, "        index %3d frequency=%10u\n", index++, frequency);
          frequency += spacing * (spacingUnit ? 125000u : 10000u);
        }
        r.Skip(6);
        if (!SkipDescriptors(r, descriptors)) break;
      }
      Print(out_, "\n");
    } else if (subtype == 2) {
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

  static bool SkipDescriptors(BoundedReader& r, unsigned count) {
    for (unsigned d = 0; d < count && r.Ok(); ++d) {
      r.Skip(1);
      r.Skip(r.U8());
    }
    return r.Ok();
  }

  void Svct(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    BoundedReader r = Body(s, length, 3);
    r.SkipBits(3);
    unsigned protocol = r.Bits(5);
    unsigned medium = r.Bits(4), subtype = r.Bits(4);
    unsigned vctId = r.U16();
    Print(out_, "    S-VCT");
    Print(out_, " section_length=%d", h.sectionLength);
    Print(out_, " protocol_version=%d table_subtype=%d transmission_medium=%d VCT_ID=%d\n", protocol, subtype, medium,
          vctId);
    if (subtype == 0) {
      BoundedReader map = Body(s, length, 7);
      map.SkipBits(2);
      bool included = map.Bit();
      BoundedReader rec = Body(s, length, 13);
      unsigned count = rec.U8();
      Print(out_, "      number_of_VC_records=%d\n", count);
      Print(out_, "      descriptors_included=%d\n", included ? 1 : 0);
      for (unsigned i = 0; i < count && rec.Remaining() >= (included ? 10u : 9u); ++i) {
        BoundedReader one(rec.Current(), rec.Remaining());
        one.SkipBits(4);
        unsigned channel = one.Bits(12);
        one.SkipBits(3);
        bool application = one.Bit();
        Print(out_, "        channel=%4d", channel);
        const uint8_t* b = rec.Current();
        if (application)
          Print(out_, "\n");
        else
          Print(out_, " CDS=%3d program_number=%4d MMS=%3d\n", b[5], b[6] << 8 | b[7], b[8]);
        if (included) {
          unsigned descriptors = b[9];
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
      for (unsigned i = 0; i < bytes && dcm.Ok(); ++i) {
        bool defined = dcm.Bit();
        unsigned count = dcm.Bits(7);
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
    Header h = ReadHeader(s, length);
    HeaderLine(TableName(h.tableId), "TIDE", h);
    BoundedReader r = Body(s, length, 9);
    unsigned tables = r.U16();
    Print(out_, "      tables_defined: %d\n", tables);
    for (unsigned i = 0; i < tables && r.Remaining() >= 11; ++i) {
      unsigned type = r.U16();
      r.SkipBits(3);
      unsigned pid = r.Bits(13);
      r.SkipBits(3);
      unsigned version = r.Bits(5);
      uint32_t bytes = r.U32();
      r.SkipBits(4);
      size_t descriptorsLength = r.Bits(12);
      if (type == 0x0000) {
        Print(out_, "        VCT     PID 0x%04X TID 0x%02X Version: % 2d\n", pid, 0xC8, version);
      } else if (type == 0x0004) {
        Print(out_, "        ETT-%03d PID 0x%04X TID 0xCC Version: % 2d\n", 4, pid, version);
      } else if (type >= 0x0100 && type <= 0x017F) {
        Print(out_, "        EIT-%03d PID 0x%04X TID 0x%02X Version: % 2d\n", type - 0x100, pid, 0xCB, version);
      } else if (type >= 0x0200 && type <= 0x027F) {
        Print(out_, "        ETT-%03d PID 0x%04X TID 0xCC Version: % 2d\n", type - 0x200, pid, version);
      } else {
        char name[32];
        Print(out_, "        table_type: 0x%04X %s ", type, GetTableTypeName(uint16_t(type), name, sizeof name));
        Print(out_, "PID: 0x%04X ", pid);
        Print(out_, "Ver: %d ", version);
        Print(out_, "Bytes: %d ", int32_t(bytes));
        Print(out_, "descriptors_length: %d\n", int(descriptorsLength));
      }
      r.Skip(descriptorsLength);
    }
  }

  void Vct(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    const bool cable = h.tableId == 0xC9;
    HeaderLine(cable ? "CVCT" : "TVCT", "TSID", h);
    BoundedReader r = Body(s, length, 8);
    unsigned protocol = r.U8();
    unsigned channels = r.U8();
    Print(out_, "      protocol_version %8d\n", protocol);
    Print(out_, "      channel_count    %8d\n", channels);
    for (unsigned i = 0; i < channels && r.Remaining() >= 32; ++i) {
      const uint8_t* e = r.Take(32);
      unsigned major = (e[14] & 0x0F) << 6 | e[15] >> 2, minor = (e[15] & 0x03) << 8 | e[16];
      char16_t name[7];
      for (int k = 0; k < 7; ++k) name[k] = char16_t(e[2 * k] << 8 | e[2 * k + 1]);
      char service[48];
      Print(out_, "        channel=%d.%d ", major, minor);
      Print(out_, "        %c%c%c%c%c%c%c\n", Unit(name[0]), Unit(name[1]), Unit(name[2]), Unit(name[3]), Unit(name[4]),
            Unit(name[5]), Unit(name[6]));
      Print(out_, "        modulation_mode:      0x%02X\n", e[17]);
      Print(out_, "        carrier_frequency:    %d\n",
            int32_t(uint32_t(e[18]) << 24 | e[19] << 16 | e[20] << 8 | e[21]));
      Print(out_, "        channel_TSID:         0x%04X\n", e[22] << 8 | e[23]);
      Print(out_, "        program_number:       %d\n", e[24] << 8 | e[25]);
      Print(out_, "        ETM_location:         0x%X\n", e[26] >> 6);
      Print(out_, "        access_controlled:    %d\n", (e[26] >> 5) & 1);
      Print(out_, "        hidden:               %d\n", (e[26] >> 4) & 1);
      if (cable) {
        Print(out_, "        path_select:          %d\n", (e[26] >> 3) & 1);
        Print(out_, "        out_of_band:          %d\n", (e[26] >> 2) & 1);
      }
      Print(out_, "        hide_guide:           %d\n", (e[26] >> 1) & 1);
      Print(out_, "        service_type:         %s\n", GetServiceTypeName(e[27] & 0x3F, service, sizeof service));
      Print(out_, "        source_id:            0x%04X\n", e[28] << 8 | e[29]);
      size_t descriptorsLength = size_t(e[30] & 0x03) << 8 | e[31];
      Print(out_, "        descriptors_length:   %d\n", int(descriptorsLength));
      DumpDescriptors("          ", r.Sub(descriptorsLength));
    }
  }

  void AtscEit(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    HeaderLine(TableName(h.tableId), "source_id", h);
    BoundedReader r = Body(s, length, 9);
    unsigned events = r.U8();
    Print(out_, "      event_count=%d\n", events);
    for (unsigned i = 0; i < events && r.Remaining() >= 12; ++i) {
      r.SkipBits(2);
      unsigned id = r.Bits(14);
      uint32_t start = r.U32();
      r.SkipBits(2);
      unsigned etm = r.Bits(2);
      unsigned seconds = r.Bits(20);
      size_t titleLength = r.U8();
      BoundedReader title = r.Sub(titleLength);
      char16_t text[100];
      DecodeMultipleString(text, 100, title.Data(), title.Size());
      r.SkipBits(4);
      size_t descriptorsLength = r.Bits(12);
      char when[32];
      services_.formatGpsTime(when, sizeof when, start);
      Print(out_, "        event_id: 0x%04X\n", id);
      Print(out_, "        start_time = %s\n", when);
      Print(out_, "        ETM_location: 0x%X\n", etm);
      Print(out_, "        event_length = %d\n", seconds / 60);
      Print(out_, "        title_length %d\n", int(titleLength));
      Print(out_, "        title_text = %s\n", Narrow(text).c_str());
      Print(out_, "        descriptors_length %d\n", int(descriptorsLength));
      DumpDescriptors("          ", r.Sub(descriptorsLength));
    }
  }

  void HeaderOnly(const uint8_t* s, size_t length) {
    Header h = ReadHeader(s, length);
    if (h.syntax && length >= 8) {
      HeaderLine(TableName(h.tableId), "TIDE", h);
    } else {
      Print(out_, "    %s", TableName(h.tableId));
      Print(out_, " section_length:%d\n", h.sectionLength);
    }
  }

  void DumpDescriptor(const char* indent, uint8_t tag, const uint8_t* data, size_t size) {
    switch (tag) {
      case 0x09:
        if (size < 4) return;
        Print(out_, "        CA_system_ID = 0x%02X CA_PID = 0x%04X", data[0] << 8 | data[1],
              (data[2] & 0x1F) << 8 | data[3]);
        Print(out_, " private_data");
        for (size_t i = 2; i < size; ++i) Print(out_, " 0x%02X", data[i]);
        Print(out_, "\n");
        return;
      case 0x48: {
        BoundedReader r(data, size);
        unsigned type = r.U8();
        BoundedReader provider = r.Sub(r.U8());
        BoundedReader name = r.Sub(r.U8());
        Print(out_, "%s service_type 0x%02X\n", indent, type);
        Print(out_, "%s ", indent);
        for (size_t i = 0; i < provider.Size(); ++i) Print(out_, "%c", provider.Data()[i]);
        Print(out_, ":");
        const char* text = reinterpret_cast<const char*>(name.Data());
        int n = int(name.Size());
        if (n > 0 && uint8_t(text[0]) < 0x20) ++text, --n;  // a character-table selector
        Print(out_, "%.*s", n, text);
        Print(out_, "\n");
        return;
      }
      case 0x4D: {
        RawLine(indent, tag, data, size);
        BoundedReader r(data, size);
        r.Skip(3);  // language
        BoundedReader eventName = r.Sub(r.U8());
        BoundedReader text = r.Sub(r.U8());
        char16_t a[128], b[128];
        services_.decodeDvbText(a, 128, eventName.Data(), eventName.Size());
        services_.decodeDvbText(b, 128, text.Data(), text.Size());
        Print(out_, "%s%s:%s\n", indent, Narrow(a).c_str(), Narrow(b).c_str());
        return;
      }
      case 0x87:
        return;
      case 0xA0: {
        if (size == 0) return;
        char name[1024];
        DecodeMultipleStringAnsi(name, sizeof name, data, size);
        Print(out_, "%s  %s\n", indent, name);
        return;
      }
      case 0xA1: {
        if (size < 3 || (size - 3) % 6 != 0) return;
        Print(out_, "%spcr_pid=0x%x\n", indent, (data[0] & 0x1F) << 8 | data[1]);
        for (size_t at = 3; at + 6 <= size; at += 6) {
          const uint8_t* el = data + at;
          Print(out_, "%sstream_type = 0x%02X", indent, el[0]);
          Print(out_, " (%-12s)", GetStreamTypeName(el[0]));
          Print(out_, " PID = 0x%04X", (el[1] & 0x1F) << 8 | el[2]);
          Print(out_, " lang_code = %c%c%c\n", el[3] ? el[3] : ' ', el[4] ? el[4] : ' ', el[5] ? el[5] : ' ');
        }
        return;
      }
      default:
        RawLine(indent, tag, data, size);
        return;
    }
  }

  void RawLine(const char* indent, uint8_t tag, const uint8_t* data, size_t size) {
    Print(out_, "%s", indent);
    Print(out_, "Tag=0x%02X (%s), Len=%d  ", tag, GetDescriptorName(tag), int(size));
    for (size_t i = 0; i < size; ++i) Print(out_, " 0x%02X", data[i]);
    Print(out_, "\n");
  }

  std::string& out_;
  const PsipDumpServices& services_;
  char nameBuffer_[16];
};

}  // namespace

void FormatSection(std::string& out, const uint8_t* section, size_t length, const PsipDumpServices& services) {
  Printer(out, services).Section(section, length);
}

std::string FormatPsipDump(const SortedList<SectionNode>& store, const PsipDumpServices& services) {
  std::string out;
  SortedList<SectionNode>::Walk walk(store);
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
