// Quillon's entry point.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

// Starts COM and registers the common control classes, then shuts COM down and returns; failed COM
// start-up gives 1.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  InitCommonControlsEx(&controls);
  CoUninitialize();
  return 0;
}
