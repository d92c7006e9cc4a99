// The dialog template reader on templates built byte by byte: both forms, fonts, menus, item
// fields and damaged templates.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/template_builder.h"
#include "ui/dialog_template.h"

namespace {

// The DS_SETFONT style bit. A template with it carries its own font; one without it gets the
// reader's default font.
constexpr uint32_t kSetFont = 0x40;

// Copies up to the first zero unit, so it relies on the reader having terminated the face.
std::u16string Face(const TemplateFont& font) { return std::u16string(font.face); }

// Walks the template as a caller does: the header gives the first offset, and each item read gives
// the next. A bad header returns an empty list; a bad item ends the walk and keeps the items
// before it, so the size can be below itemCount.
std::vector<TemplateItem> Items(const std::vector<uint8_t>& t) {
  TemplateHeader h;
  std::vector<TemplateItem> items;
  if (!ReadTemplateHeader(t.data(), t.size(), &h)) return items;
  size_t offset = h.firstItem;
  for (int i = 0; i < h.itemCount; ++i) {
    TemplateItem item;
    if (!ReadTemplateItem(t.data(), t.size(), h.extended, offset, &item)) break;
    items.push_back(item);
    offset = item.next;
  }
  return items;
}

TEST(DialogTemplate, ExtendedFormWithFontAndItems) {
  TemplateBuilder::Item title;
  title.x = 52;
  title.y = 0;
  title.cx = 192;
  title.cy = 32;
  title.id = 1024;
  title.style = 0x50000005;
  TemplateBuilder::Item bar;
  bar.x = 52;
  bar.cx = 243;
  bar.cy = 16;
  bar.id = 40124;  // ids above 16 bits' signed range stay whole
  bar.exStyle = 0x1;
  bar.className = u"msctls_progress32";
  bar.title = u"odd length";
  bar.extra = {1, 2, 3};  // creation data moves the next item
  TemplateBuilder::Item last;
  last.id = 7;
  last.className = u"";
  auto t = TemplateBuilder(true, kSetFont | 0x40000000)
               .Size(296, 48)
               .Font(9, 700, true, u"Verdana")
               .Add(title)
               .Add(bar)
               .Add(last)
               .Build();
  EXPECT_EQ(GetTemplateItemCount(t.data(), t.size()), 3);
  size_t first = GetFirstTemplateItem(t.data(), t.size());
  // Zero means failure here and would also pass the alignment check below, so it is ruled out
  // first.
  EXPECT_NE(first, 0u);
  EXPECT_EQ(first % 4, 0u);
  TemplateFont font;
  ASSERT_TRUE(ReadTemplateFont(t.data(), t.size(), &font));
  EXPECT_EQ(font.pointSize, 9);
  EXPECT_EQ(font.weight, 700);
  EXPECT_TRUE(font.italic);
  EXPECT_FALSE(font.hasMenu);
  EXPECT_EQ(Face(font), u"Verdana");
  TemplateHeader h;
  ASSERT_TRUE(ReadTemplateHeader(t.data(), t.size(), &h));
  EXPECT_TRUE(h.extended);
  EXPECT_EQ(h.cx, 296);
  EXPECT_EQ(h.cy, 48);
  EXPECT_EQ(h.style, kSetFont | 0x40000000u);

  auto items = Items(t);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, 1024u);
  EXPECT_EQ(items[0].x, 52);
  EXPECT_EQ(items[0].cx, 192);
  EXPECT_EQ(items[0].cy, 32);
  EXPECT_EQ(items[0].style, 0x50000005u);
  EXPECT_EQ(items[1].id, 40124u);
  EXPECT_EQ(items[1].cx, 243);
  EXPECT_EQ(items[1].exStyle, 1u);
  EXPECT_EQ(items[2].id, 7u);
  // The texts are two-byte units and the creation data is 3 bytes, so the item ends on an odd
  // offset; the reader has to round up to reach the next item.
  EXPECT_EQ(items[1].next % 4, 0u);
}

TEST(DialogTemplate, ClassicFormAndDefaults) {
  TemplateBuilder::Item a;
  // The classic form stores 16-bit ids. Read as signed, this one would widen to 0xFFFFFFFF.
  a.id = 0xFFFF;
  // Coordinates are signed: -3 is stored as 0xFFFD and must not come back as 65533.
  a.x = -3;
  TemplateBuilder::Item b;
  b.id = 1001;
  b.y = 20;
  // The menu lies ahead of the font and the items, so skipping it by a wrong length would spoil
  // every check below.
  auto t = TemplateBuilder(false, kSetFont).Menu(143).Font(-10, 0, false, u"Arial").Add(a).Add(b).Build();
  TemplateFont font;
  ASSERT_TRUE(ReadTemplateFont(t.data(), t.size(), &font));
  EXPECT_EQ(font.pointSize, -10);
  EXPECT_EQ(font.weight, 0);  // the classic form has no weight
  EXPECT_FALSE(font.italic);
  EXPECT_TRUE(font.hasMenu);
  EXPECT_EQ(Face(font), u"Arial");
  auto items = Items(t);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 0xFFFFu);
  EXPECT_EQ(items[0].x, -3);
  EXPECT_EQ(items[1].id, 1001u);
  EXPECT_EQ(items[1].y, 20);

  // Without DS_SETFONT: 8-point Tahoma of weight 400, in both forms.
  for (bool extended : {false, true}) {
    auto plain = TemplateBuilder(extended, 0).Add(b).Build();
    // On the first pass the font still holds Arial at -10 from above, so the defaults must really
    // be written over it.
    ASSERT_TRUE(ReadTemplateFont(plain.data(), plain.size(), &font));
    EXPECT_EQ(font.pointSize, 8);
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(Face(font), u"Tahoma");
    EXPECT_EQ(Items(plain).size(), 1u);
  }
}

TEST(DialogTemplate, DamagedTemplatesReadAsAbsent) {
  TemplateBuilder::Item item;
  item.id = 5;
  item.title = u"a longer title";
  auto t = TemplateBuilder(true, kSetFont).Add(item).Add(item).Build();
  // Every cut short of the whole: the header or an item no longer fits, and nothing is read past
  // the end (the sanitizers watch).
  size_t whole = Items(t).size();
  EXPECT_EQ(whole, 2u);
  for (size_t n = 0; n < t.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the cut leaves the allocation. A smaller size
    // passed over the whole buffer would hide it.
    std::vector<uint8_t> cut(t.begin(), t.begin() + n);
    EXPECT_LT(Items(cut).size(), whole) << n;
  }
  EXPECT_EQ(GetTemplateItemCount(nullptr, 0), -1);
  EXPECT_EQ(GetFirstTemplateItem(t.data(), 10), 0u);
  TemplateItem out;
  EXPECT_FALSE(ReadTemplateItem(t.data(), t.size(), true, 0, &out));
  // Subtracting this offset from the size would wrap around to a huge size_t.
  EXPECT_FALSE(ReadTemplateItem(t.data(), t.size(), true, t.size() + 4, &out));
  // A face longer than the field is cut and stays terminated.
  auto longFace = TemplateBuilder(true, kSetFont).Font(8, 400, false, std::u16string(40, u'x')).Build();
  TemplateFont font;
  ASSERT_TRUE(ReadTemplateFont(longFace.data(), longFace.size(), &font));
  // 40 characters come back as 31, leaving the last of 32 units for the terminator.
  EXPECT_EQ(Face(font).size(), 31u);
}

}  // namespace
