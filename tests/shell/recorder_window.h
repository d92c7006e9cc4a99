// A window that stands in for the guide or the control panel: it keeps the commands and
// refresh requests it receives.
#pragma once

#include <windows.h>

#include <vector>

class RecorderWindow {
 public:
  // A child of `parent` of the given size, or a hidden top-level window without a parent.
  explicit RecorderWindow(HWND parent = nullptr, int width = 0, int height = 0);
  ~RecorderWindow();
  RecorderWindow(const RecorderWindow&) = delete;
  RecorderWindow& operator=(const RecorderWindow&) = delete;

  HWND window = nullptr;
  std::vector<UINT> commands;  // WM_COMMAND numbers, in arrival order
  int refreshes = 0;           // WM_REFRESH messages
  bool destroyed = false;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
