/*
 * Carries one error code through write, flush, close and move. A recorded failure skips the later
 * steps except the close, and the common exit then deletes the file beside.
 */
#include "common/replace_file_whole.h"

#include <cstdint>
#include <string>

FileWriteFunction g_DataFileWriteFile = WriteFile;

namespace {

// Large files go in pieces, each one checked.
constexpr size_t kPiece = 64 * 1024;

DWORD WriteAll(HANDLE file, const uint8_t* data, size_t size, FileWriteFunction write) {
  size_t done = 0;
  while (done < size) {
    // 150,000 bytes go as 65,536, 65,536 and 18,928.
    const DWORD piece = DWORD(size - done < kPiece ? size - done : kPiece);
    DWORD written = 0;
    if (!write(file, data + done, piece, &written, nullptr)) {
      const DWORD error = GetLastError();
      // An error code of 0 would read as ERROR_SUCCESS, so a failed write never returns it.
      return error ? error : ERROR_WRITE_FAULT;
    }
    // A write that succeeds but takes nothing would otherwise loop forever.
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ReplaceFileWhole(const wchar_t* path, const void* data, size_t size, FileWriteFunction write) {
  if (!write) write = g_DataFileWriteFile;
  const std::wstring beside = std::wstring(path) + L".new";
  // Nobody else may open it while it is written: two writers never interleave their bytes.
  HANDLE file = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error ? error : ERROR_OPEN_FAILED;
  }
  DWORD error = WriteAll(file, static_cast<const uint8_t*>(data), size, write);
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
  // The close comes before the move because the handle shares nothing and would block the rename.
  // It must not hide an earlier error.
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(beside.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
  DeleteFileW(beside.c_str());
  return error ? error : ERROR_WRITE_FAULT;
}
