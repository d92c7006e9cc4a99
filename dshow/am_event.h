#pragma once
#include <windows.h>

// A Win32 event owned by an object; auto-reset unless asked for manual reset.
class CAMEvent {
 public:
  explicit CAMEvent(BOOL manualReset = FALSE) { m_hEvent = CreateEventW(nullptr, manualReset, FALSE, nullptr); }
  ~CAMEvent() {
    if (m_hEvent) CloseHandle(m_hEvent);
  }
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  BOOL Wait(DWORD timeout = INFINITE) { return WaitForSingleObject(m_hEvent, timeout) == WAIT_OBJECT_0; }
  BOOL Check() { return Wait(0); }

 private:
  HANDLE m_hEvent;
};
