#include "shell/shell_strings.h"

#include "app/error_box.h"
#include "shell/shell_state.h"

std::wstring ShellString(UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size the call gives a pointer into the resource itself.
  const int length = LoadStringW(g_Shell.instance ? g_Shell.instance : GetModuleHandleW(nullptr), id,
                                 reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 && text ? std::wstring(text, size_t(length)) : std::wstring();
}

void ShowStringBox(UINT id) { ShowErrorBoxW(L"%ls", ShellString(id).c_str()); }
