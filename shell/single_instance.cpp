/*
 * Decides whether this copy runs by combining a named mutex with a search for the main window. The
 * mutex is claimed first, then the window is looked for; only a mutex held elsewhere with no
 * window leads to the wait, which watches both until the deadline.
 */
#include "shell/single_instance.h"

#include <string>

#include "resources/shell_ids.h"
#include "shell/main_window.h"

namespace {

constexpr DWORD kPollMs = 100;

bool SignalRunningCopy(const wchar_t* title) {
  HWND running = FindWindowW(kMainWindowClass, title);
  if (!running) return false;
  PostMessageW(running, WM_COMMAND, IDM_OPEN, 0);
  return true;
}

}  // namespace

InstanceCheck CheckSingleInstance(const wchar_t* title, DWORD waitMs, HANDLE* mutex) {
  *mutex = nullptr;
  const std::wstring name = std::wstring(L"Local\\") + kMainWindowClass + L" " + title;
  HANDLE handle = CreateMutexW(nullptr, TRUE, name.c_str());
  // Creating a mutex that already exists still returns a handle but grants no ownership, and only
  // the last error tells the two apart, so it is read before any other call.
  const bool owned = handle && GetLastError() != ERROR_ALREADY_EXISTS;
  // A running window counts whoever holds the mutex.
  if (SignalRunningCopy(title)) {
    // Only an owned mutex may be released; a handle to another copy's mutex is just closed.
    ReleaseInstanceMutex(owned ? handle : nullptr);
    if (handle && !owned) CloseHandle(handle);
    return InstanceCheck::Exit;
  }
  if (owned || !handle) {
    *mutex = handle;
    return InstanceCheck::Run;
  }
  // Another copy holds the mutex and has no window yet: it is starting, or ending.
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  for (;;) {
    // The wait also paces the window search. An abandoned mutex, whose owner ended without
    // releasing it, passes to this copy as well.
    const DWORD wait = WaitForSingleObject(handle, kPollMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      *mutex = handle;  // it ended: this copy runs
      return InstanceCheck::Run;
    }
    if (wait == WAIT_FAILED) {
      CloseHandle(handle);
      return InstanceCheck::Run;
    }
    if (SignalRunningCopy(title) || GetTickCount64() >= deadline) {
      CloseHandle(handle);
      return InstanceCheck::Exit;
    }
  }
}

void ReleaseInstanceMutex(HANDLE mutex) {
  if (!mutex) return;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}
