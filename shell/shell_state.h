// The main window's process-wide state: what start-up found and created, and the on-screen
// display state machine of the main window (banner countdown, description, typed digits).
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "shell/channel_entry.h"
#include "shell/command_line.h"
#include "ui/current_graph.h"

using RegisterPowerSettingNotificationFunction = HPOWERNOTIFY(WINAPI*)(HANDLE recipient, LPCGUID setting, DWORD flags);

struct ShellState {
  // Start-up.
  CommandLine commandLine;
  wchar_t title[160];    // "Quillon (x64)" or "Quillon (x64) (name)"
  HINSTANCE instance;    // the module holding the resources
  HWND mainWindow;       // also kept in the tuner manager
  HMENU mainMenu;        // kept while the menu bar is detached
  bool commonControls6;  // the common controls report version 6 or later
  RegisterPowerSettingNotificationFunction registerPowerSettingNotification;

  // On-screen displays and direct channel entry.
  int32_t bannerCountdown;  // seconds the banner stays; 0 when it is not shown
  bool descriptionShown;    // the banner was opened with the description panel
  char typedDigits[kMaxTypedDigits];
  int32_t typedDigitCount;

  // Window and input.
  int32_t wheelAccumulator;  // wheel delta not yet turned into volume steps
  bool awayMode;             // the system's away-mode power setting is on
  RECT controlPanelRect;     // the panel's rectangle in client coordinates
  bool wasMaximised;         // full screen was entered from a maximised window
  uint32_t scanTestUses;     // odd: the channel-up test timer runs
  uint32_t launchTestUses;   // odd: the background/resume test timer runs
  uint32_t launchTestTicks;
  // A close asked for while a graph's mode was changing, kept for kDeferredCloseTimer: WM_CLOSE,
  // or WM_COMMAND for the tray's Close; 0 when none waits.
  UINT deferredClose;
  // A channel change's failed seek to live not yet shown (S_OK when none), and whether its box
  // is open: failures that arrive meanwhile make one more box after it, not a pile of boxes.
  HRESULT seekFailure;
  bool seekFailureShown;
};

extern ShellState g_Shell;

// The main window's aspect command: 0 the picture's aspect, 1 4:3, 2 16:9, 3 fill the area. Not
// saved; the video window reads it through the engine hooks.
extern int g_AspectMode;

// Timer ids of the main window.
constexpr UINT_PTR kOneSecondTimer = 1;
constexpr UINT_PTR kScanTestTimer = 105;
constexpr UINT_PTR kLaunchTestTimer = 106;
// Brings back the open command (40151) that arrived while a graph's mode was changing.
constexpr UINT_PTR kDeferredOpenTimer = 107;
constexpr UINT kDeferredOpenRetryMs = 100;
// Carries out a close that arrived while a graph's mode was changing, once the change and the
// boxes or dialogs its failure opened over the main window are over.
constexpr UINT_PTR kDeferredCloseTimer = 108;
constexpr UINT kDeferredCloseRetryMs = 100;
