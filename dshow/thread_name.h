// Names the calling thread for debuggers and profilers (SetThreadDescription, looked up: it exists
// from Windows 10 1607 on). Under Wine the name reaches the host's thread too, so a measurement
// can tell whose work a thread does.
#pragma once

#include <windows.h>

inline void NameCurrentThread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set =
      kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
             : nullptr;
  if (set) set(GetCurrentThread(), name);
}
