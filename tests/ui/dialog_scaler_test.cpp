// The dialog rescaler on the displays' and the control panel's own templates under Wine: at 96
// pixels per inch it must lay them out exactly as the dialog manager did, and at other scales by
// the base units of the scaled font; fonts are owned and restored, re-entry from WM_SIZE is
// harmless, and a missing control stops the layout.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "resources/osd_ids.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog_scaler.h"
#include "ui/dialog_template.h"

namespace {

HMODULE Module() { return GetModuleHandleW(nullptr); }

struct LoadedTemplate {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

LoadedTemplate LoadTemplate(int id) {
  LoadedTemplate t;
  HRSRC r = FindResourceW(Module(), MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!r) return t;
  t.data = static_cast<const uint8_t*>(LockResource(LoadResource(Module(), r)));
  t.size = SizeofResource(Module(), r);
  return t;
}

std::vector<TemplateItem> TemplateItems(int id) {
  LoadedTemplate t = LoadTemplate(id);
  TemplateHeader h;
  std::vector<TemplateItem> items;
  if (!t.data || !ReadTemplateHeader(t.data, t.size, &h)) return items;
  size_t offset = h.firstItem;
  for (int i = 0; i < h.itemCount; ++i) {
    TemplateItem item;
    if (!ReadTemplateItem(t.data, t.size, h.extended, offset, &item)) break;
    items.push_back(item);
    offset = item.next;
  }
  return items;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LOGFONTW FontOf(HFONT font) {
  LOGFONTW lf = {};
  GetObjectW(font, sizeof lf, &lf);
  return lf;
}

// Base units of the template font at a scale, measured here on a font of our own.
struct BaseUnits {
  int h, v;
};
BaseUnits Measure(int points, double scale, const wchar_t* face) {
  HFONT font = CreateFontW(-int(points * scale / 72 + 0.5), 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                           0, face);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SIZE size;
  GetTextExtentPoint32W(dc, L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return {int((size.cx / 26 + 1) / 2), int(tm.tmHeight)};
}

int Units(int value, int base, int divisor) { return int(double(value) * base / divisor + 0.5); }

INT_PTR CALLBACK PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class DialogScaler : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUiClasses();
    parent = TestMainWindow(900, 600);
  }
  void TearDown() override {
    for (HWND child; (child = GetWindow(parent, GW_CHILD));) DestroyWindow(child);
  }
  HWND Create(int id, DLGPROC proc = PlainDlgProc) {
    HWND d = CreateDialogParamW(Module(), MAKEINTRESOURCEW(id), parent, proc, 0);
    EXPECT_TRUE(d) << id;
    return d;
  }
  HWND parent = nullptr;
};

// The Part's templates, in dialog units.
TEST_F(DialogScaler, ShippedTemplatesHaveTheirLayoutAndUniqueIds) {
  struct Expect {
    int templateId, itemCount, cx, cy;
  } sizes[] = {{IDD_BANNER, 8, 296, 48},
               {IDD_DESCRIPTION, 1, 296, 79},
               {IDD_STATUS, 1, 104, 16},
               {IDD_VOLUME, 2, 295, 16},
               {IDD_CONTROL_PANEL, 38, 275, 49}};
  for (const Expect& e : sizes) {
    LoadedTemplate t = LoadTemplate(e.templateId);
    ASSERT_TRUE(t.data) << e.templateId;
    TemplateHeader h;
    ASSERT_TRUE(ReadTemplateHeader(t.data, t.size, &h));
    EXPECT_TRUE(h.extended);
    EXPECT_EQ(h.itemCount, e.itemCount) << e.templateId;
    EXPECT_EQ(h.cx, e.cx);
    EXPECT_EQ(h.cy, e.cy);
    EXPECT_EQ(h.font.pointSize, 8);
    EXPECT_EQ(std::u16string(h.font.face), u"Tahoma");
    std::set<uint32_t> ids;
    for (const TemplateItem& item : TemplateItems(e.templateId))
      EXPECT_TRUE(ids.insert(item.id).second) << e.templateId << " repeats " << item.id;
    EXPECT_EQ(int(ids.size()), e.itemCount);
  }
  struct Place {
    int templateId;
    uint32_t id;
    int x, y, cx, cy;
  } places[] = {
      {130, 1021, 0, 0, 52, 16},    {130, 1022, 0, 16, 52, 16},   {130, 1023, 0, 32, 52, 16},
      {130, 1024, 52, 0, 192, 32},  {130, 1025, 52, 32, 192, 16}, {130, 1026, 244, 0, 52, 16},
      {130, 1027, 244, 16, 52, 16}, {130, 1029, 244, 32, 52, 16}, {122, 1030, 0, 0, 296, 79},
      {143, 1074, 0, 0, 104, 16},   {120, 1069, 0, 0, 52, 16},    {120, 1044, 52, 0, 243, 16},
      {165, 1040, 2, 2, 23, 15},    {165, 1041, 2, 17, 23, 15},   {165, 1010, 26, 1, 23, 15},
      {165, 1013, 26, 17, 23, 15},  {165, 1037, 54, 2, 23, 15},   {165, 1048, 54, 17, 23, 15},
      {165, 1038, 78, 2, 23, 15},   {165, 1043, 78, 17, 23, 15},  {165, 1021, 105, 2, 15, 15},
      {165, 1026, 169, 2, 15, 15},  {165, 1025, 105, 17, 15, 15}, {165, 1030, 169, 17, 15, 15},
      {165, 1008, 185, 2, 15, 15},  {165, 1068, 185, 17, 15, 15}, {165, 1046, 221, 2, 15, 15},
      {165, 1020, 205, 9, 15, 15},  {165, 1019, 237, 10, 15, 15}, {165, 1018, 221, 17, 15, 15},
      {165, 40124, 257, 3, 15, 15}, {165, 1121, 257, 18, 15, 15},
  };
  for (const Place& p : places) {
    bool found = false;
    for (const TemplateItem& item : TemplateItems(p.templateId)) {
      if (item.id != p.id) continue;
      found = true;
      EXPECT_EQ(item.x, p.x) << p.id;
      EXPECT_EQ(item.y, p.y) << p.id;
      EXPECT_EQ(item.cx, p.cx) << p.id;
      EXPECT_EQ(item.cy, p.cy) << p.id;
    }
    EXPECT_TRUE(found) << p.templateId << " lacks " << p.id;
  }
  // The description's label wraps and is left-aligned.
  EXPECT_EQ(TemplateItems(122)[0].style & 0xFF, 0x5u);
}

// At the screen's own 96 pixels per inch the rescaler repeats the dialog manager's layout: an
// independent check of its base units and rounding.
TEST_F(DialogScaler, AtNinetySixItMatchesTheDialogManager) {
  for (int id : {IDD_BANNER, IDD_DESCRIPTION, IDD_STATUS, IDD_VOLUME, IDD_CONTROL_PANEL}) {
    HWND dialog = Create(id);
    ASSERT_TRUE(dialog);
    RECT before = RectIn(dialog, parent);
    std::map<HWND, RECT> controls;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls[c] = RectIn(c, dialog);
    CDialogScaler scaler;
    scaler.Apply(Module(), dialog, id, 96, 10, 20);
    RECT after = RectIn(dialog, parent);
    EXPECT_EQ(after.left, 10);
    EXPECT_EQ(after.top, 20);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << id;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << id;
    for (auto& [c, r] : controls) {
      EXPECT_TRUE(SameRect(RectIn(c, dialog), r)) << id << " control " << GetDlgCtrlID(c);
      // The slider keeps no font.
      if (GetDlgCtrlID(c) != IDC_PANEL_POSITION) {
        EXPECT_EQ(HFONT(SendMessageW(c, WM_GETFONT, 0, 0)), scaler.ScaledFont()) << GetDlgCtrlID(c);
      }
    }
    // 8 points at 96 pixels per inch: 10.67 + 0.5, truncated.
    EXPECT_EQ(FontOf(scaler.ScaledFont()).lfHeight, -11);
    EXPECT_STREQ(FontOf(scaler.ScaledFont()).lfFaceName, L"Tahoma");
    DestroyWindow(dialog);
  }
}

TEST_F(DialogScaler, ScalesByTheBaseUnitsOfTheScaledFont) {
  HWND dialog = Create(IDD_BANNER);
  ASSERT_TRUE(dialog);
  CDialogScaler scaler;
  for (double scale : {48.0, 123.4285, 192.0, 296.2}) {
    scaler.Apply(Module(), dialog, IDD_BANNER, scale, 3, 4);
    EXPECT_EQ(FontOf(scaler.ScaledFont()).lfHeight, -int(8 * scale / 72 + 0.5)) << scale;
    BaseUnits b = Measure(8, scale, L"Tahoma");
    RECT r = RectIn(dialog, parent);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right - r.left, Units(296, b.h, 4)) << scale;
    EXPECT_EQ(r.bottom - r.top, Units(48, b.v, 8)) << scale;
    for (const TemplateItem& item : TemplateItems(IDD_BANNER)) {
      HWND c = GetDlgItem(dialog, int(item.id));
      RECT cr = RectIn(c, dialog);
      EXPECT_EQ(cr.left, Units(item.x, b.h, 4));
      EXPECT_EQ(cr.top, Units(item.y, b.v, 8));
      EXPECT_EQ(cr.right - cr.left, Units(item.cx, b.h, 4));
      EXPECT_EQ(cr.bottom - cr.top, Units(item.cy, b.v, 8));
    }
  }
  // Centred: by the width the dialog has after scaling.
  scaler.ApplyCentred(Module(), dialog, IDD_BANNER, 192, 7);
  RECT r = RectIn(dialog, parent);
  EXPECT_EQ(r.left, (900 - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, 7);
  DestroyWindow(dialog);
}

TEST_F(DialogScaler, OneScaledFontAliveAndRestoreGivesTheOldFontBack) {
  HWND dialog = Create(IDD_VOLUME);
  ASSERT_TRUE(dialog);
  HFONT original = HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0));
  HWND label = GetDlgItem(dialog, IDC_VOLUME_LABEL);
  ASSERT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), original);
  CDialogScaler scaler;
  scaler.Apply(Module(), dialog, IDD_VOLUME, 150, 0, 0);
  HFONT first = scaler.ScaledFont();
  EXPECT_EQ(GetObjectType(first), DWORD(OBJ_FONT));
  scaler.Apply(Module(), dialog, IDD_VOLUME, 200, 0, 0);
  HFONT second = scaler.ScaledFont();
  EXPECT_EQ(GetObjectType(first), 0u);  // deleted
  EXPECT_EQ(GetObjectType(second), DWORD(OBJ_FONT));
  EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), second);
  scaler.Restore();
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0)), original);
  EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), original);
  EXPECT_EQ(scaler.Dialog(), nullptr);
  scaler.Restore();  // nothing applied: nothing happens
  DestroyWindow(dialog);
}

