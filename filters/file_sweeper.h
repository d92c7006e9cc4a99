// CFileSweeper: deletes files on a thread of its own, so that whoever drops a file never waits
// for its deletion (freeing a file of gigabytes takes long) and holds no lock meanwhile. A file
// that someone else holds open without sharing its deletion (a scanner, a backup) is tried again
// every kRetryMs until it goes; what is left when the sweeper ends is tried once more then.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dshow/crit_sec.h"

class CFileSweeper {
 public:
  static constexpr DWORD kRetryMs = 1000;

  CFileSweeper();
  // Ends the thread (a deletion under way finishes first) and deletes what is left, once each.
  ~CFileSweeper();
  CFileSweeper(const CFileSweeper&) = delete;
  CFileSweeper& operator=(const CFileSweeper&) = delete;

  // The file goes as soon as the thread comes to it.
  void Delete(const std::wstring& name);
  // The name is about to be created again: it is dropped from what is to go, and a deletion of
  // it under way is waited for, so that the new file is never the one deleted. Only a name that
  // comes back (a new ring under an old ring's name) can meet such a deletion.
  void Reclaim(const std::wstring& name);

 private:
  static unsigned __stdcall ThreadProc(void* self);
  void Run();

  CCritSec m_Lock;             // the lists and the name under way; never held during a deletion
  HANDLE m_hWake = nullptr;    // a name came, or the end
  HANDLE m_hIdle = nullptr;    // set while no deletion is under way
  HANDLE m_hThread = nullptr;  // started with the first name
  bool m_bEnding = false;
  std::vector<std::wstring> m_Due;   // to go now
  std::vector<std::wstring> m_Held;  // someone else holds them: tried again at m_HeldTriedAt + kRetryMs
  DWORD m_HeldTriedAt = 0;
  std::wstring m_Deleting;  // under way; cleared by Reclaim when the name was taken back
};
