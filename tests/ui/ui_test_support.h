// Shared pieces of the user-interface tests: window classes, in-process captures of a window
// with its children (WM_PRINTCLIENT into a memory bitmap) and captures as the screen shows it,
// screenshots kept under the build tree and read back as a picture viewer shows them, a
// main-window stand-in that records what reaches it, and a message pump.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/glass_static.h"

inline void EnsureUiClasses() {
  INITCOMMONCONTROLSEX init = {sizeof init, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&init);
  RegisterGlassStatic();
}

// Delivers what is queued for this thread, for about `ms` milliseconds (0: only what is queued).
inline void Pump(DWORD ms = 0) {
  DWORD end = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (int(GetTickCount() - end) >= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// A 32-bit top-down picture; pixels as COLORREF (0x00BBGGRR).
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  COLORREF At(int x, int y) const {
    uint32_t p = pixels[size_t(y) * width + x];  // 0x00RRGGBB in memory order B, G, R
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

// Paints `window` and, unless `alone`, its visible children (bottom of the z-order first) into a
// device context whose origin is the window's client origin.
inline void PrintTree(HWND window, HDC dc, bool alone = false) {
  SendMessageW(window, WM_ERASEBKGND, WPARAM(dc), 0);
  SendMessageW(window, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
  if (alone) return;
  std::vector<HWND> children;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    HWND child = *it;
    if (!IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    POINT origin;
    SetViewportOrgEx(dc, 0, 0, &origin);
    SetViewportOrgEx(dc, origin.x + r.left, origin.y + r.top, nullptr);
    int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    PrintTree(child, dc);
    RestoreDC(dc, saved);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  }
}

// A `width` x `height` picture of what `draw` draws into a 32-bit memory device context
// compatible with `reference` (the screen when null); empty when no such bitmap can be made.
inline Image DrawnPicture(int width, int height, const std::function<void(HDC)>& draw, HDC reference = nullptr) {
  Image image;
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = reference ? nullptr : GetDC(nullptr);
  HDC source = reference ? reference : screen;
  HDC dc = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    GdiFlush();
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(width) * height);
    SelectObject(dc, old);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  return image;
}

// The client area of `window` with its children, as drawn by their own painting code.
inline Image Capture(HWND window, bool alone = false, COLORREF background = 0x00FF00FF) {
  RECT client;
  GetClientRect(window, &client);
  return DrawnPicture(client.right, client.bottom, [&](HDC dc) {
    HBRUSH fill = CreateSolidBrush(background);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    PrintTree(window, dc, alone);
  });
}

// A `width` x `height` picture of what `source` holds at `origin`.
inline Image ReadArea(HDC source, POINT origin, int width, int height) {
  return DrawnPicture(
      width, height, [&](HDC dc) { BitBlt(dc, 0, 0, width, height, source, origin.x, origin.y, SRCCOPY); }, source);
}

// Where `window`'s client area (with `frame`, the whole window) lies on the screen.
inline RECT ScreenRect(HWND window, bool frame) {
  RECT r;
  if (frame) {
    GetWindowRect(window, &r);
  } else {
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

// What the X screen shows of `window`'s client area (with `frame`, of the whole window): what a
// viewer sees there, with whatever other windows lie over it.
inline Image ScreenRead(HWND window, bool frame = false) {
  RECT r = ScreenRect(window, frame);
  HDC screen = GetDC(nullptr);
  Image image = ReadArea(screen, POINT{r.left, r.top}, r.right - r.left, r.bottom - r.top);
  ReleaseDC(nullptr, screen);
  return image;
}

// What `window` itself holds there: the picture Wine hands to the display for it, painted
// through WM_PAINT as on the screen, and covered by no other window.
inline Image WindowRead(HWND window, bool frame = false) {
  RECT r = ScreenRect(window, frame);
  HDC own = frame ? GetWindowDC(window) : GetDC(window);
  Image image = ReadArea(own, POINT{0, 0}, r.right - r.left, r.bottom - r.top);
  ReleaseDC(window, own);
  return image;
}

// Whether two pictures show the same colours (GDI leaves the fourth byte of a pixel undefined).
inline bool SameColours(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if ((a.pixels[i] ^ b.pixels[i]) & 0xFFFFFFu) return false;
  return true;
}

// `window`'s client area (with `frame`, the whole window) as a viewer sees it: painted, then read
// from the screen once the screen shows what the window holds (Wine hands its drawing to the
// display a little later; at most about two seconds). The test display is shared with other test
// programs, whose windows Wine may keep above this one whatever its z-order; when one stays over
// it, what the window holds is kept instead.
inline Image ScreenCapture(HWND window, bool frame = false) {
  HWND top = GetAncestor(window, GA_ROOT);
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | (frame ? RDW_FRAME : 0));
  Image own;
  bool shown = false;
  for (int i = 0; i < 10 && !shown; ++i) {
    Pump(200);
    own = WindowRead(window, frame);
    shown = SameColours(ScreenRead(window, frame), own);
  }
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!shown) {
    std::printf("screen capture: another window lies over this one on the test display; kept what the window holds\n");
    std::fflush(stdout);
  }
  return own;
}

// Keeps a picture for a person to look at: screenshots/<name>.bmp under the test's build folder.
// Every pixel is written opaque. GDI leaves the fourth byte of a 32-bit pixel undefined: Wine's
// text and fills leave it 0 while the theme's bitmaps set it, and a picture viewer that finds any
// non-zero fourth byte takes them all as alpha, so the controls' texts would show as holes.
inline void SaveScreenshot(const Image& image, const char* name) {
  CreateDirectoryA("screenshots", nullptr);
  std::string path = std::string("screenshots\\") + name + ".bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  BITMAPINFOHEADER h = {};
  h.biSize = sizeof h;
  h.biWidth = image.width;
  h.biHeight = -image.height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  std::vector<uint32_t> opaque = image.pixels;
  for (uint32_t& p : opaque) p |= 0xFF000000u;
  DWORD bytes = DWORD(opaque.size() * 4);
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof h;
  fh.bfSize = fh.bfOffBits + bytes;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&h, sizeof h, 1, f);
  std::fwrite(opaque.data(), 1, bytes, f);
  std::fclose(f);
}

// A screenshot kept by SaveScreenshot as a picture viewer shows it: when any pixel's fourth byte
// is set, the fourth bytes are alpha and the picture lies over white (as ImageMagick and the
// browsers show a 32-bit bitmap). Empty when the file cannot be read.
inline Image ShownScreenshot(const char* name) {
  Image image;
  std::string path = std::string("screenshots\\") + name + ".bmp";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return image;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER h = {};
  bool read = std::fread(&fh, sizeof fh, 1, f) == 1 && std::fread(&h, sizeof h, 1, f) == 1 && h.biBitCount == 32 &&
              h.biHeight < 0 && h.biWidth > 0 && std::fseek(f, long(fh.bfOffBits), SEEK_SET) == 0;
  if (read) {
    std::vector<uint32_t> pixels(size_t(h.biWidth) * size_t(-h.biHeight));
    if (std::fread(pixels.data(), 4, pixels.size(), f) == pixels.size()) {
      bool alpha = false;
      for (uint32_t p : pixels) alpha |= (p >> 24) != 0;
      if (alpha) {
        for (uint32_t& p : pixels) {
          uint32_t a = p >> 24, shown = 0;
          for (int shift = 0; shift < 24; shift += 8)
            shown |= (((p >> shift & 0xFF) * a + 0xFF * (0xFF - a)) / 0xFF) << shift;
          p = shown;
        }
      }
      image.width = h.biWidth;
      image.height = -h.biHeight;
      image.pixels = std::move(pixels);
    }
  }
  std::fclose(f);
  return image;
}

// Where `window` lies in `reference`'s client area (the origin of a capture of `reference`).
inline RECT RectIn(HWND window, HWND reference) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The dark pixels of `image` inside `r` (every channel below 0x60): the strokes of black text;
// the themed frames, the focus colour and the faces of the controls are lighter.
inline int DarkPixels(const Image& image, RECT r) {
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(image.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(image.width, int(r.right)); ++x) {
      COLORREF c = image.At(x, y);
      n += GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60;
    }
  return n;
}

// The texts of `window`'s labels and buttons (enabled, with a text) that the kept screenshot
// `name` of `window`'s client area does not show, as a picture viewer shows the file: no dark
// pixel where the control lies. `checked` counts the controls looked at.
inline std::vector<std::string> TextsNotShown(const char* name, HWND window, int* checked) {
  const Image shown = ShownScreenshot(name);
  std::vector<std::string> missing;
  *checked = 0;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16] = "", text[128] = "";
    GetClassNameA(c, cls, sizeof cls);
    if ((lstrcmpiA(cls, "Static") != 0 && lstrcmpiA(cls, "Button") != 0) || !IsWindowEnabled(c) ||
        !GetWindowTextA(c, text, sizeof text))
      continue;
    ++*checked;
    if (DarkPixels(shown, RectIn(c, window)) == 0) missing.push_back(text);
  }
  return missing;
}

