// The command table on a real main window: each command's effect on the recorded engine steps,
// the tuner's log, the options, the displays and the dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <strmif.h>
#include <d3d9.h>
#include <vmr9.h>
#include <wrl/client.h>

#include "app/engine_hooks.h"
#include "app/settings_file.h"
#include "app/timer_table.h"
#include "app/tuner_graphs.h"
#include "app/video_window.h"
#include "app/window_messages.h"
#include "dshow/sdk/line21_decoder.h"
#include "resources/osd_ids.h"
#include "resources/shell_ids.h"
#include "shell/choose_video_file.h"
#include "shell/main_window.h"
#include "shell/menus.h"
#include "shell/shell_state.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/wait_until.h"
#include "tests/shell/quillon_process.h"
#include "tests/shell/recorder_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/channel_banner.h"
#include "ui/control_panel.h"
#include "ui/status_osd.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"
#include "ui/guide_window.h"

namespace {

using Log = std::vector<std::string>;
using Microsoft::WRL::ComPtr;

// The Line 21 decoder double of PlatformDoubles.dll (beside the program), through its class
// factory: no registration needed.
ComPtr<IBaseFilter> MakeLine21DecoderDouble() {
  static HMODULE library = [] {
    std::wstring path = QuillonProcess::ProgramPath();
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\PlatformDoubles.dll";
    return LoadLibraryW(path.c_str());
  }();
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get =
      library ? reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")))
              : nullptr;
  ComPtr<IClassFactory> factory;
  ComPtr<IBaseFilter> filter;
  if (get &&
      SUCCEEDED(get(CLSID_Line21Decoder2Double, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()))))
    factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
  return filter;
}

class CommandTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartLive();
  }
  ChannelKey Current() { return CurrentGraph()->currentChannel.key; }
  // Waits for the newest tune of the current graph to reach its provider.
  bool Tuned(uint8_t physical) {
    const std::string select = "Select " + std::to_string(physical) + " ";
    return WaitUntil([&] {
      for (const std::string& entry : ProviderLog(int(g_tunerManager->currentGraph)))
        if (entry.rfind(select, 0) == 0) return true;
      return false;
    });
  }
  OptionsBlock& Options() { return g_tunerManager->options; }
};

TEST_F(CommandTest, ChannelUpAndDownTuneTheNeighbours) {
  Command(IDM_CHANNEL_UP);
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(11, 1, 40));
  EXPECT_TRUE(Tuned(40));
  // The banner follows the tune (command 1037 posted): shown for six seconds.
  EXPECT_NE(g_BannerWindow, nullptr);
  EXPECT_EQ(g_Shell.bannerCountdown, 6);

  ClearProviderLog(0);
  Command(IDM_CHANNEL_DOWN);
  Command(IDM_CHANNEL_DOWN);
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(2, 1, 20));
  EXPECT_TRUE(Tuned(20));

  // The arrows in viewing step the channel and the volume.
  Command(IDM_UP);
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(7, 1, 30));
  const int volume = Options().Volume;
  Command(IDM_RIGHT);
  Pump();
  EXPECT_EQ(Options().Volume, volume + 1);
}

TEST_F(CommandTest, NoChannelStepWhileRecordingOrPlayingARecording) {
  for (auto [tuner, player] : {std::pair<uint8_t, uint8_t>{48, 2}, {16, 3}, {16, 0}}) {
    CurrentGraph()->tunerState = tuner;
    CurrentGraph()->playerState = player;
    Command(IDM_CHANNEL_UP);
    Pump();
    EXPECT_EQ(Current(), ChannelKey::Make(7, 1, 30)) << int(tuner) << "," << int(player);
  }
  CurrentGraph()->tunerState = 16;
  CurrentGraph()->playerState = 1;
}

TEST_F(CommandTest, GuideViewSendsTheKeysToTheGuide) {
  RecorderWindow guide;
  g_GuideWindow = guide.window;
  SetViewMode(kViewGuide);
  for (UINT command : {IDM_RIGHT, IDM_LEFT, IDM_UP, IDM_DOWN, IDM_CHANNEL_UP, IDM_CHANNEL_DOWN, IDM_SKIP_FORWARD,
                       IDM_SKIP_BACK, IDM_ENTER, IDM_PAGE_UP, IDM_PAGE_DOWN})
    Command(command);
  Pump();
  EXPECT_EQ(guide.commands, (std::vector<UINT>{1019, 1020, 1046, 1018, 1047, 1049, 1098, 1099, 1008, 1047, 1049}));
  EXPECT_EQ(Current(), ChannelKey::Make(7, 1, 30));
  // A key in the guide view goes back to viewing, which closes the guide.
  SendMessageW(main, WM_KEYDOWN, 'X', 0);
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  EXPECT_TRUE(guide.destroyed);
  g_GuideWindow = nullptr;
}

