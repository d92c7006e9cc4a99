#include "tables/text/dvb_character_table.h"

namespace {

constexpr uint32_t kDefaultTable = 20269;  // ISO/IEC 6937

}  // namespace

DvbCharacterTable SelectDvbCharacterTable(const uint8_t* text, size_t count) {
  if (!text || count == 0) return {false, 0, 0};
  uint8_t first = text[0];
  uint32_t codePage = 0;
  switch (first) {
    // ISO/IEC 8859-5 to -15. 8859-10, -11 and -14 (28600, 28601, 28604) are no Windows code
    // pages: the conversion refuses them and those texts come out empty.
    case 0x01:
      codePage = 28595;
      break;
    case 0x02:
      codePage = 28596;
      break;
    case 0x03:
      codePage = 28597;
      break;
    case 0x04:
      codePage = 28598;
      break;
    case 0x05:
      codePage = 28599;
      break;
    case 0x06:
      codePage = 28600;
      break;
    case 0x07:
      codePage = 28601;
      break;
    case 0x09:
      codePage = 28603;
      break;
    case 0x0A:
      codePage = 28604;
      break;
    case 0x0B:
      codePage = 28605;
      break;
    case 0x10: {
      if (count < 3) return {false, 0, 0};
      unsigned n = unsigned(text[1]) << 8 | text[2];
      if (n >= 0x0001 && n <= 0x000F) return {true, 28590 + n, 3};
      return {true, kDefaultTable, 0};
    }
    case 0x11:
      return {true, 0, 1};
    case 0x12:
      codePage = 949;
      break;  // KS X 1001
    // GB-2312 as DVB carries it is EUC-CN, Windows code page 936 (52936 is the 7-bit HZ form).
    case 0x13:
      codePage = 936;
      break;
    case 0x14:
      codePage = 950;
      break;  // Big5
    case 0x15:
      codePage = 65001;
      break;  // UTF-8
    default:
      return {true, kDefaultTable, 0};
  }
  return {true, codePage, 1};
}
