#include "app/thread.h"

#include <objbase.h>
#include <process.h>

#include "dshow/thread_name.h"

namespace {

constexpr DWORD kStartTimeoutMs = 10000;

// Waits until one of the handles is signalled or the deadline passes, dispatching the calling
// thread's messages meanwhile.
bool WaitPumping(const HANDLE* handles, DWORD count, ULONGLONG deadline) {
  for (;;) {
    ULONGLONG now = GetTickCount64();
    DWORD left = now >= deadline ? 0 : DWORD(deadline - now);
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
    if (r < WAIT_OBJECT_0 + count) return true;
    if (r != WAIT_OBJECT_0 + count) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Leave the quit request for the caller's own loop.
        PostQuitMessage(int(msg.wParam));
        return WaitForMultipleObjects(count, handles, FALSE, left) < WAIT_OBJECT_0 + count;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

thread::~thread() {
  // A worker that did not stop in time may still set its event: leave its handles to it.
  if (threadHandle_ && WaitForSingleObject(threadHandle_, 0) != WAIT_OBJECT_0) return;
  if (startStopEvent_) CloseHandle(startStopEvent_);
  if (threadHandle_) CloseHandle(threadHandle_);
}

void thread::Start() {
  startStopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!startStopEvent_) throw "Could not create thread";
  unsigned id = 0;
  threadHandle_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, &id));
  if (!threadHandle_) {
    CloseHandle(startStopEvent_);
    startStopEvent_ = nullptr;
    throw "Could not create thread";
  }
  threadId_ = id;
  if (WaitForSingleObject(startStopEvent_, kStartTimeoutMs) != WAIT_OBJECT_0)
    throw "Timeout waiting for thread to start";
}

void thread::Stop() {
  if (!threadHandle_) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  // The loop sets the event when it ends (a worker already gone counts too, as after an
  // earlier Stop that timed out); the thread handle tells that the worker is gone. One budget
  // covers both.
  const ULONGLONG deadline = GetTickCount64() + stopTimeoutMs_;
  const HANDLE loopEnded[2] = {startStopEvent_, threadHandle_};
  if (!WaitPumping(loopEnded, 2, deadline) || !WaitPumping(&threadHandle_, 1, deadline))
    throw "Timeout waiting for thread to stop";
  CloseHandle(startStopEvent_);
  CloseHandle(threadHandle_);
  startStopEvent_ = nullptr;
  threadHandle_ = nullptr;
}

void thread::WaitUntilGone() {
  if (!threadHandle_) return;
  WaitForSingleObject(threadHandle_, INFINITE);
  CloseHandle(startStopEvent_);
  CloseHandle(threadHandle_);
  startStopEvent_ = nullptr;
  threadHandle_ = nullptr;
}

unsigned __stdcall thread::ThreadProc(void* self) {
  static_cast<thread*>(self)->MessageLoop();
  return 0;
}

void thread::MessageLoop() {
  MSG msg;
  // The queue exists before Start returns, so nothing posted after that is lost.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  NameCurrentThread(L"graph thread");
  CoInitialize(nullptr);
  SetEvent(startStopEvent_);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      OnThreadMessage(msg.message, msg.wParam, msg.lParam);
    }
  }
  SetEvent(startStopEvent_);
}