TEST_F(CommandTest, VolumeStepsAndTheWheel) {
  Options().Volume = 19;
  Options().Mute = 1;
  Command(IDM_VOLUME_UP);
  Command(IDM_VOLUME_UP);
  EXPECT_EQ(Options().Volume, 20);
  EXPECT_EQ(Options().Mute, 0u);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"ApplyVolume", "ApplyVolume"}));
  EXPECT_NE(g_VolumeWindow, nullptr);
  Command(IDM_VOLUME_DOWN);
  EXPECT_EQ(Options().Volume, 19);

  Options().Volume = 10;
  SendMessageW(main, WM_MOUSEWHEEL, MAKEWPARAM(0, 360), 0);
  Pump();
  EXPECT_EQ(Options().Volume, 13);
  SendMessageW(main, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
  Pump();
  EXPECT_EQ(Options().Volume, 13);
  SendMessageW(main, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
  Pump();
  EXPECT_EQ(Options().Volume, 14);

  SetViewMode(kViewGuide);
  Command(IDM_VOLUME_UP);
  EXPECT_EQ(Options().Volume, 14);
}

TEST_F(CommandTest, ApplicationCommands) {
  RecorderWindow panel;
  g_ControlPanel = panel.window;
  Options().Mute = 0;
  EXPECT_EQ(SendMessageW(main, WM_APPCOMMAND, 0, 8 << 16), 1);
  EXPECT_EQ(Options().Mute, 1u);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"ApplyVolume"}));
  EXPECT_NE(g_VolumeWindow, nullptr);
  SendMessageW(main, WM_APPCOMMAND, 0, 51 << 16);  // channel up
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(11, 1, 40));
  SendMessageW(main, WM_APPCOMMAND, 0, 49 << 16);                // fast forward
  Command(IDM_APP_COMMAND, 50 << 16);                            // "\" carries its own: rewind
  EXPECT_EQ(SendMessageW(main, WM_APPCOMMAND, 0, 46 << 16), 1);  // play in live viewing: nothing
  Pump();
  EXPECT_EQ(panel.commands, (std::vector<UINT>{IDM_SKIP_FORWARD, IDM_SKIP_BACK}));
  SetViewMode(kViewGuide);
  SendMessageW(main, WM_APPCOMMAND, 0, 8 << 16);
  EXPECT_EQ(Options().Mute, 1u);  // mute only in viewing
  g_ControlPanel = nullptr;
}

TEST_F(CommandTest, RemoteKeysGoThroughTheAccelerators) {
  Command(IDM_CHANNEL_UP);
  Pump();
  ASSERT_EQ(Current(), ChannelKey::Make(11, 1, 40));
  // Key 7 types a 7 (a key, a character, then the digit command); key 34 is Enter.
  Command(IDM_REMOTE_KEY, 7);
  Pump();
  EXPECT_EQ(g_tunerManager->viewMode, kViewDigits);
  EXPECT_EQ(std::string(g_Shell.typedDigits, size_t(g_Shell.typedDigitCount)), "7");
  Command(IDM_REMOTE_KEY, 34);
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(7, 1, 30));
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  // Key 0 types a 0; key 42 does nothing.
  Command(IDM_REMOTE_KEY, 0);
  Command(IDM_REMOTE_KEY, 42);
  Pump();
  EXPECT_EQ(std::string(g_Shell.typedDigits, size_t(g_Shell.typedDigitCount)), "0");
  // Key 48 toggles full screen at once.
  Command(IDM_REMOTE_KEY, 48);
  EXPECT_EQ(Options().FullScreen, 1u);
  Command(IDM_REMOTE_KEY, 48);
  EXPECT_EQ(Options().FullScreen, 0u);
  // Key 52 closes the window.
  Command(IDM_REMOTE_KEY, 52);
  Pump();
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(CommandTest, BannerAndInformationToggles) {
  Command(IDM_BANNER);
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
  EXPECT_NE(g_BannerWindow, nullptr);
  Command(IDM_BANNER);
  EXPECT_EQ(g_Shell.bannerCountdown, 0);
  EXPECT_EQ(g_BannerWindow, nullptr);

  // The information key: twelve seconds with the description, then gone.
  Command(IDM_INFO);
  EXPECT_EQ(g_Shell.bannerCountdown, 12);
  EXPECT_TRUE(g_Shell.descriptionShown);
  EXPECT_NE(g_DescriptionWindow, nullptr);
  for (int second = 0; second < 11; ++second) Tick();
  EXPECT_NE(g_BannerWindow, nullptr);
  Tick();
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(g_DescriptionWindow, nullptr);
  EXPECT_FALSE(g_Shell.descriptionShown);
  // Pressed again while shown, it removes both.
  Command(IDM_INFO);
  Command(IDM_INFO);
  EXPECT_EQ(g_Shell.bannerCountdown, 0);
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(g_DescriptionWindow, nullptr);
  // Nothing counts down while a graph's mode changes.
  Command(IDM_BANNER);
  InterlockedIncrement(&g_InTransition);
  Tick();
  InterlockedDecrement(&g_InTransition);
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
}

