// Quillon.exe started with no settings file, under Wine with the BDA tuner double and the decoder
// doubles registered in the test prefix: the settings dialog comes first. Choosing the tuner, the
// decoder doubles and renderer 6 (the one that works under Wine) and pressing OK starts live
// television on the default channel; the choices are in the settings file when the program
// closes. Cancel ends the program at once with exit code 0: no graph was built, nothing written.
// The test drives the program's dialog from its own process, with messages whose data the system
// carries across (combo box strings and item data, commands).
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/device_enum.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"
#include "resources/dialogs_ids.h"
#include "shell/main_window.h"
#include "tests/doubles/double_counters.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/shell/quillon_process.h"

namespace {

constexpr wchar_t kInstance[] = L"first start";
constexpr wchar_t kTitle[] = L"Quillon (x64) (first start)";
constexpr wchar_t kTunerName[] = L"Quillon Test Tuner";
constexpr uint32_t kWineRenderer = 6;  // VMR-9 windowless; EVR fails under Wine
// The fixture in real time: 26508 bytes a second.
constexpr wchar_t kFixtureBitrate[] = L"212064";

std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadText(const std::wstring& path) {
  std::string bytes;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read;
  while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
  CloseHandle(f);
  return bytes;
}

std::wstring WindowTitle(HWND window) {
  wchar_t title[256] = L"";
  GetWindowTextW(window, title, 256);
  return title;
}

// The program's visible top-level dialog with this title, else null.
HWND VisibleDialog(const QuillonProcess& run, const wchar_t* title) {
  for (HWND dialog : run.Windows(L"#32770"))
    if (IsWindowVisible(dialog) && WindowTitle(dialog) == title) return dialog;
  return nullptr;
}

// Titles of the program's visible top-level dialogs.
std::vector<std::wstring> VisibleDialogs(const QuillonProcess& run) {
  std::vector<std::wstring> titles;
  for (HWND dialog : run.Windows(L"#32770"))
    if (IsWindowVisible(dialog)) titles.push_back(WindowTitle(dialog));
  return titles;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < deadline) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

// Selects the entry with this text; false when the box does not list it.
bool ChooseByText(HWND box, const wchar_t* text) {
  const LRESULT index = SendMessageW(box, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
  return index >= 0 && SendMessageW(box, CB_SETCURSEL, WPARAM(index), 0) == index;
}

// Selects the entry whose item data is `data`; false when there is none.
bool ChooseByData(HWND box, LRESULT data) {
  const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(box, CB_GETITEMDATA, WPARAM(i), 0) == data) return SendMessageW(box, CB_SETCURSEL, i, 0) == i;
  return false;
}

// The display name of the entry an enumerator lists under this friendly name.
std::u16string DisplayNameOf(HRESULT (*enumerate)(TunerEntry**, UINT*, DWORD), const wchar_t* friendlyName) {
  TunerEntry* list = nullptr;
  UINT count = 0;
  enumerate(&list, &count, kDecoderMeritShowAll);
  std::u16string name;
  for (UINT i = 0; i < count; ++i)
    if (std::u16string(list[i].FriendlyName) == std::u16string(friendlyName, friendlyName + wcslen(friendlyName)))
      name = list[i].DisplayName;
  CoTaskMemFree(list);
  return name;
}

HRESULT EnumTunersAtAnyMerit(TunerEntry** list, UINT* count, DWORD) { return EnumTuners(list, count); }

class FirstStart : public WithTunerDouble<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TunerDoubleRegistered());
    folder = QuillonProcess::DataFolder(kInstance);
    for (const wchar_t* name : {L"\\Settings v2.bin", L"\\Settings v2.bin.new", L"\\Guide.txt", L"\\PSIP.txt"})
      DeleteFileW((folder + name).c_str());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    tunerLog = std::wstring(temp) + L"quillon-first-start-tuner.log";
    DeleteFileW(tunerLog.c_str());
    // Every channel locks and streams the fixture; the program inherits these.
    SetEnvironmentVariableW(L"QUILLON_TUNER_FILE", Widen(QUILLON_SCAN_FIXTURES "/first-start.ts").c_str());
    SetEnvironmentVariableW(L"QUILLON_TUNER_BITRATE", kFixtureBitrate);
    SetEnvironmentVariableW(L"QUILLON_TUNER_LOG", tunerLog.c_str());
  }

  void TearDown() override {
    for (const wchar_t* name : {L"QUILLON_TUNER_FILE", L"QUILLON_TUNER_BITRATE", L"QUILLON_TUNER_LOG"})
      SetEnvironmentVariableW(name, nullptr);
    DeleteFileW(tunerLog.c_str());
  }

  // Waits for the settings dialog, which must be the first window the program shows.
  HWND AwaitSettingsDialog(const QuillonProcess& run) {
    HWND settings = nullptr;
    std::vector<std::wstring> others;
    WaitFor(
        [&] {
          settings = VisibleDialog(run, L"Settings");
          for (const std::wstring& title : VisibleDialogs(run))
            if (title != L"Settings") others.push_back(title);
          return settings || !others.empty();
        },
        60000);
    EXPECT_TRUE(others.empty()) << "first dialog: " << std::string(others[0].begin(), others[0].end());
    return settings;
  }

  std::wstring folder, tunerLog;
};

