// Builds dialog templates byte by byte, in the extended and the classic form, for the template
// reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Collects a dialog's style, size, menu, font and controls through setters that can be chained,
// and Build writes them out as one template. The constructor fixes the form, extended or classic,
// which decides the order and width of several fields. Build changes nothing and starts from an
// empty vector, so it can be called again after more Add calls. Values are written unchecked, and
// the font appears only if the style passed in has bit 0x40, which Font does not set.
class TemplateBuilder {
 public:
  struct Item {
    uint32_t style = 0x50000000;  // WS_CHILD | WS_VISIBLE
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 10, cy = 10;
    // Written whole in the extended form, but cut to its low 16 bits in the classic one.
    uint32_t id = 0;
    std::u16string className = u"GlassStatic";  // empty: the ordinal 0x0082 (static)
    std::u16string title;
    std::vector<uint8_t> extra;
  };

  TemplateBuilder(bool extended, uint32_t style) : extended_(extended), style_(style) {}

  TemplateBuilder& Size(int16_t cx, int16_t cy) {
    cx_ = cx;
    cy_ = cy;
    return *this;
  }
  TemplateBuilder& Menu(uint16_t ordinal) {
    menu_ = ordinal;
    return *this;
  }
  TemplateBuilder& Font(int16_t points, uint16_t weight, bool italic, std::u16string face) {
    points_ = points;
    weight_ = weight;
    italic_ = italic;
    face_ = std::move(face);
    return *this;
  }
  TemplateBuilder& Add(const Item& item) {
    items_.push_back(item);
    return *this;
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b;
    if (extended_) {
      // The words 1 and 0xFFFF are what mark a template as extended; a classic one begins directly
      // with its style.
      U16(b, 1);
      U16(b, 0xFFFF);
      U32(b, 0);  // help id
      U32(b, 0);  // extended style
      U32(b, style_);
    } else {
      U32(b, style_);
      U32(b, 0);
    }
    U16(b, uint16_t(items_.size()));
    U16(b, 0);
    U16(b, 0);
    U16(b, uint16_t(cx_));
    U16(b, uint16_t(cy_));
    // 0xFFFF announces an ordinal and a lone zero word means no menu, so ordinal 0 cannot be
    // expressed.
    if (menu_) {
      U16(b, 0xFFFF);
      U16(b, menu_);
    } else {
      U16(b, 0);
    }
    U16(b, 0);         // class
    Str(b, u"Title");  // title
    // DS_SETFONT. Without the bit a reader expects the items right after the title, so the font
    // must be left out.
    if (style_ & 0x40) {
      U16(b, uint16_t(points_));
      if (extended_) {
        U16(b, weight_);
        b.push_back(italic_ ? 1 : 0);
        b.push_back(1);  // character set
      }
      Str(b, face_);
    }
    for (const Item& item : items_) {
      Align(b);
      if (extended_) {
        U32(b, 0);
        U32(b, item.exStyle);
        U32(b, item.style);
      } else {
        U32(b, item.style);
        U32(b, item.exStyle);
      }
      U16(b, uint16_t(item.x));
      U16(b, uint16_t(item.y));
      U16(b, uint16_t(item.cx));
      U16(b, uint16_t(item.cy));
      if (extended_)
        U32(b, item.id);
      else
        U16(b, uint16_t(item.id));
      if (item.className.empty()) {
        U16(b, 0xFFFF);
        U16(b, 0x0082);
      } else {
        Str(b, item.className);
      }
      Str(b, item.title);
      // The length in bytes comes first; it is written as 0 when there is no extra data.
      U16(b, uint16_t(item.extra.size()));
      b.insert(b.end(), item.extra.begin(), item.extra.end());
    }
    return b;
  }

 private:
  static void U16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  static void U32(std::vector<uint8_t>& b, uint32_t v) {
    U16(b, uint16_t(v));
    U16(b, uint16_t(v >> 16));
  }
  static void Str(std::vector<uint8_t>& b, const std::u16string& s) {
    for (char16_t c : s) U16(b, uint16_t(c));
    U16(b, 0);
  }
  // Counts from the start of the template: at 30 bytes two zeros are added, at 32 none.
  static void Align(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
  }

  bool extended_;
  uint32_t style_;
  int16_t cx_ = 100, cy_ = 50;
  uint16_t menu_ = 0;
  int16_t points_ = 8;
  uint16_t weight_ = 400;
  bool italic_ = false;
  std::u16string face_ = u"Tahoma";
  std::vector<Item> items_;
};
