#include "app/thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LoggingThread : public thread {
 public:
  ~LoggingThread() { Stop(); }
  std::vector<UINT> seen;
  DWORD workerId = 0;
  HWND sendTo = nullptr;

 protected:
  void OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
    seen.push_back(message + UINT(wParam));
    workerId = GetCurrentThreadId();
    // A teardown that needs the UI thread: it only completes if the stopping thread pumps.
    if (sendTo) SendMessageW(sendTo, WM_USER + 50, 0, 0);
  }
};

TEST(Thread, MessagesPostedRightAfterStartArriveInOrderOnTheWorker) {
  LoggingThread t;
  t.Start();
  ASSERT_NE(t.ThreadId(), 0u);
  EXPECT_TRUE(t.Running());
  for (UINT i = 0; i < 5; ++i) EXPECT_TRUE(t.Post(WM_USER + 1, i, 0));
  t.Stop();
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(t.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_USER + 5}));
  EXPECT_NE(t.workerId, GetCurrentThreadId());
  t.Stop();  // stopping again does nothing
}

int g_sent = 0;
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 50) ++g_sent;
  return DefWindowProcW(w, m, wp, lp);
}

TEST(Thread, StopKeepsDispatchingTheCallersMessages) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillonThreadTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(L"QuillonThreadTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  LoggingThread t;
  t.sendTo = window;
  t.Start();
  t.Post(WM_USER + 1, 0, 0);
  t.Post(WM_USER + 1, 1, 0);
  const ULONGLONG before = GetTickCount64();
  t.Stop();
  EXPECT_EQ(g_sent, 2);
  EXPECT_LT(GetTickCount64() - before, 30000u);
  DestroyWindow(window);
}

}  // namespace
