/*
 * Names are queued under a lock and deleted on a worker with that lock released. A name goes from
 * m_Due to m_Deleting and, if refused as held, on to m_Held; once m_Due is empty and the wait is
 * over, the whole held list becomes due again. Reclaim can withdraw a name at each of these
 * stages.
 */
#include "filters/file_sweeper.h"

#include <process.h>

#include <algorithm>

#include "dshow/crit_sec.h"
#include "filters/sink_write.h"

namespace {

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// A deletion refused only for as long as someone else has the file open.
bool TryDelete(const std::wstring& name) { return g_SinkDeleteFile(name.c_str()) || !IsHeldError(GetLastError()); }

}  // namespace

CFileSweeper::CFileSweeper() {
  m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

CFileSweeper::~CFileSweeper() {
  {
    CAutoLock lock(&m_Lock);
    m_bEnding = true;
  }
  if (m_hThread) {
    SetEvent(m_hWake);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  for (const std::wstring& name : m_Due) TryDelete(name);
  for (const std::wstring& name : m_Held) TryDelete(name);
  if (m_hWake) CloseHandle(m_hWake);
  if (m_hIdle) CloseHandle(m_hIdle);
}

void CFileSweeper::Delete(const std::wstring& name) {
  CAutoLock lock(&m_Lock);
  auto same = [&](const std::wstring& queued) { return SameName(queued, name); };
  if (std::none_of(m_Due.begin(), m_Due.end(), same) && std::none_of(m_Held.begin(), m_Held.end(), same))
    m_Due.push_back(name);
  // Without a thread (no events, or none could start) the names wait for the end.
  if (!m_hThread && m_hWake && m_hIdle && !m_bEnding)
    m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr));
  if (m_hWake) SetEvent(m_hWake);
}

void CFileSweeper::Reclaim(const std::wstring& name) {
  CAutoLock lock(&m_Lock);
  auto same = [&](const std::wstring& queued) { return SameName(queued, name); };
  std::erase_if(m_Due, same);
  std::erase_if(m_Held, same);
  if (!m_Deleting.empty() && SameName(m_Deleting, name)) {
    // The thread sets the event before it takes the lock again.
    WaitForSingleObject(m_hIdle, INFINITE);
    // Empty tells Run that the name was taken back, so a refused deletion is not queued again.
    m_Deleting.clear();
  }
}

unsigned __stdcall CFileSweeper::ThreadProc(void* self) {
  static_cast<CFileSweeper*>(self)->Run();
  return 0;
}

void CFileSweeper::Run() {
  for (;;) {
    std::wstring name;
    DWORD waitMs = INFINITE;
    {
      CAutoLock lock(&m_Lock);
      if (m_bEnding) return;
      if (m_Due.empty() && !m_Held.empty()) {
        // Unsigned subtraction survives the tick count's wrap: tried at 0xFFFFFF00 and now 0x100
        // gives 512, leaving 488 ms to wait.
        const DWORD since = GetTickCount() - m_HeldTriedAt;
        if (since >= kRetryMs)
          m_Due.swap(m_Held);
        else
          waitMs = kRetryMs - since;
      }
      if (!m_Due.empty()) {
        name = std::move(m_Due.front());
        m_Due.erase(m_Due.begin());
        m_Deleting = name;
        // Reset under the same lock that publishes m_Deleting, or Reclaim could see the name and
        // pass on a stale signal.
        ResetEvent(m_hIdle);
      }
    }
    if (name.empty()) {
      // The event resets itself but stays set until waited on, so a name queued since the lock was
      // released still wakes this.
      WaitForSingleObject(m_hWake, waitMs);
      continue;
    }
    const bool gone = TryDelete(name);
    SetEvent(m_hIdle);
    CAutoLock lock(&m_Lock);
    const bool reclaimed = m_Deleting.empty();
    m_Deleting.clear();
    if (gone || reclaimed) continue;
    // The first held name starts the clock; later ones share it and may be retried sooner than
    // kRetryMs.
    if (m_Held.empty()) m_HeldTriedAt = GetTickCount();
    m_Held.push_back(std::move(name));
  }
}
