// Real windows on the test display.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/center_window.h"
#include "app/error_box.h"

namespace {

HWND MakeWindow(HWND parent, DWORD style, int x, int y, int w, int h) {
  // STATIC is a system class, so the tests need not register one of their own.
  return CreateWindowExW(0, L"STATIC", L"", style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

RECT WindowRect(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}

TEST(CenterWindow, CentresOnTheParentRoundingTowardZero) {
  HWND parent = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, 100, 50, 601, 401);
  HWND dialog = MakeWindow(parent, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  ASSERT_TRUE(parent && dialog);
  // An owned popup: GetParent gives its owner, the reference.
  CenterWindow(dialog);
  RECT r = WindowRect(dialog);
  // The spare width is 401 and half of it is 200, so left is 300. The spare height of 301 gives
  // 150, so top is 200.
  EXPECT_EQ(r.left, 100 + (601 - 200) / 2);
  EXPECT_EQ(r.top, 50 + (401 - 100) / 2);
  EXPECT_EQ(r.right - r.left, 200);

  // Same size as the parent: the parent's top-left corner.
  SetWindowPos(dialog, nullptr, 0, 0, 601, 401, SWP_NOZORDER | SWP_NOMOVE);
  CenterWindow(dialog);
  r = WindowRect(dialog);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);

  // Larger than the parent: negative halves round toward zero.
  SetWindowPos(dialog, nullptr, 0, 0, 604, 404, SWP_NOZORDER | SWP_NOMOVE);
  CenterWindow(dialog);
  r = WindowRect(dialog);
  // The difference is -3, and C++ division gives -1, so the dialog lands at 99, 49. A right shift
  // would round down to -2 and miss by one pixel.
  EXPECT_EQ(r.left, 100 + (601 - 604) / 2);
  EXPECT_EQ(r.top, 50 + (401 - 404) / 2);

  // A child window is left where it is.
  HWND child = MakeWindow(parent, WS_CHILD | WS_VISIBLE, 7, 9, 50, 20);
  RECT before = WindowRect(child);
  CenterWindow(child);
  RECT after = WindowRect(child);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.top, after.top);

  // Destroying the parent also destroys the popup it owns and its child window.
  DestroyWindow(parent);
}

TEST(CenterWindow, WithoutAParentUsesTheDesktop) {
  HWND top = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  CenterWindow(top);
  RECT desk = WindowRect(GetDesktopWindow());
  RECT r = WindowRect(top);
  // On a desktop 1024 wide, for example, this gives (1024 - 300) / 2 = 362.
  EXPECT_EQ(r.left, desk.left + (desk.right - desk.left - 300) / 2);
  EXPECT_EQ(r.top, desk.top + (desk.bottom - desk.top - 200) / 2);
  DestroyWindow(top);
}

// The production box, driven by a thread timer that fires inside its modal loop.
struct BoxSeen {
  std::wstring caption, text;
  bool ownerMatches = false;
  HWND owner = nullptr;
};
// Global because a timer callback has no parameter through which the test could pass its own data.
BoxSeen g_seen;

// A message box may hold several static controls, such as the one for its icon. The longest text
// wins, which picks out the message.
BOOL CALLBACK FindBoxText(HWND child, LPARAM) {
  wchar_t cls[32], text[4096];
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 4096) > 0 &&
      g_seen.text.size() < size_t(lstrlenW(text)))
    g_seen.text = text;
  return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM) {
  wchar_t cls[32], caption[64];
  GetClassNameW(window, cls, 32);
  GetWindowTextW(window, caption, 64);
  // #32770 is the system's dialog class, which message boxes use. Hidden ones are skipped, so the
  // box is read only once it is on display.
  if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(window)) {
    g_seen.caption = caption;
    g_seen.ownerMatches = GetWindow(window, GW_OWNER) == g_seen.owner;
    EnumChildWindows(window, FindBoxText, 0);
    // Posted rather than sent, so the box handles its OK after this callback has returned to the
    // modal loop.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
  }
  return TRUE;
}

void CALLBACK CloseBox(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
  // An empty caption means the box was not up yet, so the timer stays alive and tries again at the
  // next tick.
  if (!g_seen.caption.empty()) KillTimer(nullptr, id);
}

TEST(ErrorBox, ShowsATaskModalBoxOwnedByTheMainWindow) {
  HWND main = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
  SetErrorBoxOwner(main);
  g_seen = BoxSeen();
  g_seen.owner = main;
  // Must be started first, because ShowErrorBox does not return until the box is closed.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseBox);
  ASSERT_NE(timer, 0u);
  int result = ShowErrorBox("Failed to build the graph. Error: %s", "E_FAIL");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(g_seen.caption, L"Error!");
  EXPECT_EQ(g_seen.text, L"Failed to build the graph. Error: E_FAIL");
  EXPECT_TRUE(g_seen.ownerMatches);
  // The owner is cleared before its window is destroyed, so no later box refers to a dead handle.
  SetErrorBoxOwner(nullptr);
  DestroyWindow(main);
}

}  // namespace