TEST_F(CommandTest, SkippingAndPlaybackControl) {
  CBDAFilterGraph* g = CurrentGraph();
  g->playerRunState = 1;  // paused at the end
  g->endReached = 1;
  EngineRecorder::Clear();
  Command(IDM_SKIP_FORWARD);  // stops at the end, plays again, then skips
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 StopPlayback", "T1 RunPlayback"}));
  EXPECT_NE(g_StatusWindow, nullptr);
  EXPECT_EQ(g->endReached, 0);
  EngineRecorder::Clear();
  Command(IDM_SKIP_BACK);  // running now: only the skip
  EXPECT_TRUE(EngineRecorder::Log().empty());
  DestroyWindow(g_StatusWindow);
  g->playerRunState = 0;  // stopped: nothing at all
  Command(IDM_SKIP_BACK);
  EXPECT_EQ(g_StatusWindow, nullptr);

  EngineRecorder::Clear();
  Command(IDM_RATE_4X);
  Command(IDM_RATE_MINUS_4X);
  Command(IDM_RATE_1X);
  Command(IDM_RATE_MINUS_1X);
  Command(IDM_PLAY_SOURCE);
  Command(IDM_STOP_SOURCE);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 SetPlaybackRate(4)", "T1 SetPlaybackRate(-4)", "T1 SetPlaybackRate(1)",
                                        "T1 SetPlaybackRate(-1)", "T1 RunPlayback", "T1 StopPlayback"}));
  EXPECT_NE(g_StatusWindow, nullptr);
  Command(IDM_PLAY_SINK);
  EXPECT_TRUE(WaitUntil([&] { return ProviderLog(0).size() >= 3; }));
  Microsoft::WRL::ComPtr<IMediaControl> control;
  ASSERT_HRESULT_SUCCEEDED(CurrentGraph()->tunerGraph->QueryInterface(IID_PPV_ARGS(&control)));
  ASSERT_HRESULT_SUCCEEDED(control->Run());
  Command(IDM_STOP_SINK);
  OAFilterState state = State_Running;
  EXPECT_EQ(control->GetState(1000, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

// The panel's transport buttons behind live: after a pause or a fast forward, its play button
// runs the player at the normal rate again.
TEST_F(CommandTest, ThePanelsPlayResumesNormalPlay) {
  HWND panel = CreateDialogParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_CONTROL_PANEL), main, ControlPanelDlgProc, 0);
  ASSERT_TRUE(panel);
  CBDAFilterGraph* g = CurrentGraph();
  g->playerState = 2;
  g->playerRunState = 2;
  auto click = [&](int id) {
    SendDlgItemMessageW(panel, id, BM_CLICK, 0, 0);
    Pump();
  };
  struct Step {
    int button;
    uint8_t runState;
    double rate;
  } steps[] = {{IDC_PANEL_PAUSE, 1, 1.0},        {IDC_PANEL_PLAY, 2, 1.0}, {IDC_PANEL_FAST_FORWARD, 2, 4.0},
               {IDC_PANEL_PLAY, 2, 1.0},         {IDC_PANEL_REWIND, 2, -4.0}, {IDC_PANEL_PAUSE, 1, -4.0},
               {IDC_PANEL_PLAY, 2, 1.0}};
  for (const Step& s : steps) {
    click(s.button);
    EXPECT_EQ(g->playerRunState, s.runState) << s.button;
    EXPECT_EQ(EngineRecorder::rate, s.rate) << s.button;
    EXPECT_NE(g_StatusWindow, nullptr) << s.button;
  }
  // Live viewing has nothing to resume.
  g->playerState = 1;
  EngineRecorder::Clear();
  click(IDC_PANEL_PLAY);
  EXPECT_TRUE(EngineRecorder::Log().empty());
  DestroyWindow(panel);
}

