/*
 * Decodes SCSU into UTF-16 as a small state machine: eight movable dynamic windows, the index of
 * the active one, and a flag for single-byte or Unicode mode. Each pass of the loop reads one byte
 * as text or as a tag, and a tag may take operands, quote a character, move a window or switch the
 * mode. Output keeps the writes within capacity and splits characters above U+FFFF.
 */
#include "tables/text/scsu_decoder.h"

#include "common/bounded_reader.h"

namespace {

constexpr uint32_t kStaticWindows[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
constexpr uint32_t kDefaultDynamicWindows[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
constexpr uint32_t kFixedOffsets[7] = {0x00C0, 0x0250, 0x0370, 0x0530, 0x3040, 0x30A0, 0xFF60};
constexpr uint32_t kReserved = 0xFFFFFFFF;

// Single-byte mode tags.
constexpr uint8_t SQ0 = 0x01, SQ7 = 0x08, SDX = 0x0B, SQU = 0x0E, SCU = 0x0F;
constexpr uint8_t SC0 = 0x10, SC7 = 0x17, SD0 = 0x18, SD7 = 0x1F;
// Unicode mode tags.
constexpr uint8_t UC0 = 0xE0, UC7 = 0xE7, UD0 = 0xE8, UD7 = 0xEF, UQU = 0xF0, UDX = 0xF1, URS = 0xF2;

// Maps a window operand to its start: 0x08 gives 0x0400, while 0x68 gives 0x3400 + 0xAC00 =
// 0xE000, jumping over 0x3400 to 0xDFFF. 0x00 and 0xA8 to 0xF8 are reserved.
uint32_t WindowOffset(uint8_t x) {
  if (x >= 0x01 && x <= 0x67) return uint32_t(x) * 0x80;
  if (x >= 0x68 && x <= 0xA7) return uint32_t(x) * 0x80 + 0xAC00;
  if (x >= 0xF9) return kFixedOffsets[x - 0xF9];
  return kReserved;
}

class Output {
 public:
  Output(char16_t* dest, size_t capacity) : dest_(dest), capacity_(capacity) {}
  size_t Written() const { return written_; }
  bool Full() const { return written_ >= capacity_; }
  // False when the character does not fit (then nothing of it is written).
  bool Put(uint32_t c) {
    if (c <= 0xFFFF) {
      if (Full()) return false;
      dest_[written_++] = char16_t(c);
      return true;
    }
    // U+1F600 leaves 0xF600 after the subtraction, giving 0xD83D and 0xDE00. The room for both
    // halves is checked before either is written.
    if (c > 0x10FFFF || capacity_ - written_ < 2) return false;
    c -= 0x10000;
    dest_[written_++] = char16_t(0xD800 + (c >> 10));
    dest_[written_++] = char16_t(0xDC00 + (c & 0x3FF));
    return true;
  }

 private:
  char16_t* dest_;
  size_t capacity_;
  size_t written_ = 0;
};

}  // namespace

size_t DecodeScsu(char16_t* dest, size_t capacity, const uint8_t* bytes, size_t count) {
  BoundedReader in(bytes, count);
  Output out(dest, capacity);
  uint32_t dynamic[8];
  for (int i = 0; i < 8; ++i) dynamic[i] = kDefaultDynamicWindows[i];
  unsigned active = 0;
  bool unicodeMode = false;

  while (!in.AtEnd() && !out.Full()) {
    uint8_t b = in.U8();
    if (!unicodeMode) {
      if (b >= 0x80) {
        // With window 2 at its default 0x0400, byte 0xB0 gives U+0430.
        if (!out.Put(dynamic[active] + (b - 0x80))) break;
      } else if (b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b >= 0x20) {
        if (!out.Put(b)) break;
      } else if (b >= SQ0 && b <= SQ7) {
        uint8_t q = in.U8();
        if (in.Overrun()) break;
        // A quote uses its window for one character and leaves the active one alone: 0x05 0x14
        // takes static window 4 and gives U+2014.
        uint32_t c = q < 0x80 ? kStaticWindows[b - SQ0] + q : dynamic[b - SQ0] + (q - 0x80);
        if (!out.Put(c)) break;
      } else if (b == SQU) {
        uint16_t u = in.U16();
        if (in.Overrun() || !out.Put(u)) break;
      } else if (b == SCU) {
        unicodeMode = true;
      } else if (b >= SC0 && b <= SC7) {
        active = b - SC0;
      } else if (b >= SD0 && b <= SD7) {
        uint32_t offset = WindowOffset(in.U8());
        if (in.Overrun() || offset == kReserved) break;
        active = b - SD0;
        dynamic[active] = offset;
      } else if (b == SDX) {
        uint16_t v = in.U16();
        if (in.Overrun()) break;
        // The top three bits pick the window and the low 13 its start: 0x21EC sets window 1 to
        // 0x1F600.
        active = v >> 13;
        dynamic[active] = 0x10000 + 0x80 * uint32_t(v & 0x1FFF);
      } else {
        break;  // reserved tag
      }
      continue;
    }

    if (b >= UC0 && b <= UC7) {
      active = b - UC0;
      unicodeMode = false;
    } else if (b >= UD0 && b <= UD7) {
      uint32_t offset = WindowOffset(in.U8());
      if (in.Overrun() || offset == kReserved) break;
      active = b - UD0;
      dynamic[active] = offset;
      unicodeMode = false;
    } else if (b == UQU) {
      // Quotes a unit whose high byte would otherwise be read as a tag, such as 0xE041.
      uint16_t u = in.U16();
      if (in.Overrun() || !out.Put(u)) break;
    } else if (b == UDX) {
      uint16_t v = in.U16();
      if (in.Overrun()) break;
      active = v >> 13;
      dynamic[active] = 0x10000 + 0x80 * uint32_t(v & 0x1FFF);
      unicodeMode = false;
    } else if (b == URS) {
      break;
    } else {
      // Any other byte is the high half of a unit: 0x4E 0x2D gives U+4E2D.
      uint8_t low = in.U8();
      if (in.Overrun() || !out.Put(uint32_t(b) << 8 | low)) break;
    }
  }
  return out.Written();
}
