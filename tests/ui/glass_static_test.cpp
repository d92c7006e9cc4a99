// The "GlassStatic" label under Xvfb: its shades, border, text layout and "(Rec) " prefix drawn
// through WM_PRINTCLIENT, clicks reported to the parent, and a week-long guide cell far wider
// than any screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/glass_static.h"

namespace {

// The sizes of the off-screen bitmaps the label asked for, in order; `failBitmaps` answers each
// request with none.
std::vector<SIZE> g_bitmapSizes;
bool g_failBitmaps = false;
HBITMAP WatchedBitmap(HDC dc, int width, int height) {
  g_bitmapSizes.push_back({width, height});
  return g_failBitmaps ? nullptr : CreateCompatibleBitmap(dc, width, height);
}

constexpr COLORREF kWhite = 0xFFFFFF;

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Text pixels: near white and away from the border.
bool IsText(const Image& image, int x, int y) {
  COLORREF c = image.At(x, y);
  return GetRValue(c) > 0xE0 && GetGValue(c) > 0xE0 && GetBValue(c) > 0xE0 && x > 0 && y > 0 && x < image.width - 1 &&
         y < image.height - 1;
}

class GlassStatic : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUiClasses();
    Recorded().clear();
    parent = TestMainWindow(640, 200);
    ASSERT_TRUE(parent);
    font = CreateFontW(-11, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  }
  void TearDown() override {
    g_GlassBitmapMaker = saved;
    for (HWND child; (child = GetWindow(parent, GW_CHILD));) DestroyWindow(child);
    DeleteObject(font);
  }
  HWND Label(const wchar_t* text, DWORD bits, int x, int y, int w, int h, int id = 7, HWND owner = nullptr) {
    HWND label = CreateWindowExW(0, kGlassStaticClass, text, WS_CHILD | WS_VISIBLE | bits, x, y, w, h,
                                 owner ? owner : parent, HMENU(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, WPARAM(font), FALSE);
    return label;
  }

  HWND parent = nullptr;
  HFONT font = nullptr;
  GlassBitmapMaker saved = g_GlassBitmapMaker;
};

TEST(AddRgbSaturated, AddsPerChannelUpTo255) {
  EXPECT_EQ(AddRgbSaturated(0xC40000, 0x808080), 0xFF8080u);
  EXPECT_EQ(AddRgbSaturated(0xC40000, 0x101010), 0xD41010u);
  EXPECT_EQ(AddRgbSaturated(0x008080, 0x808080), 0x80FFFFu);
  EXPECT_EQ(AddRgbSaturated(0xFFFFFF, 0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(AddRgbSaturated(0x000000, 0x000000), 0x000000u);
  EXPECT_EQ(AddRgbSaturated(0x01FF02, 0x020103), 0x03FF05u);
}

TEST_F(GlassStatic, EmptyLabelIsTheTwoToneBoxWithAWhiteBorder) {
  struct Case {
    DWORD bits;
    COLORREF top, middle, base;
  } cases[] = {{0, 0xFF8080, 0xD41010, 0xC40000}, {kGlassHighlight, 0x80FFFF, 0x109090, 0x008080}};
  for (const Case& c : cases) {
    HWND label = Label(L"", c.bits, 0, 0, 200, 40);
    Image image = Capture(label, true);
    ASSERT_EQ(image.width, 200);
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {199, 39}, {0, 39}, {100, 0}, {0, 20}, {199, 20}, {100, 39}})
      EXPECT_EQ(image.At(x, y), kWhite) << x << "," << y;
    // The upper half runs from the light shade to the middle shade; the lower half is the base.
    EXPECT_TRUE(Near(image.At(100, 1), c.top, 12)) << std::hex << image.At(100, 1);
    EXPECT_TRUE(Near(image.At(100, 19), c.middle, 12)) << std::hex << image.At(100, 19);
    for (int y = 20; y < 39; ++y) EXPECT_EQ(image.At(100, y), c.base) << y;
    int text = 0;
    for (int y = 1; y < 39; ++y)
      for (int x = 1; x < 199; ++x) text += IsText(image, x, y);
    EXPECT_EQ(text, 0);
    SaveScreenshot(image, c.bits ? "glass_static_highlight" : "glass_static_empty");
    DestroyWindow(label);
  }
}

TEST_F(GlassStatic, RecordingPrefixReadsAsTheText) {
  HWND prefixed = Label(L"Evening News", kGlassRecording, 0, 0, 200, 24);
  HWND spelled = Label(L"(Rec) Evening News", 0, 0, 30, 200, 24);
  HWND plain = Label(L"Evening News", 0, 0, 60, 200, 24);
  Image a = Capture(prefixed, true), b = Capture(spelled, true), c = Capture(plain, true);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_NE(a.pixels, c.pixels);
  SaveScreenshot(a, "glass_static_rec");
}

TEST_F(GlassStatic, LongSingleLineIsCutInsideTheBox) {
  HWND label = Label(L"An extraordinarily long programme title that cannot fit", 0, 0, 0, 120, 20);
  Image image = Capture(label, true);
  int left = image.width, right = -1;
  for (int y = 1; y < image.height - 1; ++y)
    for (int x = 1; x < image.width - 1; ++x)
      if (IsText(image, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Drawn from the inset's left edge to (nearly) its right one, ending in the ellipsis.
  EXPECT_GE(left, 4);
  EXPECT_LT(left, 8);
  EXPECT_LT(right, 116);
  EXPECT_GT(right, 104);
  SaveScreenshot(image, "glass_static_ellipsis");
}

TEST_F(GlassStatic, MultiLineShowsOnlyWholeLinesCentred) {
  HWND label = Label(L"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen",
                     kGlassMultiLine | kGlassLeft, 0, 0, 120, 40);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  int inset = 40 - 4, lines = inset / tm.tmHeight, top = 2 + (inset - lines * tm.tmHeight) / 2;
  ASSERT_GE(lines, 1);
  Image image = Capture(label, true);
  int firstRow = image.height, lastRow = -1, leftmost = image.width;
  for (int y = 1; y < image.height - 1; ++y)
    for (int x = 1; x < image.width - 1; ++x)
      if (IsText(image, x, y)) {
        firstRow = std::min(firstRow, y);
        lastRow = std::max(lastRow, y);
        leftmost = std::min(leftmost, x);
      }
  EXPECT_GE(firstRow, top);
  EXPECT_LT(lastRow, top + lines * int(tm.tmHeight));
  // Text on the last whole line too.
  EXPECT_GE(lastRow, top + (lines - 1) * int(tm.tmHeight));
  EXPECT_LT(leftmost, 8);  // left-aligned
  SaveScreenshot(image, "glass_static_lines");
}

// Every pixel of the text shows: a label draws as many text pixels as the same text drawn with
// nothing cut off (DT_NOCLIP) over the same empty label, whatever glyph reaches past its advance
// at the end of the line.
TEST_F(GlassStatic, WholeLettersInEveryLayout) {
  struct Font {
    int height, weight;
    bool italic;
  } fonts[] = {{-11, 400, false}, {-14, 400, false}, {-17, 400, false}, {-14, 700, false}, {-16, 400, true},
               {-22, 700, true}};
  const wchar_t* texts[] = {L"QLN-HD", L"Film", L"Match", L"7.1", L"Evening News", L"Wolf"};
  const DWORD layouts[] = {0, kGlassLeft, kGlassRight, kGlassMultiLine, kGlassMultiLine | kGlassRight};
  constexpr int kWidth = 180, kHeight = 40;
  auto textPixels = [](const Image& image) {
    int n = 0;
    for (int y = 1; y < image.height - 1; ++y)
      for (int x = 1; x < image.width - 1; ++x) n += IsText(image, x, y);
    return n;
  };
  for (const Font& f : fonts) {
    HFONT face = CreateFontW(f.height, 0, 0, 0, f.weight, f.italic, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    for (const wchar_t* text : texts) {
      // The empty label, and the text drawn over it unclipped, one line centred in the inset.
      HWND empty = Label(L"", 0, 0, 0, kWidth, kHeight);
      const Image reference = DrawnPicture(kWidth, kHeight, [&](HDC dc) {
        SendMessageW(empty, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        HGDIOBJ oldFont = SelectObject(dc, face);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        SetTextColor(dc, kWhite);
        SetBkMode(dc, TRANSPARENT);
        const int top = 2 + (kHeight - 4 - int(tm.tmHeight)) / 2;
        RECT at = {4, top, kWidth - 4, top + int(tm.tmHeight)};
        DrawTextW(dc, text, -1, &at, DT_SINGLELINE | DT_CENTER | DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, oldFont);
      });
      DestroyWindow(empty);
      ASSERT_EQ(reference.width, kWidth);
      const int unclipped = textPixels(reference);
      ASSERT_GT(unclipped, 10) << f.height;
      for (DWORD layout : layouts) {
        HWND label = Label(text, layout, 0, 0, kWidth, kHeight);
        SendMessageW(label, WM_SETFONT, WPARAM(face), FALSE);
        EXPECT_EQ(textPixels(Capture(label, true)), unclipped)
            << "\"" << std::string(text, text + wcslen(text)) << "\" height " << f.height << " weight " << f.weight
            << " italic " << f.italic << " layout " << layout;
        if (f.height == -14 && f.weight == 400 && layout == 0 && text == texts[2])
          SaveScreenshot(ScreenCapture(label), "guide_cell_screen");  // as a guide cell shows "Match"
        DestroyWindow(label);
      }
    }
    DeleteObject(face);
  }
}

TEST_F(GlassStatic, ClicksReachTheParentAndFontsAreKept) {
  HWND label = Label(L"cell", 0, 0, 0, 80, 20, 0x8805);
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP})
    SendMessageW(label, m, 0, MAKELPARAM(3, 3));
  std::vector<RecordedMessage> expected = {{WM_COMMAND, 0x8805, WM_LBUTTONDOWN},
                                           {WM_COMMAND, 0x8805, WM_LBUTTONDBLCLK},
                                           {WM_COMMAND, 0x8805, WM_RBUTTONDOWN},
                                           {WM_COMMAND, 0x8805, WM_MBUTTONDOWN}};
  EXPECT_EQ(Recorded(), expected);
  EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), font);
  SendMessageW(label, WM_SETFONT, 0, TRUE);
  EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), nullptr);
  // A new text is drawn at once.
  SendMessageW(label, WM_SETFONT, WPARAM(font), FALSE);
  Image before = Capture(label, true);
  SetWindowTextW(label, L"changed");
  Image after = Capture(label, true);
  EXPECT_NE(before.pixels, after.pixels);
  wchar_t text[16];
  GetWindowTextW(label, text, 16);
  EXPECT_STREQ(text, L"changed");
}

