// Linked into every GUI test program: before the first test, and again after any failed test, it
// makes sure this process can still create a window on the test display. When it cannot, the
// output says why: the error of the failed creation, the desktop window and the process that
// owns it, whether Wine's desktop process (explorer.exe) runs, and the display the test was given.
// The script around the test adds whether that X display still answers. It checks that the
// prefix has the fonts the windows are drawn with, and at the end that nothing will hold up the
// program's exit.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string ExplorerProcesses() {
  std::string found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "(no process list: error " + std::to_string(GetLastError()) + ")";
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0) found += " " + std::to_string(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found.empty() ? "none" : "pid" + found;
}

// Empty when a window can be made; otherwise what was seen.
std::string ProbeWindow() {
  SetLastError(0);
  HWND probe = CreateWindowExW(0, L"STATIC", L"gui check", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  const DWORD error = GetLastError();
  if (probe) {
    DestroyWindow(probe);
    return {};
  }
  HWND desktop = GetDesktopWindow();
  DWORD owner = 0;
  if (desktop) GetWindowThreadProcessId(desktop, &owner);
  char display[64] = "";
  if (!GetEnvironmentVariableA("DISPLAY", display, sizeof display)) lstrcpyA(display, "(not set)");
  return "this process cannot create a window: CreateWindowEx failed with error " + std::to_string(error) +
         "; desktop window " + std::to_string(reinterpret_cast<uintptr_t>(desktop)) + " of process " +
         std::to_string(owner) + "; Wine's desktop process (explorer.exe): " + ExplorerProcesses() + "; DISPLAY " +
         display;
}

// The OpenGL that VMR-9 draws through keeps a shader disk cache whose writer thread ("disk$0") is
// joined when the program's Unix side exits, after the wineserver has seen the program end; the
// server kills a program still there a second later, so on a busy machine a test that passed
// ended "Killed". The test scripts switch the cache off; a program run without that says so.
bool ShaderCacheOff() {
  char value[16] = "";
  return GetEnvironmentVariableA("MESA_SHADER_CACHE_DISABLE", value, sizeof value) && lstrcmpiA(value, "true") == 0;
}

// Whether a font asked for by `face` is drawn with that face. Without it GDI silently takes
// another: the dialogs lose their Tahoma, and the caption buttons, whose glyphs are Marlett's
// letters, show those letters ("r" for the close button).
bool HasFont(const char* face) {
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  char used[LF_FACESIZE] = "";
  GetTextFaceA(dc, LF_FACESIZE, used);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return lstrcmpiA(used, face) == 0;
}

class GuiCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string trouble = ProbeWindow();
    if (!trouble.empty()) ADD_FAILURE() << "gui check: " << trouble;
    for (const char* face : {"Tahoma", "Marlett"})
      if (!HasFont(face)) ADD_FAILURE() << "gui check: the prefix has no font " << face << ": windows are drawn with another";
  }
  void TearDown() override {
    if (!ShaderCacheOff())
      ADD_FAILURE() << "gui check: MESA_SHADER_CACHE_DISABLE is not \"true\": the shader cache's thread would hold "
                       "up this program's exit, and Wine may kill the program meanwhile";
  }
};

class AfterFailure : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    const std::string trouble = ProbeWindow();
    std::printf("gui check after %s.%s: %s\n", info.test_suite_name(), info.name(),
                trouble.empty() ? "windows can still be created" : trouble.c_str());
    std::fflush(stdout);
  }
};

const bool g_installed = [] {
  ::testing::AddGlobalTestEnvironment(new GuiCheck);
  ::testing::UnitTest::GetInstance()->listeners().Append(new AfterFailure);
  return true;
}();

}  // namespace
