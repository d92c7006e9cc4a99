// The file calls the sinks make through pointers, so that a test can stand in for the disk: a
// folder that refuses a new file, a write that finds the disk full, a move that is always refused,
// a deletion that takes as long as one of a large file. Nothing else changes them.
#pragma once

#include <windows.h>

using SinkCreateFileFunction = HANDLE(WINAPI*)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                               DWORD disposition, DWORD flags, HANDLE model);
extern SinkCreateFileFunction g_SinkCreateFile;
using SinkWriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                            LPOVERLAPPED overlapped);
extern SinkWriteFileFunction g_SinkWriteFile;
using SinkMoveFileFunction = BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags);
extern SinkMoveFileFunction g_SinkMoveFile;
using SinkDeleteFileFunction = BOOL(WINAPI*)(LPCWSTR name);
extern SinkDeleteFileFunction g_SinkDeleteFile;

// True for the errors of a disk with no room left.
inline bool IsDiskFullError(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// True for the errors of a file that someone else has open without sharing what was asked (a
// scanner, a backup, a copy). Access denied is among them: Windows answers it for a file whose
// deletion is pending, and for one that can never be replaced (read-only, or a folder's rights).
inline bool IsHeldError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
