/*
 * Decodes dialog templates by walking their variable-length fields in order, since each field's
 * place depends on the lengths before it. The header pass settles which form the template has and
 * where its items begin; the item count, first offset and font queries each run that whole pass
 * again. Items are then read one at a time: the caller passes the form and an offset, starting
 * from the header's firstItem and going on with each item's next.
 */
#include "ui/dialog_template.h"

#include <cstring>

#include "common/bounded_reader.h"

namespace {

constexpr uint16_t kExtendedSignature = 0xFFFF;

// Padding to the next multiple of `alignment`; the template's last field may end unpadded.
void SkipToAlignment(BoundedReader& r, size_t alignment) {
  // Alignment counts from the start of the template, not from its memory address: position 30 with
  // alignment 4 gives 2 misaligned and 2 bytes of padding, ending at 32.
  size_t misaligned = r.Position() % alignment;
  if (!misaligned) return;
  size_t pad = alignment - misaligned;
  r.Skip(pad < r.Remaining() ? pad : r.Remaining());
}

// A NUL-terminated UTF-16 string; copies at most capacity - 1 units into `out` when given.
void ReadString(BoundedReader& r, char16_t* out, size_t capacity) {
  size_t n = 0;
  for (;;) {
    uint16_t unit = r.U16LE();
    if (unit == 0 || r.Overrun()) break;
    // Units that don't fit are still consumed, so the reader ends up past the terminator whatever
    // the capacity.
    if (out && n + 1 < capacity) out[n++] = char16_t(unit);
  }
  if (out && capacity) out[n] = 0;
}

// A menu, class or title field: nothing (0x0000), an ordinal (0xFFFF and a number) or a string.
// Returns whether the field named something.
bool SkipNameOrOrdinal(BoundedReader& r) {
  uint16_t first = r.U16LE();
  if (first == 0x0000) return false;
  if (first == 0xFFFF) {
    r.U16LE();
    return true;
  }
  // The unit in `first` was already the string's first character; only the rest is left to skip.
  ReadString(r, nullptr, 0);
  return true;
}

void DefaultFont(TemplateFont* font, bool hasMenu) {
  static const char16_t kTahoma[] = u"Tahoma";
  font->pointSize = 8;
  font->hasMenu = hasMenu;
  font->weight = 400;
  font->italic = false;
  std::memcpy(font->face, kTahoma, sizeof kTahoma);
}

}  // namespace

bool ReadTemplateHeader(const uint8_t* data, size_t size, TemplateHeader* header) {
  BoundedReader r(data, size);
  std::memset(header, 0, sizeof *header);
  uint16_t version = r.U16LE();
  uint16_t signature = r.U16LE();
  header->extended = version == 1 && signature == kExtendedSignature;
  if (header->extended) {
    r.U32LE();  // help id
    header->exStyle = r.U32LE();
    header->style = r.U32LE();
  } else {
    // The four bytes just read belong to the classic form's style, so reading starts over.
    r = BoundedReader(data, size);
    header->style = r.U32LE();
    header->exStyle = r.U32LE();
  }
  header->itemCount = r.U16LE();
  header->x = int16_t(r.U16LE());
  header->y = int16_t(r.U16LE());
  header->cx = int16_t(r.U16LE());
  header->cy = int16_t(r.U16LE());
  bool hasMenu = SkipNameOrOrdinal(r);
  SkipNameOrOrdinal(r);       // window class
  ReadString(r, nullptr, 0);  // title
  // Set before the font block is looked at, so a template without one keeps these values; hasMenu
  // survives either way.
  DefaultFont(&header->font, hasMenu);
  if (header->style & kTemplateSetFont) {
    header->font.pointSize = int16_t(r.U16LE());
    if (header->extended) {
      header->font.weight = r.U16LE();
      header->font.italic = r.U8() != 0;
      r.U8();  // character set
    } else {
      header->font.weight = 0;
      header->font.italic = false;
    }
    ReadString(r, header->font.face, sizeof header->font.face / sizeof header->font.face[0]);
  }
  SkipToAlignment(r, 4);
  header->firstItem = r.Position();
  return r.Ok();
}

int GetTemplateItemCount(const uint8_t* data, size_t size) {
  TemplateHeader header;
  return ReadTemplateHeader(data, size, &header) ? header.itemCount : -1;
}

size_t GetFirstTemplateItem(const uint8_t* data, size_t size) {
  TemplateHeader header;
  return ReadTemplateHeader(data, size, &header) ? header.firstItem : 0;
}

bool ReadTemplateFont(const uint8_t* data, size_t size, TemplateFont* font) {
  TemplateHeader header;
  if (!ReadTemplateHeader(data, size, &header)) return false;
  *font = header.font;
  return true;
}

bool ReadTemplateItem(const uint8_t* data, size_t size, bool extended, size_t offset, TemplateItem* item) {
  std::memset(item, 0, sizeof *item);
  // Offset 0 is what GetFirstTemplateItem returns on failure, so that result can be passed
  // straight in and is refused.
  if (offset == 0 || offset > size) return false;
  BoundedReader r(data, size);
  r.Skip(offset);
  if (extended) {
    r.U32LE();  // help id
    item->exStyle = r.U32LE();
    item->style = r.U32LE();
  } else {
    item->style = r.U32LE();
    item->exStyle = r.U32LE();
  }
  item->x = int16_t(r.U16LE());
  item->y = int16_t(r.U16LE());
  item->cx = int16_t(r.U16LE());
  item->cy = int16_t(r.U16LE());
  item->id = extended ? r.U32LE() : r.U16LE();
  SkipNameOrOrdinal(r);  // class
  SkipNameOrOrdinal(r);  // title
  uint16_t extra = r.U16LE();
  r.Skip(extra);
  SkipToAlignment(r, 4);
  // Aligned to 4 bytes, except that after an unpadded last item it equals the template's size.
  item->next = r.Position();
  return r.Ok();
}
