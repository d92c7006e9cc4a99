// What the displays and the control panel need from the main window's own state. The main window
// fills these at start-up; an entry left null reads as "nothing there" (no typed digits, no
// guide, common controls before version 6).
#pragma once

#include <windows.h>

struct UiHooks {
  // The characters typed so far for direct channel entry ('0' to '9' and '.'); returns their
  // count and points `characters` at them.
  int (*typedDigits)(const char** characters);
  // Ends the entry without tuning: the typed-digit count becomes 0.
  void (*clearTypedDigits)();
  // One character of direct channel entry; '\n' ends the entry.
  void (*enterChannelDigit)(char character);
  // The open guide dialog, or null.
  HWND (*guideWindow)();
  // Full screen was entered from a maximised window.
  bool (*wasMaximised)();
  // The common controls are version 6 or later (button image lists).
  bool (*hasCommonControls6)();
  // Sets the main window's on-screen display countdown: the banner stays that many seconds
  // (the guide's tune shows it for 6).
  void (*setBannerCountdown)(int seconds);
};

extern UiHooks g_UiHooks;