TEST_F(DialogScaler, TemplateWithoutFontIsLaidOutInEightPointTahoma) {
  HWND dialog = Create(9001);
  ASSERT_TRUE(dialog);
  CDialogScaler scaler;
  scaler.Apply(Module(), dialog, 9001, 96, 0, 0);
  LOGFONTW lf = FontOf(scaler.ScaledFont());
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
  BaseUnits b = Measure(8, 96, L"Tahoma");
  RECT r = RectIn(GetDlgItem(dialog, 101), dialog);
  EXPECT_EQ(r.left, Units(50, b.h, 4));
  EXPECT_EQ(r.top, Units(20, b.v, 8));
  DestroyWindow(dialog);
}

TEST_F(DialogScaler, SharedIdsAndAMissingControl) {
  HWND dialog = Create(9002);
  ASSERT_TRUE(dialog);
  std::vector<HWND> controls;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
  ASSERT_EQ(controls.size(), 4u);
  CDialogScaler scaler;
  // Two labels with the same id: each is laid out from its own item.
  scaler.Apply(Module(), dialog, 9002, 192, 0, 0);
  BaseUnits b = Measure(8, 192, L"Tahoma");
  EXPECT_EQ(RectIn(controls[0], dialog).left, 0);
  EXPECT_EQ(RectIn(controls[1], dialog).left, Units(50, b.h, 4));
  EXPECT_EQ(RectIn(controls[2], dialog).left, Units(100, b.h, 4));

  // Without the third control, the ones before it are re-laid and the fourth is left alone.
  DestroyWindow(controls[2]);
  RECT fourth = RectIn(controls[3], dialog);
  HFONT fourthFont = HFONT(SendMessageW(controls[3], WM_GETFONT, 0, 0));
  scaler.Apply(Module(), dialog, 9002, 96, 0, 0);
  b = Measure(8, 96, L"Tahoma");
  EXPECT_EQ(RectIn(controls[1], dialog).left, Units(50, b.h, 4));
  EXPECT_EQ(HFONT(SendMessageW(controls[1], WM_GETFONT, 0, 0)), scaler.ScaledFont());
  EXPECT_TRUE(SameRect(RectIn(controls[3], dialog), fourth));
  // Its font was the first application's, now restored to the dialog's own by the second's
  // first step; it gets no new one.
  EXPECT_NE(HFONT(SendMessageW(controls[3], WM_GETFONT, 0, 0)), scaler.ScaledFont());
  EXPECT_EQ(HFONT(SendMessageW(controls[3], WM_GETFONT, 0, 0)), fourthFont);
  DestroyWindow(dialog);
}

