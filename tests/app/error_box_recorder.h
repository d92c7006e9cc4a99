// Error boxes recorded instead of shown: a test installs kRecorder as the error-box sink and
// reads Boxes() (wide texts narrowed, characters past ASCII as '?').
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/error_box.h"

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int RecordBox(HWND, const char* text, const char*, UINT) {
  Boxes().push_back(text);
  return IDOK;
}
inline int RecordBoxW(HWND, const wchar_t* text, const wchar_t*, UINT) {
  std::string narrow;
  for (const wchar_t* c = text; *c; ++c) narrow += char(*c < 128 ? *c : '?');
  Boxes().push_back(narrow);
  return IDOK;
}
inline const ErrorBoxSink kRecorder = {RecordBox, RecordBoxW};
