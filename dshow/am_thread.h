#pragma once
#include <windows.h>

#include "dshow/am_event.h"
#include "dshow/crit_sec.h"

// A worker thread that takes one command at a time from its owner and answers each.
class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  CCritSec m_AccessLock;  // serialises Create, CallWorker and Close between callers
  CCritSec m_WorkerLock;  // free for the worker's own data

  // Starts the thread; FALSE when it already runs or cannot be created.
  BOOL Create();
  // Sends a command and waits for the worker's Reply; E_FAIL without a thread.
  DWORD CallWorker(DWORD param);
  // Waits for the thread to end and forgets it.
  void Close();
  BOOL ThreadExists() const { return m_hThread != nullptr; }

  // Worker side.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* param);
  // Waits up to timeoutMs for a command without taking it; TRUE when one is pending.
  BOOL WaitForRequest(DWORD timeoutMs);
  void Reply(DWORD result);
  HANDLE GetRequestHandle() const { return m_EventSend; }
  DWORD GetRequestParam() const { return m_dwParam; }

  static HRESULT CoInitializeHelper();

 protected:
  virtual DWORD ThreadProc() = 0;

 private:
  static unsigned __stdcall InitialThreadProc(void* self);

  CAMEvent m_EventSend;
  CAMEvent m_EventComplete;
  HANDLE m_hThread = nullptr;
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
  // 0 only while no command is pending: set before a command is sent, cleared by Reply. New
  // commands come from CallWorker alone, so at 0 the request event is not set.
  volatile LONG m_lMaybePending = 0;
};
