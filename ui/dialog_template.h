// Reads dialog resource templates: the header, its font block and the control items, in both
// the extended form (DLGTEMPLATEEX / DLGITEMTEMPLATEEX) and the classic one. Every read stays
// inside (data, size); a damaged template reads as absent instead of running past its end.
#pragma once

#include <cstddef>
#include <cstdint>

// DS_SETFONT and DS_SHELLFONT: a font block follows the title.
constexpr uint32_t kTemplateSetFont = 0x40;

struct TemplateFont {
  int pointSize;  // as stored; a negative size counts by its magnitude
  bool hasMenu;
  int weight;
  bool italic;
  char16_t face[32];  // NUL-terminated, cut to 31 units
};

struct TemplateHeader {
  bool extended;
  uint32_t style;
  uint32_t exStyle;
  uint16_t itemCount;
  int16_t x, y, cx, cy;
  TemplateFont font;
  size_t firstItem;  // offset of the first item, aligned to 4 bytes
};

struct TemplateItem {
  uint32_t style;
  uint32_t exStyle;
  int16_t x, y, cx, cy;
  uint32_t id;  // 16 bits in the classic form
  size_t next;  // offset of the item after this one
};

// The whole header; false when the template is too short for it.
bool ReadTemplateHeader(const uint8_t* data, size_t size, TemplateHeader* header);
// The item count, or -1 for a damaged template.
int GetTemplateItemCount(const uint8_t* data, size_t size);
// The offset of the first item, or 0 (never an item's place) for a damaged template.
size_t GetFirstTemplateItem(const uint8_t* data, size_t size);
// Point size, menu flag, weight, italic flag and face. Without a font block in the template:
// 8 points, weight 400, not italic, "Tahoma"; the classic form has no weight (0) nor italic.
bool ReadTemplateFont(const uint8_t* data, size_t size, TemplateFont* font);
// The item at `offset`, read in the template's own form; false when it does not fit.
bool ReadTemplateItem(const uint8_t* data, size_t size, bool extended, size_t offset, TemplateItem* item);
