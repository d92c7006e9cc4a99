#include "shell/command_line.h"

#include <cwchar>
#include <initializer_list>

namespace {

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

// The name opens a device wherever it stands in a path, with any extension: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, and COM or LPT with a digit (superscripts included; 0 is kept clear of
// as the system advises).
bool IsDeviceName(const wchar_t* name) {
  size_t end = 0;
  while (name[end] && name[end] != L'.') ++end;
  while (end > 0 && name[end - 1] == L' ') --end;  // "NUL .txt" is NUL too
  auto is = [&](const wchar_t* device) {
    const size_t n = std::wcslen(device);
    if (n != end) return false;
    for (size_t i = 0; i < n; ++i)
      if (Upper(name[i]) != device[i]) return false;
    return true;
  };
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (is(device)) return true;
  if (end != 4) return false;
  const wchar_t last = name[3];
  const bool digit = (last >= L'0' && last <= L'9') || last == L'\u00B9' || last == L'\u00B2' || last == L'\u00B3';
  if (!digit) return false;
  const wchar_t a = Upper(name[0]), b = Upper(name[1]), c = Upper(name[2]);
  return (a == L'C' && b == L'O' && c == L'M') || (a == L'L' && b == L'P' && c == L'T');
}

}  // namespace

bool IsUsableInstanceName(const wchar_t* name) {
  if (IsDeviceName(name)) return false;
  // The system drops a folder name's trailing dots and blanks: "Den." would be "Den"'s folder.
  const size_t n = std::wcslen(name);
  if (n > 0 && (name[n - 1] == L'.' || name[n - 1] == L' ')) return false;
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
