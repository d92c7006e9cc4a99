// Start-up pieces: the command line as the system splits it, the title, the single-instance
// check with its race, the common-controls probe, the view modes and the open dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_hooks.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/window_messages.h"
#include "resources/shell_ids.h"
#include "shell/choose_video_file.h"
#include "shell/common_controls.h"
#include "shell/filter_property_pages.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell/view_mode.h"
#include "tests/doubles/fake_network_provider.h"
#include "tests/doubles/wait_until.h"
#include "tests/shell/recorder_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/channel_banner.h"
#include "ui/control_panel.h"
#include "ui/status_osd.h"
#include "ui/ui_hooks.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"
#include "ui/guide_window.h"

namespace {

TEST(StartUp, CommandLinesAsTheSystemSplitsThem) {
  g_Shell = ShellState{};
  g_Shell.instance = GetModuleHandleW(nullptr);
  struct Case {
    const wchar_t* line;
    const wchar_t* instance;
    bool settings;
    const wchar_t* title;
  };
  const Case cases[] = {
      {L"\"C:\\Program Files\\Quillon.exe\"", L"", false, L"Quillon (x64)"},
      {L"Quillon.exe -instance Den", L"Den", false, L"Quillon (x64) (Den)"},
      {L"Quillon.exe -instance \"Kitchen TV\" -settings", L"Kitchen TV", true, L"Quillon (x64) (Kitchen TV)"},
      {L"Quillon.exe -instance -settings", L"-settings", true, L"Quillon (x64) (-settings)"},
      {L"Quillon.exe -SETTINGS -log -nolaunch", L"", false, L"Quillon (x64)"},
  };
  for (const Case& c : cases) {
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine(c.line, &parsed), S_OK);
    EXPECT_STREQ(parsed.instanceName, c.instance) << c.line;
    EXPECT_EQ(parsed.showSettings, c.settings) << c.line;
    wchar_t title[160];
    BuildWindowTitle(parsed.instanceName, title, 160);
    EXPECT_STREQ(title, c.title);
  }
  g_Shell = ShellState{};
}

// The first copy: holds the mutex from its check, makes its window after `delayMs`, and
// collects the commands its window receives until told to stop.
class FirstCopy {
 public:
  FirstCopy(const wchar_t* title, DWORD delayMs) : title_(title) {
    worker_ = std::thread([this, delayMs] { Run(delayMs); });
    while (!checked_) Sleep(1);
  }
  ~FirstCopy() { Stop(); }
  void Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }
  std::atomic<int> opens{0};
  std::atomic<bool> ran{false};

 private:
  void Run(DWORD delayMs) {
    HANDLE mutex = nullptr;
    ran = CheckSingleInstance(title_, 0, &mutex) == InstanceCheck::Run;
    checked_ = true;
    for (DWORD waited = 0; waited < delayMs; waited += 5) {
      if (stop_) {
        ReleaseInstanceMutex(mutex);  // ended before its window appeared
        return;
      }
      Sleep(5);
    }
    WNDCLASSW cls = {};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kMainWindowClass;
    RegisterClassW(&cls);
    HWND window =
        CreateWindowExW(0, kMainWindowClass, title_, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, cls.hInstance, nullptr);
    MSG msg;
    while (!stop_) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_COMMAND && LOWORD(msg.wParam) == IDM_OPEN && msg.hwnd == window) ++opens;
      Sleep(5);
    }
    DestroyWindow(window);
    // The class must not outlive the test: the main window tests register it with its own
    // window procedure.
    UnregisterClassW(kMainWindowClass, cls.hInstance);
    ReleaseInstanceMutex(mutex);
  }
  const wchar_t* title_;
  std::thread worker_;
  std::atomic<bool> checked_{false};
  std::atomic<bool> stop_{false};
};

TEST(SingleInstance, ASecondCopyWaitsForTheFirstWindowAndSignalsIt) {
  FirstCopy first(L"Quillon (x64) (race)", 300);
  ASSERT_TRUE(first.ran);
  HANDLE mutex = nullptr;
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(CheckSingleInstance(L"Quillon (x64) (race)", 10000, &mutex), InstanceCheck::Exit);
  EXPECT_GE(GetTickCount64() - start, 250u);  // it waited for the window
  EXPECT_EQ(mutex, nullptr);
  // The first copy's window takes the command when it next reads its messages.
  EXPECT_TRUE(WaitUntil([&] { return first.opens > 0; }));
  EXPECT_EQ(first.opens, 1);
  // Another instance name runs beside it.
  EXPECT_EQ(CheckSingleInstance(L"Quillon (x64) (other)", 0, &mutex), InstanceCheck::Run);
  ReleaseInstanceMutex(mutex);
}

