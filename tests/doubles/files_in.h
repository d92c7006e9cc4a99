// The files of a folder (its sub-folders aside), and emptying it, for tests that check what a
// component left on disk. The folder may end in a backslash or not.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// The names, sorted.
inline std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(InFolder(folder, L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes the folder's files; the folder stays.
inline void EmptyFolder(const std::wstring& folder) {
  for (const std::wstring& name : FilesIn(folder)) DeleteFileW(InFolder(folder, name).c_str());
}