TEST_F(CommandTest, OpenCommandAndBackground) {
  EXPECT_EQ(Command(IDM_OPEN), S_FALSE);  // already live
  EngineRecorder::Clear();
  CurrentGraph()->GoToBackground();
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(g_tunerManager->viewMode, kViewNone);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 DestroyPlayer", "T1 DestroyTuner"}));
  EngineRecorder::Clear();
  // The tray icon's double click and a second start ask for the open command.
  SendMessageW(main, WM_TRAY_NOTIFY, 100, WM_LBUTTONDBLCLK);
  Pump();
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
  EXPECT_EQ(CurrentGraph()->playerState, 1);
}

TEST_F(CommandTest, CloseIsRefusedWhileATunerRecords) {
  Graph(1)->tunerState = 48;
  for (UINT message : {UINT(WM_CLOSE), UINT(WM_COMMAND)}) {
    boxes.clear();
    SendMessageW(main, message, message == WM_COMMAND ? IDM_TRAY_CLOSE : 0, 0);
    EXPECT_EQ(boxes, (Log{"Recording in progress."}));
    EXPECT_TRUE(IsWindow(main));
  }
  EXPECT_FALSE(PathExists(SettingsPath()));
  Graph(1)->tunerState = 0;
  Command(IDM_CHANNEL_UP);
  Pump();
  Command(IDM_CLOSE);  // posts WM_CLOSE
  Pump();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(PathExists(SettingsPath()));
  // The close saved the channel being watched.
  g_tunerManager->options.LastChannel = {};
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(g_tunerManager->options.LastChannel.key, ChannelKey::Make(11, 1, 40));
}