TEST(SingleInstance, ACopyThatEndsLetsTheWaitingOneRun) {
  auto first = std::make_unique<FirstCopy>(L"Quillon (x64) (ending)", 60000);
  std::thread ender([&] {
    Sleep(200);
    first->Stop();  // ends before its window ever appears
  });
  HANDLE mutex = nullptr;
  EXPECT_EQ(CheckSingleInstance(L"Quillon (x64) (ending)", 10000, &mutex), InstanceCheck::Run);
  EXPECT_NE(mutex, nullptr);
  ender.join();
  ReleaseInstanceMutex(mutex);
}

TEST(SingleInstance, AFirstCopyThatNeverShowsAWindowIsLeftAlone) {
  FirstCopy first(L"Quillon (x64) (stuck)", 60000);
  HANDLE mutex = nullptr;
  EXPECT_EQ(CheckSingleInstance(L"Quillon (x64) (stuck)", 300, &mutex), InstanceCheck::Exit);
  EXPECT_EQ(first.opens, 0);
  first.Stop();
}

HRESULT Version(DWORD* major, DWORD value, HRESULT hr) {
  *major = value;
  return hr;
}

TEST(CommonControls, VersionSixOrLater) {
  SetCommonControlsVersionProbe([](DWORD* m) { return Version(m, 6, S_OK); });
  EXPECT_TRUE(HasCommonControls6());
  SetCommonControlsVersionProbe([](DWORD* m) { return Version(m, 5, S_OK); });
  EXPECT_FALSE(HasCommonControls6());
  SetCommonControlsVersionProbe([](DWORD* m) { return Version(m, 6, E_FAIL); });
  EXPECT_FALSE(HasCommonControls6());
  SetCommonControlsVersionProbe([](DWORD* m) { return Version(m, 6, S_FALSE); });
  EXPECT_FALSE(HasCommonControls6());
  // Without a probe, the library's own answer (Wine reports 5.81 even with the version 6
  // manifest), read here from the loaded library's version resource.
  SetCommonControlsVersionProbe(nullptr);
  HMODULE library = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(library, nullptr);
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(library, path, MAX_PATH), 0u);
  FreeLibrary(library);
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, DWORD(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HasCommonControls6(), HIWORD(fixed->dwFileVersionMS) >= 6);
}

class ViewModeTest : public ShellTest {};

// What start-up installs reaches the main window and the engine: each hook does what the
// routine it stands for does.
TEST_F(ViewModeTest, EveryHookReachesTheMainWindowAndTheEngine) {
  g_EngineHooks = {};
  g_UiHooks = {};
  InstallAllHooks();
  const EngineHooks& e = g_EngineHooks;
  const UiHooks& u = g_UiHooks;

  // The main window's own.
  e.setViewMode(kViewGuide);
  EXPECT_EQ(g_tunerManager->viewMode, kViewGuide);
  e.setViewMode(kViewLive);
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  g_AspectMode = 3;
  EXPECT_EQ(e.aspectMode(), 3);
  g_AspectMode = 0;
  RecorderWindow panel(main, 300, 40);
  g_ControlPanel = panel.window;
  EXPECT_EQ(e.controlPanelHeight(), 40);
  g_ControlPanel = nullptr;
  EXPECT_EQ(e.controlPanelHeight(), 0);
  e.showStatusOsd();
  EXPECT_NE(g_StatusWindow, nullptr);
  e.closeStatusDisplay();
  EXPECT_EQ(g_StatusWindow, nullptr);

  // The displays' view of the main window's state.
  u.enterChannelDigit('7');
  u.enterChannelDigit('.');
  const char* typed = nullptr;
  EXPECT_EQ(u.typedDigits(&typed), 2);
  EXPECT_EQ(std::string(typed, 2), "7.");
  u.clearTypedDigits();
  EXPECT_EQ(g_Shell.typedDigitCount, 0);
  RecorderWindow guide;
  g_GuideWindow = guide.window;
  EXPECT_EQ(u.guideWindow(), guide.window);
  g_GuideWindow = nullptr;
  g_Shell.wasMaximised = true;
  g_Shell.commonControls6 = true;
  EXPECT_TRUE(u.wasMaximised());
  EXPECT_TRUE(u.hasCommonControls6());
  u.setBannerCountdown(6);  // the guide's tune keeps the banner up through the countdown
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
  g_Shell.bannerCountdown = 0;
  SetViewMode(kViewLive);

  // The engine's graph steps are the engine's own: a tuner graph object is made and released,
  // a live chain runs with its tuner graph, a player graph that is not there cannot be built.
  CBDAFilterGraph engine;
  EXPECT_EQ(e.buildTunerGraph(engine, 0), S_OK);
  EXPECT_NE(engine.tunerGraph, nullptr);
  EXPECT_EQ(e.destroyTunerGraph(engine), S_OK);
  EXPECT_EQ(engine.tunerGraph, nullptr);
  EXPECT_EQ(e.buildPlayerGraph(engine, nullptr, 2, L"x.lst"), E_POINTER);
  engine.playerState = 7;
  EXPECT_EQ(e.destroyPlayerGraph(engine), E_FAIL);
  engine.playerState = 1;
  EXPECT_EQ(e.runPlayback(engine), S_OK);
  EXPECT_EQ(engine.playerRunState, 2);
  engine.playerState = 0;
  EngineRecorder::Install();  // what the fixture's tear-down expects
  SetDefaultRendererFunction(nullptr);
}

