// The one WriteFile the sinks write through. Tests put a function here that makes a disk run
// full; nothing else changes it.
#pragma once

#include <windows.h>

using SinkWriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                            LPOVERLAPPED overlapped);
extern SinkWriteFileFunction g_SinkWriteFile;

// True for the errors of a disk with no room left.
inline bool IsDiskFullError(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }
