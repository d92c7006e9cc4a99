/*
 * Makes one window and routes its messages back to the C++ object that owns it. The constructor
 * passes `this` as the creation parameter, and the window procedure keeps it in the window's user
 * data from WM_NCCREATE on, so messages before that find no object.
 */
#include "tests/shell/recorder_window.h"

#include "ui/ui_messages.h"

namespace {

constexpr wchar_t kClass[] = L"QuillonTestRecorder";

}  // namespace

RecorderWindow::RecorderWindow(HWND parent, int width, int height) {
  WNDCLASSW cls = {};
  cls.lpfnWndProc = Proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = kClass;
  // From the second recorder on this fails because the class exists already, and the window is
  // made from the earlier registration.
  RegisterClassW(&cls);
  window = CreateWindowExW(0, kClass, L"", parent ? WS_CHILD | WS_VISIBLE : WS_POPUP, 0, 0, width, height, parent,
                           nullptr, cls.hInstance, this);
}

RecorderWindow::~RecorderWindow() {
  if (window && IsWindow(window)) {
    // Detached first, so that the WM_DESTROY sent below does not write to an object being
    // destroyed.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

LRESULT CALLBACK RecorderWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<RecorderWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    if (message == WM_COMMAND) self->commands.push_back(LOWORD(wParam));
    if (message == WM_REFRESH) ++self->refreshes;
    if (message == WM_DESTROY) self->destroyed = true;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