TEST_F(ViewModeTest, EnteringTheGuideClosesTheDisplays) {
  RecorderWindow panel;
  g_ControlPanel = panel.window;
  StartLive(1);
  Command(IDM_INFO);       // banner and description
  Command(IDM_VOLUME_UP);  // volume display
  SetViewMode(kViewLive);
  g_Shell.typedDigitCount = 1;
  ASSERT_NE(g_BannerWindow, nullptr);
  ASSERT_NE(g_VolumeWindow, nullptr);
  panel.refreshes = 0;
  SetViewMode(kViewGuide);
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(g_DescriptionWindow, nullptr);
  EXPECT_EQ(g_VolumeWindow, nullptr);
  EXPECT_EQ(g_Shell.bannerCountdown, 0);
  EXPECT_EQ(g_Shell.typedDigitCount, 0);
  EXPECT_EQ(panel.refreshes, 1);

  // Leaving the guide closes it.
  RecorderWindow guide;
  g_GuideWindow = guide.window;
  SetViewMode(kViewNone);
  EXPECT_TRUE(guide.destroyed);
  EXPECT_EQ(g_GuideWindow, nullptr);
  EXPECT_EQ(panel.refreshes, 2);
  SetViewMode(kViewLive);  // (0, 1): only the byte
  EXPECT_EQ(panel.refreshes, 2);
  SetViewMode(kViewNone);  // (1, 0): a refresh
  EXPECT_EQ(panel.refreshes, 3);

  // From digit entry back to viewing: only the byte, the banner stays.
  SetViewMode(kViewLive);
  Command(IDM_BANNER);
  SetViewMode(kViewDigits);
  SetViewMode(kViewLive);
  EXPECT_NE(g_BannerWindow, nullptr);
  EXPECT_EQ(panel.refreshes, 3);
  g_ControlPanel = nullptr;
}

// Answers the open dialog from inside its modal loop, noting its title: types `g_typedName` and
// presses OK, or cancels when there is no name.
std::wstring g_dialogTitle;
std::wstring g_typedName;
void CALLBACK AnswerOpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM found) {
        wchar_t cls[16];
        GetClassNameW(w, cls, 16);
        if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  KillTimer(nullptr, id);
  wchar_t title[64] = L"";
  GetWindowTextW(dialog, title, 64);
  g_dialogTitle = title;
  if (g_typedName.empty()) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemTextW(dialog, 0x47C, g_typedName.c_str());  // the file name box
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(ViewModeTest, TheOpenDialogStartsInTheRecordingsFolder) {
  // A recordings folder with one recording in it.
  const std::wstring folder = dataFolder + L"\\recordings";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring clip = folder + L"\\clip.mpg";
  CloseHandle(CreateFileW(clip.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  char16_t* recordings = g_tunerManager->options.RecordingsFolder;
  for (size_t i = 0; i <= folder.size(); ++i) recordings[i] = char16_t(folder.c_str()[i]);

  g_dialogTitle.clear();
  g_typedName.clear();
  SetTimer(nullptr, 0, 100, AnswerOpenDialog);
  EXPECT_EQ(ChooseVideoFile(main), nullptr);
  EXPECT_EQ(g_dialogTitle, L"Open dvr-ms");

  // A name typed without folder or extension is the recording in the recordings folder.
  g_typedName = L"clip";
  SetTimer(nullptr, 0, 100, AnswerOpenDialog);
  const wchar_t* chosen = ChooseVideoFile(main);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(lstrcmpiW(chosen, clip.c_str()), 0) << std::string(chosen, chosen + lstrlenW(chosen));
  DeleteFileW(clip.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(ViewModeTest, PropertyPagesNeedAFilterWithPages) {
  EXPECT_EQ(ShowFilterPropertyPages(nullptr, main), E_POINTER);
  CFakeNetworkProvider* provider = CFakeNetworkProvider::Create();
  EXPECT_EQ(ShowFilterPropertyPages(static_cast<IBaseFilter*>(provider), main), E_NOINTERFACE);
  provider->Release();
}

}  // namespace
