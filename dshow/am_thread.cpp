#include "dshow/am_thread.h"

#include <objbase.h>
#include <process.h>

CAMThread::CAMThread(HRESULT* phr) {
  if (phr && (!m_EventSend || !m_EventComplete)) *phr = E_OUTOFMEMORY;
}

CAMThread::~CAMThread() { Close(); }

unsigned __stdcall CAMThread::InitialThreadProc(void* self) {
  HRESULT hrCo = CoInitializeHelper();
  DWORD result = static_cast<CAMThread*>(self)->ThreadProc();
  if (SUCCEEDED(hrCo)) CoUninitialize();
  return result;
}

HRESULT CAMThread::CoInitializeHelper() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, InitialThreadProc, this, 0, nullptr));
  return m_hThread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD param) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = param;
  InterlockedExchange(&m_lMaybePending, 1);
  m_EventSend.Set();
  // Wait for the reply, but give up if the worker ends without one.
  HANDLE waits[2] = {m_EventComplete, m_hThread};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return static_cast<DWORD>(E_FAIL);
  return m_dwReturnVal;
}

void CAMThread::Close() {
  HANDLE thread = InterlockedExchangePointer(&m_hThread, nullptr);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

DWORD CAMThread::GetRequest() {
  m_EventSend.Wait();
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* param) {
  // Workers ask once a sample; the event is only looked at (a server round trip under Wine)
  // while a command may be pending.
  if (!m_lMaybePending) return FALSE;
  if (!m_EventSend.Check()) return FALSE;
  // The command stays pending until the worker takes it with GetRequest; Check consumed
  // the auto-reset signal, so set it again.
  m_EventSend.Set();
  if (param) *param = m_dwParam;
  return TRUE;
}

BOOL CAMThread::WaitForRequest(DWORD timeoutMs) {
  if (!m_EventSend.Wait(timeoutMs)) return FALSE;
  m_EventSend.Set();  // still pending: GetRequest or CheckRequest takes it
  return TRUE;
}

void CAMThread::Reply(DWORD result) {
  m_dwReturnVal = result;
  // The command has been handled: a later CheckRequest must not see it again.
  m_EventSend.Reset();
  InterlockedExchange(&m_lMaybePending, 0);
  m_EventComplete.Set();
}
