// The names of a new recording: the recordings folder, "\", the local date as "YYYY-MM-DD ",
// the title with every character that file names cannot hold replaced by "_", an optional
// number suffix, and the extension.
#pragma once

#include <windows.h>

#include <string>

class RecordingFileName {
 public:
  RecordingFileName(const wchar_t* folder, const SYSTEMTIME& day, const wchar_t* title);

  // The path without extension for suffix number `number` (0: no suffix) written with
  // `numberFormat`; false when that path with `extension` would not fit MAX_PATH characters.
  bool Stem(int number, const wchar_t* numberFormat, const wchar_t* extension, std::wstring* stem) const;
  // What the start reports when no name fits: the unnumbered name.
  const std::wstring& Base() const { return base_; }

 private:
  std::wstring base_;
};

// The folder exists afterwards, or "Can not create folder \"...\"." was shown.
void CheckRecordingsFolder(const wchar_t* folder);
bool FileExists(const std::wstring& path);
