// What the main window does with the media remote's inputs and the mouse wheel: pure mappings,
// the window procedure carries them out.
#pragma once

#include <cstddef>
#include <cstdint>

enum class RemoteActionKind : uint8_t {
  None,
  PostKeyDown,     // WM_KEYDOWN with `value` as the key code, posted to the main window
  PostCommand,     // WM_COMMAND `value`, posted to the main window
  PostAppCommand,  // WM_APPCOMMAND with lParam `value`, posted to the main window
  PanelCommand,    // WM_COMMAND `value`, posted to the control panel
  ToggleFullScreen,
  PostClose,
};

struct RemoteAction {
  RemoteActionKind kind = RemoteActionKind::None;
  uint32_t value = 0;
  friend bool operator==(const RemoteAction&, const RemoteAction&) = default;
};

// A key number of WM_COMMAND 109 (0 to 59) from an outside sender.
RemoteAction RemoteKeyAction(intptr_t key);

enum class AppCommandKind : uint8_t {
  None,
  ToggleMute,    // in viewing: flip Mute, apply the volume, show the volume display
  SendCommand,   // WM_COMMAND `value` sent to the main window
  PanelCommand,  // WM_COMMAND `value` posted to the control panel
  Play,          // the player runs again at the normal rate
};

struct AppCommandAction {
  AppCommandKind kind = AppCommandKind::None;
  uint32_t value = 0;
  friend bool operator==(const AppCommandAction&, const AppCommandAction&) = default;
};

// The lParam of WM_APPCOMMAND (the command is bits 16 to 27).
AppCommandAction AppCommandActionFor(intptr_t lParam);

// A raw HID report of the remote's collections: the command its second byte selects, 0 for
// none (also for reports shorter than two bytes).
uint32_t RemoteReportCommand(const uint8_t* report, size_t size);

// Adds a wheel delta to the accumulator and takes whole notches (120) off it: `ups` volume-up
// and `downs` volume-down steps.
void TakeWheelNotches(int32_t* accumulator, int delta, int* ups, int* downs);