// Counts the display changes a VMR-9 windowless control is told of.
class CDisplayChanges : public IVMRWindowlessControl9 {
 public:
  int changes = 0;
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP DisplayModeChanged() override {
    ++changes;
    return S_OK;
  }
  STDMETHODIMP GetNativeVideoSize(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMinIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMaxIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetVideoPosition(const RECT*, const RECT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetVideoPosition(RECT*, RECT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAspectRatioMode(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetAspectRatioMode(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderColor(COLORREF) override { return E_NOTIMPL; }
  STDMETHODIMP GetBorderColor(COLORREF*) override { return E_NOTIMPL; }
};

// A display change reaches the renderer the chain was built with, whatever the settings name
// since.
TEST_F(CommandTest, ADisplayChangeFollowsTheRendererTheChainWasBuiltWith) {
  CDisplayChanges control;
  g_Vmr9Windowless = &control;
  const struct {
    uint32_t built, chosen;
    int changes;
  } cases[] = {{6, 7, 1}, {7, 6, 0}, {6, 6, 1}};
  for (const auto& c : cases) {
    control.changes = 0;
    CurrentGraph()->rendererType = c.built;
    g_tunerManager->options.RendererType = c.chosen;
    SendMessageW(main, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    EXPECT_EQ(control.changes, c.changes) << "built " << c.built << ", chosen " << c.chosen;
  }
  g_Vmr9Windowless = nullptr;
  CurrentGraph()->rendererType = 0;
}

TEST_F(CommandTest, EndOfSessionSavesOnlyWhenItEnds) {
  SendMessageW(main, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(PathExists(SettingsPath()));
  EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, 0), 1);
  SendMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(PathExists(SettingsPath()));
  EXPECT_TRUE(IsWindow(main));
}

TEST_F(CommandTest, DialogCommandsNeedTheirState) {
  CancelDialogsAsTheyOpen();
  Command(IDM_CHANNELS);
  Command(IDM_CHANNEL_PROPERTIES);
  Command(IDM_OVERSCAN);
  Command(IDM_SET_TIMER);
  Command(IDM_NEXT_RECORD_TIMER);
  Command(IDM_TIMERS);
  Command(IDM_GUIDE);
  EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"Channels", L"Channel Properties", L"Overscan", L"Set Timer",
                                                L"Next Record Time", L"Timers"}));
  // The guide key opens the guide, and closes it again.
  EXPECT_NE(g_GuideWindow, nullptr);
  EXPECT_EQ(g_tunerManager->viewMode, kViewGuide);
  Command(IDM_GUIDE);
  EXPECT_EQ(g_GuideWindow, nullptr);
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  dialogs.clear();
  CurrentGraph()->tunerState = 48;  // no channel scan while recording
  Command(IDM_CHANNELS);
  CurrentGraph()->tunerState = 16;
  CurrentGraph()->playerState = 0;
  Command(IDM_TIMERS);
  Pump();
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(boxes, (Log{"Player has not been built."}));
  CurrentGraph()->playerState = 1;
}

TEST_F(CommandTest, NextTunerViewsItThroughItsTimeShiftBuffer) {
  Command(IDM_NEXT_TUNER);
  EXPECT_EQ(g_tunerManager->currentGraph, 1u);
  EXPECT_EQ(EngineRecorder::Log(),
            (Log{"T1 DestroyPlayer", "T1 DestroyTuner", "T2 BuildTuner(32)", "T2 BuildPlayer(2)", "T2 RunPlayback"}));
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
  EXPECT_NE(g_BannerWindow, nullptr);
  EngineRecorder::Clear();
  Command(IDM_NEXT_TUNER);  // and round again
  EXPECT_EQ(g_tunerManager->currentGraph, 0u);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T2 StopPlayback", "T2 DestroyPlayer", "T2 DestroyTuner", "T1 BuildTuner(32)",
                                        "T1 BuildPlayer(2)", "T1 RunPlayback"}));
}

// A channel change in the time-shifted view first moves the player to live. When that fails the
// viewer would watch the old channel from the buffer under the new one's number: the graph
// thread tunes on and posts the failure, and the main window shows it as a mode change's failed
// seek is shown.
TEST_F(CommandTest, AChannelChangeWhosePlayerCannotReachLiveIsReported) {
  Command(IDM_NEXT_TUNER);  // the second tuner, through its time-shift buffer
  ASSERT_EQ(CurrentGraph()->playerState, 2);
  Pump();
  g_EngineHooks.seekToLive = [](CBDAFilterGraph&) { return HRESULT(E_NOTIMPL); };
  Command(IDM_CHANNEL_UP);
  // Tuned while this thread dispatches nothing: the tune waits for no box.
  EXPECT_TRUE(Tuned(40));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(WaitUntil([&] {
    Pump();
    return !boxes.empty();
  }));
  EXPECT_EQ(boxes, (Log{"Player can not seek to live. Error: E_NOTIMPL"}));

  // A seek that reaches live says nothing; neither does a tune with no player over the buffer.
  boxes.clear();
  g_EngineHooks.seekToLive = [](CBDAFilterGraph&) { return S_OK; };
  ClearProviderLog(1);
  Command(IDM_CHANNEL_DOWN);
  EXPECT_TRUE(Tuned(30));
  g_EngineHooks.seekToLive = [](CBDAFilterGraph&) { return HRESULT(E_NOTIMPL); };
  CurrentGraph()->playerState = 1;
  ClearProviderLog(1);
  Command(IDM_CHANNEL_DOWN);
  EXPECT_TRUE(Tuned(20));
  Pump();
  EXPECT_TRUE(boxes.empty());
  CurrentGraph()->playerState = 2;
}

TEST_F(CommandTest, TestTimers) {
  Command(IDM_SCAN_TEST);
  SendMessageW(main, WM_TIMER, kScanTestTimer, 0);
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(11, 1, 40));
  Command(IDM_SCAN_TEST);

  Command(IDM_LAUNCH_TEST);
  EngineRecorder::Clear();
  SendMessageW(main, WM_TIMER, kLaunchTestTimer, 0);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(CurrentGraph()->tunerState, 0);
  SendMessageW(main, WM_TIMER, kLaunchTestTimer, 0);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(CurrentGraph()->tunerState, 32);
  EXPECT_EQ(CurrentGraph()->playerState, 2);
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  Command(IDM_LAUNCH_TEST);
}