// A dialog that re-lays itself on every WM_SIZE, as the displays do: the scaler's own move sends
// it WM_SIZE again while the outer layout is still using its font.
CDialogScaler* g_reentrantScaler = nullptr;
int g_depth = 0, g_nestedCalls = 0;
bool g_nestedKeptFont = true;
INT_PTR CALLBACK ReentrantDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_SIZE && g_reentrantScaler) {
    HFONT before = g_reentrantScaler->ScaledFont();
    ++g_depth;
    g_reentrantScaler->Apply(Module(), dialog, IDD_BANNER, g_depth == 1 ? 160 : 170, 0, 0);
    --g_depth;
    if (g_depth > 0) {
      ++g_nestedCalls;
      // The nested call leaves the outer one's font alone.
      g_nestedKeptFont &= g_reentrantScaler->ScaledFont() == before && GetObjectType(before) == OBJ_FONT;
    }
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogScaler, ReentryFromWmSizeKeepsTheFontInUse) {
  HWND dialog = Create(IDD_BANNER, ReentrantDlgProc);
  ASSERT_TRUE(dialog);
  CDialogScaler scaler;
  g_reentrantScaler = &scaler;
  g_nestedCalls = 0;
  g_nestedKeptFont = true;
  SendMessageW(dialog, WM_SIZE, 0, 0);
  EXPECT_GE(g_nestedCalls, 1);  // the move came back while applying
  EXPECT_TRUE(g_nestedKeptFont);
  EXPECT_FALSE(scaler.Applying());
  HFONT font = scaler.ScaledFont();
  EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
  EXPECT_EQ(FontOf(font).lfHeight, -int(8 * 160 / 72.0 + 0.5));
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    EXPECT_EQ(HFONT(SendMessageW(c, WM_GETFONT, 0, 0)), font) << GetDlgCtrlID(c);
  g_reentrantScaler = nullptr;
  DestroyWindow(dialog);
}

}  // namespace
