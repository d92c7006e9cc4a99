#include "ui/dialog_scaler.h"

#include <cstdlib>
#include <vector>

#include "ui/dialog_template.h"

CDialogScaler g_GuideScaler;
CDialogScaler g_DescriptionScaler;
CDialogScaler g_BannerScaler;
CDialogScaler g_VolumeScaler;

namespace {

struct LockedTemplate {
  const uint8_t* data = nullptr;
  size_t size = 0;
  TemplateHeader header = {};
};

bool LockTemplate(HMODULE module, int templateId, LockedTemplate* t) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return false;
  t->data = static_cast<const uint8_t*>(LockResource(loaded));
  t->size = SizeofResource(module, resource);
  return t->data && ReadTemplateHeader(t->data, t->size, &t->header);
}

// The `occurrence`-th child (from the first) whose id is `id`.
HWND FindChild(HWND dialog, uint32_t id, bool wideIds, int occurrence) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    uint32_t childId = uint32_t(GetDlgCtrlID(child));
    if (!wideIds) childId &= 0xFFFF;
    if (childId == id && occurrence-- == 0) return child;
  }
  return nullptr;
}

// Calls `f`(control, item) for the template's items in order, each with the child it created:
// the first child with the item's id, or, for an id that earlier items share, the next one.
// Stops at the first item without a child.
template <class F>
void ForEachControl(HWND dialog, const LockedTemplate& t, F f) {
  std::vector<uint32_t> seen;
  size_t offset = t.header.firstItem;
  for (int i = 0; i < t.header.itemCount; ++i) {
    TemplateItem item;
    if (!ReadTemplateItem(t.data, t.size, t.header.extended, offset, &item)) return;
    offset = item.next;
    int occurrence = 0;
    for (uint32_t id : seen) occurrence += id == item.id;
    seen.push_back(item.id);
    HWND control = FindChild(dialog, item.id, t.header.extended, occurrence);
    if (!control) return;
    f(control, item);
  }
}

int Scaled(int units, int baseUnit, int divisor) { return int(double(units) * baseUnit / divisor + 0.5); }

}  // namespace

void CDialogScaler::Apply(HMODULE module, HWND dialog, int templateId, double scale, int x, int y) {
  ApplyAt(module, dialog, templateId, scale, false, x, y);
}

void CDialogScaler::ApplyCentred(HMODULE module, HWND dialog, int templateId, double scale, int y) {
  ApplyAt(module, dialog, templateId, scale, true, 0, y);
}

void CDialogScaler::ApplyAt(HMODULE module, HWND dialog, int templateId, double scale, bool centre, int x, int y) {
  // Moving the dialog sends it WM_SIZE, whose handler applies again: that inner call must not
  // restore (and delete) the font this one is still laying out with.
  if (applying_ || !dialog) return;
  applying_ = true;
  RestoreFonts(false);
  LockedTemplate t;
  if (!LockTemplate(module, templateId, &t)) {
    applying_ = false;
    return;
  }
  module_ = module;
  templateId_ = templateId;
  dialog_ = dialog;

  const TemplateFont& font = t.header.font;
  int height = -int(std::abs(font.pointSize) * scale / 72 + 0.5);
  scaledFont_ = CreateFontW(height, 0, 0, 0, font.weight, font.italic, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            reinterpret_cast<const wchar_t*>(font.face));
  previousFont_ = HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0));
  SendMessageW(dialog, WM_SETFONT, WPARAM(scaledFont_), TRUE);

  // Dialog base units of the new font.
  static const wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int horizontal = 0, vertical = 0;
  if (HDC dc = GetDC(dialog)) {
    HGDIOBJ old = SelectObject(dc, scaledFont_);
    TEXTMETRICW tm;
    SIZE extent;
    if (GetTextMetricsW(dc, &tm)) vertical = tm.tmHeight;
    if (GetTextExtentPoint32W(dc, kAlphabet, 52, &extent)) horizontal = (extent.cx / 26 + 1) / 2;
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
  }

  RECT rect = {0, 0, Scaled(t.header.cx, horizontal, 4), Scaled(t.header.cy, vertical, 8)};
  if (centre) {
    RECT parent = {};
    if (HWND owner = GetParent(dialog)) GetClientRect(owner, &parent);
    x = (parent.right - rect.right) / 2;
  }
  AdjustWindowRectEx(&rect, t.header.style, font.hasMenu, t.header.exStyle);
  MoveWindow(dialog, x + rect.left, y + rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);

  HFONT scaled = scaledFont_;
  ForEachControl(dialog, t, [&](HWND control, const TemplateItem& item) {
    MoveWindow(control, Scaled(item.x, horizontal, 4), Scaled(item.y, vertical, 8), Scaled(item.cx, horizontal, 4),
               Scaled(item.cy, vertical, 8), TRUE);
    SendMessageW(control, WM_SETFONT, WPARAM(scaled), TRUE);
  });
  applying_ = false;
}

void CDialogScaler::RestoreFonts(bool redraw) {
  if (!dialog_) return;
  // A dialog destroyed in the meantime keeps nothing of ours; only the font is left to delete.
  if (IsWindow(dialog_)) {
    SendMessageW(dialog_, WM_SETFONT, WPARAM(previousFont_), redraw);
    LockedTemplate t;
    if (LockTemplate(module_, templateId_, &t)) {
      HFONT previous = previousFont_;
      ForEachControl(dialog_, t, [&](HWND control, const TemplateItem&) {
        SendMessageW(control, WM_SETFONT, WPARAM(previous), redraw);
      });
    }
  }
  if (scaledFont_) DeleteObject(scaledFont_);
  dialog_ = nullptr;
  scaledFont_ = nullptr;
  previousFont_ = nullptr;
}