TEST_F(CommandTest, RandomTimersFillTheTable) {
  Command(IDM_RANDOM_TIMERS);
  // Two tuners take two timers a minute until the table is full; the refusal ends the test.
  EXPECT_EQ(g_tunerManager->timers.count, kMaxTimers);
  EXPECT_EQ(boxes.size(), 1u);
  const TimerRecord& first = g_tunerManager->timers.records[0];
  EXPECT_EQ(std::u16string(first.Name), u"random timer 0");
  EXPECT_EQ(first.End - first.Start, 60u);
  EXPECT_EQ(first.Start % 60, 0u);
  EXPECT_EQ(g_tunerManager->timers.records[2].Start, first.Start + 60);
}

const wchar_t* ChooseNothing(HWND) { return nullptr; }
const wchar_t* ChooseRecording(HWND) { return L"C:\\videos\\show.mpg"; }

TEST_F(CommandTest, OpeningARecording) {
  lstrcpynW(g_RecordingPath, L"C:\\videos\\before.mpg", MAX_PATH);
  SetVideoFileChooser(ChooseNothing);
  Command(IDM_OPEN_FILE);
  EXPECT_TRUE(EngineRecorder::Log().empty());
  EXPECT_STREQ(g_RecordingPath, L"C:\\videos\\before.mpg");

  // From live viewing the tuner graph goes first.
  SetVideoFileChooser(ChooseRecording);
  EXPECT_EQ(CurrentGraph()->OpenAndPlayFile(), S_OK);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 DestroyPlayer", "T1 DestroyTuner", "T1 BuildPlayer(3) C:\\videos\\show.mpg",
                                        "T1 SeekToFraction(0/100)", "T1 RunPlayback"}));
  EXPECT_STREQ(g_RecordingPath, L"C:\\videos\\show.mpg");

  // A recording that cannot be played: the path comes back and the time-shift buffer plays.
  EngineRecorder::Clear();
  EngineRecorder::buildRecordingResult = E_FAIL;
  lstrcpynW(g_RecordingPath, L"C:\\videos\\before.mpg", MAX_PATH);
  EXPECT_EQ(CurrentGraph()->OpenAndPlayFile(), S_OK);
  EXPECT_STREQ(g_RecordingPath, L"C:\\videos\\before.mpg");
  EXPECT_EQ(CurrentGraph()->tunerState, 32);
  EXPECT_EQ(CurrentGraph()->playerState, 2);
}

