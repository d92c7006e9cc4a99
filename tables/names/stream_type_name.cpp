/*
 * Translates a stream_type into a fixed label through a single switch. The labels are string
 * literals, so callers supply no buffer and must not modify or free the result.
 */
#include "tables/names/stream_type_name.h"

const char* GetStreamTypeName(unsigned streamType) {
  // Higher bits are dropped before the lookup: 0x11B becomes 0x1B and gives "H.264 Video".
  switch (streamType & 0xFF) {
    case 0x00:
      return "Reserved";
    case 0x01:
      return "MPEG-1 Video";
    case 0x02:
      return "MPEG-2 Video";
    case 0x03:
      return "MPEG-1 Audio";
    case 0x04:
      return "MPEG-2 Audio";
    case 0x05:
      return "ISO 13818-1 private sections";
    case 0x06:
      return "PES";
    case 0x07:
      return "ISO 13522 MHEG";
    case 0x08:
      return "ISO 13818-1 DSM-CC";
    case 0x09:
    case 0x0E:
      return "ISO 13818-1 auxiliary";
    case 0x0A:
      return "ISO 13818-6 multi-protocol encap";
    // Three codes share this label, so a label can't always be mapped back to one stream_type.
    case 0x0B:
    case 0x0D:
    case 0x14:
      return "dsm-cc";
    case 0x0C:
      return "ISO 13818-6 stream descriptors";
    case 0x0F:
      return "AAC Audio";
    case 0x10:
      return "MPEG-4 Video";
    case 0x11:
      return "MPEG-4 LATM AAC Audio";
    case 0x12:
      return "MPEG-4 generic";
    case 0x13:
      return "ISO 14496-1 SL-packetized";
    case 0x1B:
      return "H.264 Video";
    case 0x80:
      return "DigiCipher II Video";
    case 0x81:
      return "A52/AC-3 Audio";
    case 0x82:
      return "HDMV DTS Audio";
    case 0x83:
      return "LPCM Audio";
    case 0x84:
    case 0x94:
      return "SDDS Audio";
    case 0x85:
      return "ATSC Program ID";
    case 0x86:
      return "DTS-HD Audio";
    case 0x87:
      return "E-AC-3 Audio";
    case 0x8A:
      return "DTS Audio";
    case 0x91:
      return "A52b/AC-3 Audio";
    case 0x92:
      return "DVD_SPU vls Subtitle";
    case 0x95:
      return "data";
    case 0xA0:
      return "MSCODEC Video";
    case 0xC2:
      return "PES Packet";
    case 0xEA:
      return "Private ES (VC-1)";
    // Codes without a case, such as 0x15, end here, so the result is never null. 0x00 has its own
    // label above.
    default:
      return "unknown";
  }
}