TEST_F(FirstStart, OkWithTheChosenFiltersStartsLiveTelevisionAndKeepsTheChoices) {
  QuillonProcess run(std::wstring(L"-instance \"") + kInstance + L"\"");
  ASSERT_TRUE(run.Started());
  HWND settings = AwaitSettingsDialog(run);
  ASSERT_NE(settings, nullptr);
  HWND page = FindWindowExW(GetDlgItem(settings, IDC_SETTINGS_TABS), nullptr, L"#32770", nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(ChooseByText(GetDlgItem(page, IDC_FILTERS_TUNER), kTunerName));
  EXPECT_TRUE(ChooseByText(GetDlgItem(page, IDC_FILTERS_VIDEO), kTestVideoDecoderName));
  EXPECT_TRUE(ChooseByText(GetDlgItem(page, IDC_FILTERS_AUDIO), kTestAudioDecoderName));
  EXPECT_TRUE(ChooseByData(GetDlgItem(page, IDC_FILTERS_RENDERER), kWineRenderer));
  PostMessageW(settings, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }, 10000));

  // Live television: the main window, the tuner locked on the default channel and a second of
  // pictures at the renderer. With no channel list the Channels dialog is offered meanwhile.
  HWND window = nullptr, channels = nullptr;
  LONG frames = -1;
  std::vector<std::wstring> unexpected;
  WaitFor(
      [&] {
        if (!window) window = FindWindowW(kMainWindowClass, kTitle);
        if (!channels) channels = VisibleDialog(run, L"Channels");
        for (const std::wstring& title : VisibleDialogs(run))
          if (title != L"Channels") unexpected.push_back(title);
        frames = FramesDelivered(run.ProcessId());
        return (window && frames >= 25) || !unexpected.empty();
      },
      30000);
  ASSERT_TRUE(unexpected.empty()) << std::string(unexpected[0].begin(), unexpected[0].end());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_GE(frames, 25);
  std::printf("frames delivered to the renderer: %ld\n", long(frames));
  const std::string log = ReadText(tunerLog);
  EXPECT_NE(log.find("Stream.Lock"), std::string::npos);
  EXPECT_EQ(log.find("Stream.NoSignal"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return channels || (channels = VisibleDialog(run, L"Channels")); }, 10000));

  if (channels) PostMessageW(channels, WM_COMMAND, IDOK, 0);  // Close
  EXPECT_TRUE(WaitFor([&] { return !VisibleDialog(run, L"Channels"); }, 10000));
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      30000, [](const SeenDialog&) { return 0; }, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(run.seen.empty());

  // The choices are what the settings file holds now.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TunerManager manager;
  InitTunerManager(&manager);
  g_tunerManager = &manager;
  lstrcpynW(g_DataFolder, folder.c_str(), MAX_PATH);
  SetDefaultOptions();
  EXPECT_EQ(LoadSettings(), 0);
  ASSERT_EQ(manager.tunerCount, 1u);
  EXPECT_EQ(std::u16string(manager.tuners[0].DisplayName), DisplayNameOf(EnumTunersAtAnyMerit, kTunerName));
  EXPECT_EQ(std::u16string(manager.videoDecoder), DisplayNameOf(EnumVideoDecoders, kTestVideoDecoderName));
  EXPECT_EQ(std::u16string(manager.audioDecoder), DisplayNameOf(EnumAudioDecoders, kTestAudioDecoderName));
  EXPECT_EQ(manager.options.RendererType, kWineRenderer);
  g_tunerManager = nullptr;
  g_DataFolder[0] = 0;
  CoUninitialize();
}

TEST_F(FirstStart, CancelEndsTheProgramWithNothingBuiltOrWritten) {
  QuillonProcess run(std::wstring(L"-instance \"") + kInstance + L"\"");
  ASSERT_TRUE(run.Started());
  HWND settings = AwaitSettingsDialog(run);
  ASSERT_NE(settings, nullptr);
  PostMessageW(settings, WM_COMMAND, IDCANCEL, 0);
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      30000, [](const SeenDialog&) { return 0; }, &code));
  EXPECT_EQ(code, 0u);
  // Nothing came after the dialog: no box, no window, no tune.
  for (const SeenDialog& seen : run.seen) EXPECT_EQ(seen.title, L"Settings");
  EXPECT_EQ(FindWindowW(kMainWindowClass, kTitle), nullptr);
  EXPECT_EQ(ReadText(tunerLog), "");
  for (const wchar_t* name : {L"\\Settings v2.bin", L"\\Settings v2.bin.new", L"\\Guide.txt"})
    EXPECT_FALSE(Exists(folder + name)) << std::string(name, name + wcslen(name));
}

}  // namespace
