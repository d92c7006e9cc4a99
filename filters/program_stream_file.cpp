/*
 * Wraps Win32 file calls around a handle that the caller owns from FileOpen to FileClose. The read
 * position lives in the handle, so FileRead and FileSeek move it for every later call.
 */
#include "filters/program_stream_file.h"

namespace {

// Must directly follow the failed call. Error 0 would convert to S_OK, so it becomes E_FAIL.
HRESULT LastError() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT FileOpen(const wchar_t* name, HANDLE* file) {
  *file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*file == INVALID_HANDLE_VALUE) return LastError();
  // A pipe, a console or a device can keep a read waiting for ever, and its reader holds the
  // playback source's data lock while it reads: only disk files are read.
  if (GetFileType(*file) != FILE_TYPE_DISK) {
    FileClose(file);
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  }
  return S_OK;
}

void FileClose(HANDLE* file) {
  // Resetting the handle makes a second close harmless.
  if (*file != INVALID_HANDLE_VALUE) CloseHandle(*file);
  *file = INVALID_HANDLE_VALUE;
}

HRESULT FileRead(HANDLE file, void* buffer, DWORD count, DWORD* read) {
  *read = 0;
  if (file == INVALID_HANDLE_VALUE) return E_HANDLE;
  // At the end of the file this is S_OK with zero bytes read.
  return ReadFile(file, buffer, count, read, nullptr) ? S_OK : LastError();
}

HRESULT FileSeek(HANDLE file, LONGLONG offset, int origin, LONGLONG* position) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return E_INVALIDARG;
  LARGE_INTEGER distance, moved;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &moved, kMethods[origin])) return LastError();
  if (position) *position = moved.QuadPart;
  return S_OK;
}

HRESULT FileTell(HANDLE file, LONGLONG* position) { return FileSeek(file, 0, 1, position); }

HRESULT FileGetSize(HANDLE file, LONGLONG* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(file, &value)) return LastError();
  *size = value.QuadPart;
  return S_OK;
}

// A failed query counts as the end, so a read loop stops. The size is asked anew: position 1000 of
// 1000 is the end until a writer appends more.
bool FileIsAtEnd(HANDLE file) {
  LONGLONG position = 0, size = 0;
  if (FAILED(FileTell(file, &position)) || FAILED(FileGetSize(file, &size))) return true;
  return position >= size;
}
