/*
 * Builds the path once in the constructor, so a caller can try numbered variants of it until
 * FileExists finds none taken.
 */
#include "app/recording_file_name.h"

#include <cwchar>

#include "app/error_box.h"

RecordingFileName::RecordingFileName(const wchar_t* folder, const SYSTEMTIME& day, const wchar_t* title) {
  wchar_t date[16];
  swprintf(date, 16, L"%04d-%02d-%02d ", day.wYear, day.wMonth, day.wDay);
  base_ = folder ? folder : L"";
  base_ += L'\\';
  base_ += date;
  // Only the title is cleaned, since the folder needs its own colon and backslashes: "A/B: C?"
  // becomes "A_B_ C_".
  for (const wchar_t* c = title ? title : L""; *c; ++c) base_ += wcschr(L"\"*/:<>?\\|", *c) ? L'_' : *c;
}

bool RecordingFileName::Stem(int number, const wchar_t* numberFormat, const wchar_t* extension,
                             std::wstring* stem) const {
  wchar_t suffix[16] = {};
  if (number) swprintf(suffix, 16, numberFormat, number);
  *stem = base_ + suffix;
  // Strictly less leaves room for the terminating null: with ".dvr-ms" (7) a stem of 252 fits, 253
  // does not.
  return stem->size() + wcslen(extension) < MAX_PATH;
}

void CheckRecordingsFolder(const wchar_t* folder) {
  DWORD attributes = GetFileAttributesW(folder);
  // CreateDirectoryW makes one level only, so a missing parent folder also ends in the box.
  bool ok = attributes == INVALID_FILE_ATTRIBUTES ? CreateDirectoryW(folder, nullptr) != FALSE
                                                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!ok) ShowErrorBoxW(L"Can not create folder \"%ls\".", folder);
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