// What WM_PRINTCLIENT draws of `window` into a device context showing `width` x `height`
// pixels from client x = `left` on.
Image PrintPart(HWND window, int left, int width, int height) {
  return DrawnPicture(width, height, [&](HDC dc) {
    SetViewportOrgEx(dc, -left, 0, nullptr);
    SendMessageW(window, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
  });
}

// A week-long guide cell: 7 days at 400 pixels an hour. Only the part on screen is painted, and
// it looks exactly like a small label of the same text.
TEST_F(GlassStatic, WeekLongCellPaintsItsVisiblePart) {
  constexpr int kWidth = 67200, kView = 400, kHeight = 30, kLeft = kWidth / 2 - kView / 2;
  HWND cell = Label(L"Evening News", kGlassRecording, -kLeft, 0, kWidth, kHeight);
  RECT r;
  GetWindowRect(cell, &r);
  ASSERT_EQ(r.right - r.left, kWidth);
  HWND small = Label(L"Evening News", kGlassRecording, 0, 50, kView, kHeight);
  Image reference = Capture(small, true);

  // Printed through a device context that shows the middle of the cell: the bitmap is the size
  // of that middle, and without a bitmap the label paints the same straight into the context.
  g_GlassBitmapMaker = WatchedBitmap;
  for (bool fail : {false, true}) {
    g_failBitmaps = fail;
    g_bitmapSizes.clear();
    Image middle = PrintPart(cell, kLeft, kView, kHeight);
    ASSERT_EQ(g_bitmapSizes.size(), 1u) << fail;
    EXPECT_EQ(g_bitmapSizes[0].cx, kView) << fail;
    EXPECT_EQ(g_bitmapSizes[0].cy, kHeight) << fail;
    int differing = 0, text = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 1; x < kView - 1; ++x) {
        differing += middle.At(x, y) != reference.At(x, y);
        text += IsText(middle, x, y);
      }
    EXPECT_EQ(differing, 0) << fail;
    EXPECT_GT(text, 20) << fail;
    if (!fail) SaveScreenshot(middle, "glass_static_week_cell");
  }

  // Painted on screen through WM_PAINT: the parent clips the cell to its own 640 pixels, and only
  // the part asked for is painted.
  UpdateWindow(parent);
  for (bool fail : {false, true}) {
    g_failBitmaps = fail;
    g_bitmapSizes.clear();
    RECT part = {kLeft + 100, 5, kLeft + 300, 25};
    InvalidateRect(cell, &part, TRUE);
    UpdateWindow(parent);
    ASSERT_EQ(g_bitmapSizes.size(), 1u) << fail;
    EXPECT_EQ(g_bitmapSizes[0].cx, 200) << fail;
    EXPECT_EQ(g_bitmapSizes[0].cy, 20) << fail;
    HDC windowDc = GetDC(parent);
    for (auto [x, y] : {std::pair{200, 15}, {150, 8}, {299, 24}})
      EXPECT_EQ(GetPixel(windowDc, x, y), reference.At(x, y)) << fail << " " << x << "," << y;
    ReleaseDC(parent, windowDc);
  }
  g_failBitmaps = false;
}

}  // namespace