// A plain top-level window standing in for the main window: it records the messages the panel
// and the displays send or post to it.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const RecordedMessage&) const = default;
};

// What reached each recording window, in order.
inline std::vector<RecordedMessage>& RecordedBy(HWND window) {
  static std::map<HWND, std::vector<RecordedMessage>> logs;
  return logs[window];
}

// The test main window (the first recording window made).
inline HWND& FirstRecordingWindow() {
  static HWND window = nullptr;
  return window;
}
inline std::vector<RecordedMessage>& Recorded() { return RecordedBy(FirstRecordingWindow()); }

inline LRESULT CALLBACK RecordingWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_APPCOMMAND:
      RecordedBy(window).push_back({message, wParam, lParam});
      return message == WM_APPCOMMAND ? 1 : 0;
    case WM_CLOSE:
      RecordedBy(window).push_back({message, wParam, lParam});
      return 0;  // the test owns the window
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Top-level windows live for the whole test program: without a window manager, Wine waits two
// seconds for each visible top-level window that is hidden or destroyed. Tests put their windows
// into this one (sized to their need) and destroy those.
inline HWND CreateRecordingWindow(int clientWidth, int clientHeight, const wchar_t* title = L"main");
// A recording child window (the guide's stand-in).
inline HWND CreateRecordingChild(HWND parent) {
  return CreateWindowExW(0, L"QuillonTestMainWindow", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}
inline HWND TestMainWindow(int clientWidth, int clientHeight) {
  static HWND window = CreateRecordingWindow(clientWidth, clientHeight);
  RECT r = {0, 0, clientWidth, clientHeight};
  AdjustWindowRect(&r, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}

inline HWND CreateRecordingWindow(int clientWidth, int clientHeight, const wchar_t* title) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"QuillonTestMainWindow";
    RegisterClassW(&wc);
    registered = true;
  }
  RECT r = {0, 0, clientWidth, clientHeight};
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  AdjustWindowRect(&r, style, FALSE);
  HWND window = CreateWindowExW(0, L"QuillonTestMainWindow", title, style, 20, 20, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!FirstRecordingWindow()) FirstRecordingWindow() = window;
  return window;
}
