// The file routines of the program-stream reader: operating-system handles, each failure an
// HRESULT made from the Win32 error. Recordings are opened for reading only and shared for
// reading, writing and deleting, so a writer can go on extending the file and drop it. Only disk
// files are opened: any other handle (a pipe, a console, a device) is refused as
// ERROR_NOT_SUPPORTED.
#pragma once

#include <windows.h>

HRESULT FileOpen(const wchar_t* name, HANDLE* file);
void FileClose(HANDLE* file);
HRESULT FileRead(HANDLE file, void* buffer, DWORD count, DWORD* read);
// origin 0 from the start, 1 from the current position, 2 from the end; the new position.
HRESULT FileSeek(HANDLE file, LONGLONG offset, int origin, LONGLONG* position);
HRESULT FileTell(HANDLE file, LONGLONG* position);
HRESULT FileGetSize(HANDLE file, LONGLONG* size);
bool FileIsAtEnd(HANDLE file);
