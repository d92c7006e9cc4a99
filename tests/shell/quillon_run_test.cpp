// Quillon.exe itself under Wine: the single instance, refused command lines, and a start-up
// that the viewer cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"
#include "resources/shell_ids.h"
#include "shell/main_window.h"
#include "tests/shell/quillon_process.h"

namespace {

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  uint8_t buffer[4096];
  DWORD read;
  while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(f);
  return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += char(c < 128 ? c : '?');
  return out;
}

// Writes the settings file of an instance from a state the test prepares.
void SeedSettings(const std::wstring& folder, void (*prepare)(TunerManager&)) {
  auto* manager = new TunerManager;
  InitTunerManager(manager);
  g_tunerManager = manager;
  lstrcpynW(g_DataFolder, folder.c_str(), MAX_PATH);
  SetDefaultOptions();
  manager->options.RendererType = 6;
  prepare(*manager);
  ASSERT_EQ(SaveSettings(), S_OK);
  g_tunerManager = nullptr;
  delete manager;
}

TEST(QuillonRun, ASecondCopySignalsTheFirstAndEnds) {
  // The "first copy" is a window of the program's class and title in this process.
  WNDCLASSW cls = {};
  static std::vector<UINT> commands;
  commands.clear();
  cls.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_COMMAND) commands.push_back(LOWORD(wp));
    return DefWindowProcW(w, m, wp, lp);
  };
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kMainWindowClass;
  ASSERT_TRUE(RegisterClassW(&cls));
  HWND first = CreateWindowExW(0, kMainWindowClass, L"Quillon (x64) (e2e second)", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, cls.hInstance, nullptr);
  ASSERT_NE(first, nullptr);
  QuillonProcess second(L"-instance \"e2e second\"");
  ASSERT_TRUE(second.Started());
  DWORD code = 1;
  ASSERT_TRUE(second.WaitForExit(
      30000, [](const SeenDialog&) { return IDOK; }, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(second.seen.empty());
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(commands, (std::vector<UINT>{IDM_OPEN}));
  DestroyWindow(first);
  UnregisterClassW(kMainWindowClass, cls.hInstance);
}

TEST(QuillonRun, AnInstanceNameThatCannotBeAFolderIsRefused) {
  QuillonProcess run(L"-instance \"..\\elsewhere\"");
  ASSERT_TRUE(run.Started());
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      30000, [](const SeenDialog&) { return IDOK; }, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0].title, L"Initialization Error");
  EXPECT_NE(run.seen[0].text.find(L"instance name"), std::wstring::npos);
}

TEST(QuillonRun, CancelAtStartUpEndsCleanlyWithoutSaving) {
  const std::wstring folder = QuillonProcess::DataFolder(L"e2e cancel");
  DeleteFileW((folder + L"\\Guide.txt").c_str());
  // Settings without a tuner: the start fails until the viewer cancels the settings dialog.
  SeedSettings(folder, [](TunerManager& m) { m.tunerCount = 0; });
  const std::vector<uint8_t> before = ReadFileBytes(folder + L"\\Settings v2.bin");

  QuillonProcess run(L"-instance \"e2e cancel\"");
  ASSERT_TRUE(run.Started());
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      60000,
      [](const SeenDialog& d) {
        // Error boxes are acknowledged, the settings dialog is cancelled.
        return d.title == L"Error!" ? IDOK : IDCANCEL;
      },
      &code));
  EXPECT_EQ(code, 0u);
  ASSERT_FALSE(run.seen.empty());
  EXPECT_EQ(Narrow(run.seen[0].text), "No DTV tuners were selected.  Please select at least one DTV tuner.");
  EXPECT_EQ(ReadFileBytes(folder + L"\\Settings v2.bin"), before);
  EXPECT_FALSE(Exists(folder + L"\\Guide.txt"));
  EXPECT_TRUE(run.Windows(kMainWindowClass).empty());
}

}  // namespace

namespace {

// The first box or dialog a start shows, cancelling everything (Error! boxes acknowledged).
SeenDialog FirstDialogOfAStart(const std::wstring& arguments) {
  QuillonProcess run(arguments);
  EXPECT_TRUE(run.Started());
  DWORD code = 1;
  EXPECT_TRUE(run.WaitForExit(
      60000, [](const SeenDialog& d) { return d.title == L"Error!" ? IDOK : IDCANCEL; }, &code));
  EXPECT_EQ(code, 0u);
  return run.seen.empty() ? SeenDialog{} : run.seen.front();
}

TEST(QuillonRun, TheSettingsDialogComesFirstWhenAskedForOrMissing) {
  const std::wstring folder = QuillonProcess::DataFolder(L"e2e settings");
  SeedSettings(folder, [](TunerManager& m) { m.tunerCount = 0; });
  EXPECT_EQ(FirstDialogOfAStart(L"-instance \"e2e settings\" -settings").title, L"Settings");
  EXPECT_EQ(FirstDialogOfAStart(L"-instance \"e2e settings\"").title, L"Error!");  // no tuner: the start fails
  // "-instance" takes the next word as the name, which is still read as an option.
  const std::wstring odd = QuillonProcess::DataFolder(L"-settings");
  SeedSettings(odd, [](TunerManager& m) { m.tunerCount = 0; });
  EXPECT_EQ(FirstDialogOfAStart(L"-instance -settings").title, L"Settings");
  DeleteFileW((folder + L"\\Settings v2.bin").c_str());
  EXPECT_EQ(FirstDialogOfAStart(L"-instance \"e2e settings\"").title, L"Settings");
  // A damaged file is reported, not taken for a missing one.
  HANDLE f = CreateFileW((folder + L"\\Settings v2.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(f, "OPT\0garbage", 11, &written, nullptr);
  CloseHandle(f);
  const std::wstring copy = folder + L"\\Settings v2.bin.bad";
  DeleteFileW(copy.c_str());
  const SeenDialog damaged = FirstDialogOfAStart(L"-instance \"e2e settings\"");
  EXPECT_EQ(damaged.title, L"Error!");
  // The box says where the damaged file is kept, before anything is saved over it.
  EXPECT_EQ(Narrow(damaged.text), "Error reading saved settings\nThe file as it was is kept as " + Narrow(copy) + ".");
  f = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char kept[32] = {};
  DWORD read = 0;
  ReadFile(f, kept, sizeof kept, &read, nullptr);
  CloseHandle(f);
  EXPECT_EQ(std::string(kept, read), std::string("OPT\0garbage", 11));
  DeleteFileW(copy.c_str());
}

}  // namespace
