// Keeps Wine's desktop open for a whole test run. Wine closes the desktop (and its process,
// explorer.exe) about a second after the last program using it ends, and the next program to make
// a window starts it again and waits a limited time for it; on a busy machine that start can take
// longer, and the program's windows then cannot be created. The test scripts start this program
// once, before the tests: it holds a hidden window, so the desktop stays, until it is ended with
// the run's wineserver.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  HWND window = CreateWindowExW(0, L"STATIC", L"quillon desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
