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
  DWORD busyMs = 0;  // each message takes this long

 protected:
  void OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
    seen.push_back(message + UINT(wParam));
    workerId = GetCurrentThreadId();
    Sleep(busyMs);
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

// Holds one thread's exit (its thread-detach notification) until a gate opens: a worker whose
// loop has ended but which is not gone yet.
HANDLE g_exitGate = nullptr;
volatile DWORD g_heldThread = 0;

void NTAPI HoldThreadExit(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH && g_exitGate && GetCurrentThreadId() == g_heldThread)
    WaitForSingleObject(g_exitGate, INFINITE);
}

TEST(Thread, StopHasOneBudgetForTheLoopAndTheExit) {
  g_exitGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    LoggingThread t;
    t.SetStopTimeout(1000);
    t.busyMs = 600;  // the loop ends 600 ms into the stop, then the exit is held
    t.Start();
    g_heldThread = t.ThreadId();
    t.Post(WM_USER + 1, 0, 0);
    const ULONGLONG before = GetTickCount64();
    bool threw = false;
    try {
      t.Stop();
    } catch (const char* text) {
      threw = std::string(text) == "Timeout waiting for thread to stop";
    }
    const ULONGLONG took = GetTickCount64() - before;
    EXPECT_TRUE(threw);
    EXPECT_GE(took, 950u);
    EXPECT_LT(took, 1400u) << "the exit got a second budget after the loop";
    EXPECT_TRUE(t.Running());
    SetEvent(g_exitGate);
    t.Stop();  // the worker is gone now: a second Stop ends cleanly
    EXPECT_FALSE(t.Running());
  }
  g_heldThread = 0;
  CloseHandle(g_exitGate);
  g_exitGate = nullptr;
}

}  // namespace

// The executable's thread callbacks run as each thread ends.
extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK g_holdThreadExit = HoldThreadExit;
}
