#include "common/data_file_path.h"

#include <cwchar>

wchar_t g_DataFolder[kPathCapacity];

bool DataFilePath(const wchar_t* fileName, wchar_t (&path)[kPathCapacity]) {
  // Without the folder the name alone would land in whatever the current folder is.
  if (!g_DataFolder[0]) return false;
  while (*fileName == L'\\') ++fileName;
  const size_t folder = std::wcslen(g_DataFolder);
  const bool separator = folder > 0 && g_DataFolder[folder - 1] != L'\\';
  const size_t name = std::wcslen(fileName);
  if (folder + (separator ? 1 : 0) + name >= kPathCapacity) return false;
  std::wmemcpy(path, g_DataFolder, folder);
  size_t at = folder;
  if (separator) path[at++] = L'\\';
  std::wmemcpy(path + at, fileName, name);
  path[at + name] = L'\0';
  return true;
}
