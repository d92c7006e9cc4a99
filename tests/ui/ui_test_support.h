// Shared pieces of the user-interface tests: window classes, in-process captures of a window
// with its children (WM_PRINTCLIENT into a memory bitmap), screenshots kept under the build tree,
// a main-window stand-in that records what reaches it, and a message pump.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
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

// The client area of `window` with its children, as drawn by their own painting code.
inline Image Capture(HWND window, bool alone = false, COLORREF background = 0x00FF00FF) {
  RECT client;
  GetClientRect(window, &client);
  Image image;
  image.width = client.right;
  image.height = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bitmap) {
    DeleteDC(dc);
    return image;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  PrintTree(window, dc, alone);
  GdiFlush();
  image.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(image.width) * image.height);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return image;
}

// Keeps a picture for a person to look at: screenshots/<name>.bmp under the test's build folder.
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
  DWORD bytes = DWORD(image.pixels.size() * 4);
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof h;
  fh.bfSize = fh.bfOffBits + bytes;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&h, sizeof h, 1, f);
  std::fwrite(image.pixels.data(), 1, bytes, f);
  std::fclose(f);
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
