// The main window's four window modes (0 normal, 1 maximised, 2 minimised, 3 full screen), the
// style and rectangle each gives, and the full-screen toggle. The saved window rectangle is the
// normal rectangle of the options' placement.
#pragma once

#include <windows.h>

#include <cstdint>

struct OptionsBlock;

constexpr uint32_t kWindowNormal = 0;
constexpr uint32_t kWindowMaximised = 1;
constexpr uint32_t kWindowMinimised = 2;
constexpr uint32_t kWindowFullScreen = 3;

// The main window's base style.
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;

struct WindowModePlacement {
  int32_t mode;
  uint32_t style;
  int32_t x, y, width, height;
};

// The style and rectangle of a window mode on the monitor nearest the saved rectangle. The
// minimised mode gives no rectangle and an unknown mode only the mode: the fields keep what the
// caller put in them.
void GetWindowModePlacement(WindowModePlacement* placement, uint32_t style, uint32_t mode);

// Enters or leaves full screen.
void ToggleFullScreen(HWND mainWindow);

// The saved placement as start-up uses it: a window saved minimised comes back restored (to
// maximised when it was maximised before), and a rectangle on a monitor that is gone is moved
// into the nearest work area.
void NormaliseSavedPlacement(OptionsBlock& options);

// The control panel's window height (0 without a panel): the strip below the picture.
int ControlPanelHeight();
