#include "ui/glass_static.h"

#include <cwchar>
#include <new>

namespace {

// The program's icon (the main window's).
constexpr int kProgramIcon = 106;
constexpr COLORREF kBlue = 0xC40000;
constexpr COLORREF kOlive = 0x008080;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr wchar_t kRecordingPrefix[] = L"(Rec) ";

struct GlassState {
  HFONT font;
};

GlassState* State(HWND window) { return reinterpret_cast<GlassState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void FillGradient(HDC dc, int left, int top, int right, int bottom, COLORREF from, COLORREF to) {
  TRIVERTEX v[2] = {};
  v[0].x = left;
  v[0].y = top;
  v[0].Red = COLOR16(GetRValue(from) << 8);
  v[0].Green = COLOR16(GetGValue(from) << 8);
  v[0].Blue = COLOR16(GetBValue(from) << 8);
  v[1].x = right;
  v[1].y = bottom;
  v[1].Red = COLOR16(GetRValue(to) << 8);
  v[1].Green = COLOR16(GetGValue(to) << 8);
  v[1].Blue = COLOR16(GetBValue(to) << 8);
  GRADIENT_RECT r = {0, 1};
  GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
}

void DrawLabelText(HWND window, HDC dc, const RECT& client, HFONT font) {
  // "(Rec) " (6 units), at most kGlassTextUnits units of text and the terminator.
  wchar_t text[6 + kGlassTextUnits + 1];
  DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
  size_t prefix = 0;
  if (style & kGlassRecording) {
    wcscpy(text, kRecordingPrefix);
    prefix = wcslen(kRecordingPrefix);
  }
  int length = GetWindowTextW(window, text + prefix, kGlassTextUnits + 1);
  length = length < 0 ? 0 : length;
  text[prefix + size_t(length)] = 0;
  if (text[0] == 0) return;

  UINT flags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_EDITCONTROL;
  flags |= (style & kGlassMultiLine) ? DT_WORDBREAK : DT_SINGLELINE;
  if (!(style & kGlassLeft)) flags |= (style & kGlassRight) ? DT_RIGHT : DT_CENTER;

  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, kWhite);
  SetBkMode(dc, TRANSPARENT);
  RECT inset = {client.left + 4, client.top + 2, client.right - 4, client.bottom - 2};
  RECT measured = inset;
  DrawTextW(dc, text, -1, &measured, flags | DT_CALCRECT);
  int width = measured.right - measured.left;
  int height = measured.bottom - measured.top;
  int insetWidth = inset.right - inset.left;
  int insetHeight = inset.bottom - inset.top;
  // A long single line measures wider than the box; it is drawn cut with an ellipsis.
  if (width > insetWidth) width = insetWidth > 0 ? insetWidth : 0;
  if (height > insetHeight) {
    // Only whole lines.
    TEXTMETRICW tm;
    int line = GetTextMetricsW(dc, &tm) && tm.tmHeight > 0 ? tm.tmHeight : 1;
    height = insetHeight > 0 ? insetHeight / line * line : 0;
  }
  // The measurement places the lines; the text is drawn across the whole inset width, since a
  // glyph may reach past its advance (the last letter's right edge) and the measured width would
  // cut it off.
  RECT box = {inset.left, inset.top + (insetHeight - height) / 2, inset.right, 0};
  box.bottom = box.top + height;
  if ((style & (kGlassLeft | kGlassRight)) == kGlassRight) {
    // Lines right-aligned inside the centred block: the block's right edge places them, and the
    // text may still reach to the inset's edge.
    box.right = inset.left + (insetWidth - width) / 2 + width;
    flags |= DT_NOCLIP;
  }
  int saved = SaveDC(dc);
  IntersectClipRect(dc, inset.left, box.top, inset.right, box.bottom);
  DrawTextW(dc, text, -1, &box, flags);
  RestoreDC(dc, saved);
  if (oldFont) SelectObject(dc, oldFont);
}

// Box, border and text in client coordinates; the caller's DC may show only a part of them.
void PaintLabel(HWND window, HDC dc, const RECT& client) {
  DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
  COLORREF base = (style & kGlassHighlight) ? kOlive : kBlue;
  int width = client.right, height = client.bottom, middle = height / 2;
  FillGradient(dc, 0, 0, width, middle, AddRgbSaturated(base, 0x808080), AddRgbSaturated(base, 0x101010));
  HBRUSH brush = CreateSolidBrush(base);
  RECT lower = {0, middle, width, height};
  FillRect(dc, &lower, brush);
  DeleteObject(brush);

  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, width - 1, 0);
  LineTo(dc, width - 1, height - 1);
  LineTo(dc, 0, height - 1);
  LineTo(dc, 0, 0);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  GlassState* state = State(window);
  DrawLabelText(window, dc, client, state ? state->font : nullptr);
}

// Paints the part `area` (client coordinates) through a bitmap of that part's size, copied in one
// BitBlt so that a label refreshed every second does not flicker. A cell may be far wider than
// the screen; only the part being drawn is allocated. Without memory for it, paints directly.
void PaintArea(HWND window, HDC target, RECT area) {
  RECT client;
  GetClientRect(window, &client);
  if (!IntersectRect(&area, &area, &client)) return;
  int w = area.right - area.left, h = area.bottom - area.top;
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = memory && g_GlassBitmapMaker ? g_GlassBitmapMaker(target, w, h) : nullptr;
  if (!bitmap) {
    if (memory) DeleteDC(memory);
    int saved = SaveDC(target);
    IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
    PaintLabel(window, target, client);
    RestoreDC(target, saved);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  SetViewportOrgEx(memory, -area.left, -area.top, nullptr);
  PaintLabel(window, memory, client);
  BitBlt(target, area.left, area.top, w, h, memory, area.left, area.top, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// Into a device context given by the caller: its clip box is the part to draw.
void PaintInto(HWND window, HDC dc) {
  RECT area;
  if (GetClipBox(dc, &area) == ERROR) GetClientRect(window, &area);
  PaintArea(window, dc, area);
}

HBITMAP MakeCompatibleBitmap(HDC dc, int width, int height) { return CreateCompatibleBitmap(dc, width, height); }

}  // namespace

GlassBitmapMaker g_GlassBitmapMaker = MakeCompatibleBitmap;

COLORREF AddRgbSaturated(COLORREF a, COLORREF b) {
  auto add = [](int x, int y) { return x + y > 255 ? 255 : x + y; };
  return RGB(add(GetRValue(a), GetRValue(b)), add(GetGValue(a), GetGValue(b)), add(GetBValue(a), GetBValue(b)));
}

bool RegisterGlassStatic() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = GlassStaticWndProc;
  wc.hInstance = module;
  wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kProgramIcon));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kGlassStaticClass;
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CALLBACK GlassStaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new (std::nothrow) GlassState{};
      if (!state) return FALSE;
      SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(state));
      break;
    }
    case WM_DESTROY:
      delete State(window);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      return result;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      if (GlassState* state = State(window)) state->font = HFONT(wParam);
      if (LOWORD(lParam))
        RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      return 0;
    case WM_GETFONT: {
      GlassState* state = State(window);
      return LRESULT(state ? state->font : nullptr);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SendMessageW(GetParent(window), WM_COMMAND, WPARAM(GetDlgCtrlID(window)), LPARAM(message));
      return 0;
    case WM_PAINT:
      if (wParam) {
        PaintInto(window, HDC(wParam));
      } else {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps)) {
          PaintArea(window, dc, ps.rcPaint);
          EndPaint(window, &ps);
        }
      }
      return 0;
    case WM_PRINTCLIENT:
      PaintInto(window, HDC(wParam));
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
