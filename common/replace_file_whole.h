// Replacing a file whole: the new bytes go to a file beside it (its name plus ".new"), every
// write checked and flushed, and only then is that file moved over the old one. A write that
// fails (a full disk, a held or read-only file) leaves the old file as it was; a kill in the
// middle leaves the old file and a stray ".new" that the next write replaces. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>

using FileWriteFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                        LPOVERLAPPED overlapped);

// The text dumps ("Guide.txt", "PSIP.txt") write through this. Tests put a function here that
// makes a disk run full; nothing else changes it.
extern FileWriteFunction g_DataFileWriteFile;

// ERROR_SUCCESS, or the error that stopped it (the file beside is deleted again). `write` null:
// g_DataFileWriteFile.
DWORD ReplaceFileWhole(const wchar_t* path, const void* data, size_t size, FileWriteFunction write = nullptr);
