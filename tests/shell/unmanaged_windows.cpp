// The test display has no window manager, but Wine treats captioned windows as managed by one
// and waits up to two seconds for each to be unmapped when it is destroyed. Told that nothing
// manages them (for this program only, in the test prefix), windows come and go at once. Wine's
// display driver reads the setting when the process starts; a run that had to write it starts
// the program once more, so that every run has it.
#include <windows.h>

#include <cstdlib>

namespace {

struct UnmanagedWindows {
  UnmanagedWindows() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
      if (*p == L'\\' || *p == L'/') name = p + 1;
    wchar_t key[MAX_PATH + 64];
    wsprintfW(key, L"Software\\Wine\\AppDefaults\\%s\\X11 Driver", name);
    HKEY handle;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
      return;
    wchar_t value[4] = L"";
    DWORD size = sizeof value;
    const bool present = RegQueryValueExW(handle, L"Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                                          &size) == ERROR_SUCCESS &&
                         value[0] == L'N';
    if (!present)
      RegSetValueExW(handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
    RegCloseKey(handle);
    if (present) return;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path, GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      return;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    ExitProcess(code);
  }
} g_unmanagedWindows;

}  // namespace