TEST_F(CommandTest, AspectCaptionsTopmost) {
  Command(IDM_ASPECT_4_3);
  EXPECT_EQ(g_AspectMode, 1);
  ASSERT_NE(g_EngineHooks.aspectMode, nullptr);
  EXPECT_EQ(g_EngineHooks.aspectMode(), 1);  // what the video window fits the picture by
  EXPECT_EQ(EngineRecorder::Log(), (Log{"PlaceVideoWindow"}));
  const UINT state = GetMenuState(g_Shell.mainMenu, IDM_ASPECT_4_3, MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(g_Shell.mainMenu, IDM_ASPECT_ORIGINAL, MF_BYCOMMAND) & MF_CHECKED);

  // Captions go on and off at the graph's Line 21 decoder (the double, made in-process).
  ComPtr<IBaseFilter> line21 = MakeLine21DecoderDouble();
  ASSERT_TRUE(line21);
  CurrentGraph()->filterSlots[kSlotLine21Decoder] = line21.Get();
  line21->AddRef();
  ComPtr<IAMLine21Decoder> decoder;
  ASSERT_EQ(line21->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(decoder.GetAddressOf())), S_OK);
  Options().ViewFlags &= ~kViewCaptions;
  for (AM_LINE21_CCSTATE expected : {AM_L21_CCSTATE_On, AM_L21_CCSTATE_Off}) {
    Command(IDM_CAPTIONS);
    AM_LINE21_CCSTATE state;
    decoder->GetServiceState(&state);
    EXPECT_EQ(state, expected);
    EXPECT_EQ((Options().ViewFlags & kViewCaptions) != 0, expected == AM_L21_CCSTATE_On);
    EXPECT_EQ((GetMenuState(g_Shell.mainMenu, IDM_CAPTIONS, MF_BYCOMMAND) & MF_CHECKED) != 0,
              expected == AM_L21_CCSTATE_On);
  }

  Command(IDM_ALWAYS_ON_TOP);
  EXPECT_TRUE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(Options().ViewFlags & kViewTopmost);
  EXPECT_TRUE(GetMenuState(g_Shell.mainMenu, IDM_ALWAYS_ON_TOP, MF_BYCOMMAND) & MF_CHECKED);
  Command(IDM_ALWAYS_ON_TOP);
  EXPECT_FALSE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(CommandTest, GraphMessagesReachTheEngine) {
  SendMessageW(main, WM_OVERLAY_RESIZED, 0, 0);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 ReadVideoSize", "PlaceVideoWindow"}));
  // No events are waiting: the handlers drain nothing.
  SendMessageW(main, WM_TUNER_GRAPH_EVENT, 0, 0);
  SendMessageW(main, WM_PLAYER_GRAPH_EVENT, 0, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandTest, AwayModeFollowsThePowerSetting) {
  struct {
    POWERBROADCAST_SETTING header;
    BYTE more[3];
  } setting = {};
  setting.header.PowerSetting = {0x98A7F580, 0x01F7, 0x48AA, {0x9C, 0x0F, 0x44, 0x35, 0x2C, 0x29, 0xE5, 0xC0}};
  setting.header.DataLength = 4;
  setting.header.Data[0] = 1;
  EXPECT_EQ(SendMessageW(main, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting)), 1);
  EXPECT_TRUE(g_Shell.awayMode);
  setting.header.Data[0] = 0;
  SendMessageW(main, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
  EXPECT_FALSE(g_Shell.awayMode);
  // Another setting, or another event, leaves it.
  setting.header.Data[0] = 1;
  setting.header.PowerSetting.Data1 ^= 1;
  SendMessageW(main, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
  EXPECT_EQ(SendMessageW(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), 1);
  EXPECT_FALSE(g_Shell.awayMode);
}

// While pictures play, the one-second tick keeps the screen saver off without going to the
// display every second: a minute of ticks restarts its idle time at most once.
int g_screenSaverRestarts = 0;

TEST_F(CommandTest, TheScreenSaverIsRestartedRarely) {
  ASSERT_NE(CurrentGraph()->playerState, 0);
  void (*saved)() = g_RestartScreenSaver;
  g_RestartScreenSaver = [] { ++g_screenSaverRestarts; };
  g_screenSaverRestarts = 0;
  for (int second = 0; second < 60; ++second) Tick();
  g_RestartScreenSaver = saved;
  EXPECT_LE(g_screenSaverRestarts, 1);
}

// Between the passes of a start there is no current graph: every command must cope.
TEST_F(CommandTest, CommandsWithoutAGraphDoNothingHarmful) {
  CancelDialogsAsTheyOpen();
  DestroyTunerGraphs(*g_tunerManager);
  const UINT commands[] = {112,   113,   114,   115,   116,   117,   118,   119,   120,   122,   123,   1037,  1048,
                           1091,  1092,  1094,  1098,  1099,  40009, 40009, 40012, 40018, 40029, 40037, 40041, 40045,
                           40054, 40056, 40058, 40071, 40071, 40072, 40110, 40112, 40115, 40116, 40120, 40123, 40124,
                           40124, 40128, 40132, 40133, 40134, 40138, 40145, 40145, 40151, 40154, 40155, 40159, 40161,
                           40177, 40189, 40190, 40203, 40204, 40205, 40208, 40208, 40212, 40224, 40227, 40228};
  for (uint8_t view : {kViewLive, kViewGuide, kViewDigits}) {
    for (UINT command : commands) {
      g_tunerManager->viewMode = view;
      Command(command);
    }
  }
  for (LPARAM key = 0; key < 60; ++key)
    if (key != 52) Command(IDM_REMOTE_KEY, key);
  Pump();
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(g_tunerManager->timers.count, 0);
}

}  // namespace

namespace {

TEST_F(CommandTest, TheSettingsDialogCancelledChangesNothing) {
  CancelDialogsAsTheyOpen();
  Command(IDM_SETTINGS);
  EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"Settings"}));
  EXPECT_TRUE(EngineRecorder::Log().empty());
  EXPECT_EQ(CurrentGraph()->playerState, 1);
}

}  // namespace
