#include "shell/command_line.h"

#include <cwchar>

bool IsUsableInstanceName(const wchar_t* name) {
  if (std::wcscmp(name, L".") == 0) return false;  // the parent folder itself
  size_t length = 0;
  for (const wchar_t* p = name; *p; ++p, ++length) {
    if (length + 1 >= kInstanceNameChars) return false;
    const wchar_t c = *p;
    if (c < 0x20 || c == 0x7F || std::wcschr(L"\\/:*?\"<>|", c)) return false;
    if (c == L'.' && p[1] == L'.') return false;
  }
  return true;
}

void ParseArguments(int count, const wchar_t* const* arguments, CommandLine* result) {
  for (int i = 0; i < count; ++i) {
    const wchar_t* word = arguments[i];
    if (std::wcscmp(word, L"-settings") == 0) {
      result->showSettings = true;
    } else if (std::wcscmp(word, L"-instance") == 0 && i + 1 < count) {
      const wchar_t* name = arguments[i + 1];
      if (IsUsableInstanceName(name)) {
        std::wcscpy(result->instanceName, name);
        result->instanceNameRefused = false;
      } else {
        result->instanceName[0] = L'\0';
        result->instanceNameRefused = true;
      }
    }
    // "-nolaunch" and "-log" are recognised and change nothing.
  }
}
