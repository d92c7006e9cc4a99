// "GlassStatic": the label window of the on-screen displays and of every guide cell. A two-tone
// glass box (blue, or olive when highlighted) with a white border and white text, optionally
// prefixed "(Rec) ", that reports mouse clicks to its parent as WM_COMMAND (wParam = the
// control id, lParam = the mouse message).
#pragma once

#include <windows.h>

constexpr wchar_t kGlassStaticClass[] = L"GlassStatic";

// Style bits, beside the standard WS_ ones.
constexpr DWORD kGlassMultiLine = 0x01;  // word wrap over several lines; clear: one line
constexpr DWORD kGlassHighlight = 0x02;  // olive instead of blue
constexpr DWORD kGlassLeft = 0x04;       // left-aligned; clear: centred
constexpr DWORD kGlassRight = 0x08;      // with kGlassLeft clear: lines right-aligned in the block
constexpr DWORD kGlassRecording = 0x10;  // "(Rec) " before the text

// Most units of the window text that are drawn.
constexpr int kGlassTextUnits = 1024;

// Makes the off-screen bitmap of one paint, `width` x `height` pixels compatible with `dc`; a
// paint without one draws straight into the window. Replaceable so that the size of what is
// painted, and painting without memory for it, can be seen.
using GlassBitmapMaker = HBITMAP (*)(HDC dc, int width, int height);
extern GlassBitmapMaker g_GlassBitmapMaker;

// Registers the class once for the process; false when registration failed for another reason
// than an earlier registration.
bool RegisterGlassStatic();
LRESULT CALLBACK GlassStaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Per channel, the sum of two colours limited to 255.
COLORREF AddRgbSaturated(COLORREF a, COLORREF b);
