// The command table on a real main window: each command's effect on the recorded engine steps,
// the tuner's log, the options and the stand-in displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/engine_hooks.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/timer_table.h"
#include "app/window_messages.h"
#include "resources/shell_ids.h"
#include "shell/choose_video_file.h"
#include "shell/menus.h"
#include "shell/pending_ui.h"
#include "shell/shell_state.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "tests/doubles/wait_until.h"
#include "tests/shell/recorder_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

using Log = std::vector<std::string>;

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
  EXPECT_EQ(pending, (Log{"ShowChannelBanner"}));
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
  pending_ui::g_Guide = guide.window;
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
  pending_ui::g_Guide = nullptr;
}

TEST_F(CommandTest, VolumeStepsAndTheWheel) {
  Options().Volume = 19;
  Options().Mute = 1;
  Command(IDM_VOLUME_UP);
  Command(IDM_VOLUME_UP);
  EXPECT_EQ(Options().Volume, 20);
  EXPECT_EQ(Options().Mute, 0u);
  EXPECT_EQ(pending, (Log{"ApplyVolume", "ShowVolumeOsd", "ApplyVolume", "ShowVolumeOsd"}));
  pending.clear();
  Command(IDM_VOLUME_DOWN);
  EXPECT_EQ(pending, (Log{"StepVolume(-1)", "ShowVolumeOsd"}));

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
  g_Shell.controlPanel = panel.window;
  Options().Mute = 0;
  EXPECT_EQ(SendMessageW(main, WM_APPCOMMAND, 0, 8 << 16), 1);
  EXPECT_EQ(Options().Mute, 1u);
  EXPECT_EQ(pending, (Log{"ApplyVolume", "ShowVolumeOsd"}));
  SendMessageW(main, WM_APPCOMMAND, 0, 51 << 16);  // channel up
  Pump();
  EXPECT_EQ(Current(), ChannelKey::Make(11, 1, 40));
  SendMessageW(main, WM_APPCOMMAND, 0, 49 << 16);                // fast forward
  Command(IDM_APP_COMMAND, 50 << 16);                            // "\" carries its own: rewind
  EXPECT_EQ(SendMessageW(main, WM_APPCOMMAND, 0, 46 << 16), 1);  // play: nothing
  Pump();
  EXPECT_EQ(panel.commands, (std::vector<UINT>{IDM_SKIP_FORWARD, IDM_SKIP_BACK}));
  SetViewMode(kViewGuide);
  SendMessageW(main, WM_APPCOMMAND, 0, 8 << 16);
  EXPECT_EQ(Options().Mute, 1u);  // mute only in viewing
  g_Shell.controlPanel = nullptr;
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
  EXPECT_NE(pending_ui::g_Banner, nullptr);
  Command(IDM_BANNER);
  EXPECT_EQ(g_Shell.bannerCountdown, 0);
  EXPECT_EQ(pending_ui::g_Banner, nullptr);

  // The information key: twelve seconds with the description, then gone.
  Command(IDM_INFO);
  EXPECT_EQ(g_Shell.bannerCountdown, 12);
  EXPECT_TRUE(g_Shell.descriptionShown);
  EXPECT_NE(pending_ui::g_Description, nullptr);
  for (int second = 0; second < 11; ++second) Tick();
  EXPECT_NE(pending_ui::g_Banner, nullptr);
  Tick();
  EXPECT_EQ(pending_ui::g_Banner, nullptr);
  EXPECT_EQ(pending_ui::g_Description, nullptr);
  EXPECT_FALSE(g_Shell.descriptionShown);
  // Pressed again while shown, it removes both.
  Command(IDM_INFO);
  Command(IDM_INFO);
  EXPECT_EQ(g_Shell.bannerCountdown, 0);
  EXPECT_EQ(pending_ui::g_Banner, nullptr);
  EXPECT_EQ(pending_ui::g_Description, nullptr);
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
  Command(IDM_SKIP_FORWARD);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 StopPlayback", "T1 RunPlayback"}));
  // The stop command shows the status too.
  EXPECT_EQ(pending, (Log{"ShowStatusOsd", "SkipBy(300000000)", "ShowStatusOsd"}));
  EXPECT_EQ(g->endReached, 0);
  pending.clear();
  Command(IDM_SKIP_BACK);  // running now
  EXPECT_EQ(pending, (Log{"SkipBy(-100000000)", "ShowStatusOsd"}));
  pending.clear();
  g->playerRunState = 0;
  Command(IDM_SKIP_BACK);
  EXPECT_TRUE(pending.empty());

  EngineRecorder::Clear();
  Command(IDM_RATE_4X);
  Command(IDM_RATE_MINUS_4X);
  Command(IDM_RATE_1X);
  Command(IDM_RATE_MINUS_1X);
  Command(IDM_PLAY_SOURCE);
  Command(IDM_STOP_SOURCE);
  EXPECT_EQ(pending,
            (Log{"SetPlaybackRate(4)", "ShowStatusOsd", "SetPlaybackRate(-4)", "ShowStatusOsd", "SetPlaybackRate(1)",
                 "ShowStatusOsd", "SetPlaybackRate(-1)", "ShowStatusOsd", "ShowStatusOsd"}));
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 RunPlayback", "T1 StopPlayback"}));
  pending.clear();
  Command(IDM_PLAY_SINK);
  EXPECT_TRUE(WaitUntil([&] { return ProviderLog(0).size() >= 3; }));
  Command(IDM_STOP_SINK);
  EXPECT_EQ(pending, (Log{"StopTunerGraph"}));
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
  EXPECT_FALSE(FileExists(SettingsPath()));
  Graph(1)->tunerState = 0;
  Command(IDM_CHANNEL_UP);
  Pump();
  Command(IDM_CLOSE);  // posts WM_CLOSE
  Pump();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(FileExists(SettingsPath()));
  // The close saved the channel being watched.
  g_tunerManager->options.LastChannel = {};
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(g_tunerManager->options.LastChannel.key, ChannelKey::Make(11, 1, 40));
}

TEST_F(CommandTest, EndOfSessionSavesOnlyWhenItEnds) {
  SendMessageW(main, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(FileExists(SettingsPath()));
  EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, 0), 1);
  SendMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(FileExists(SettingsPath()));
  EXPECT_TRUE(IsWindow(main));
}

TEST_F(CommandTest, DialogCommandsNeedTheirState) {
  Command(IDM_CHANNELS);
  Command(IDM_CHANNEL_PROPERTIES);
  Command(IDM_OVERSCAN);
  Command(IDM_SET_TIMER);
  Command(IDM_NEXT_RECORD_TIMER);
  Command(IDM_TIMERS);
  Command(IDM_GUIDE);
  EXPECT_EQ(pending, (Log{"ChannelsDialog", "ChannelPropertiesDialog", "OverscanDialog", "SetTimerDialog",
                          "NextRecordTimeDialog", "TimersDialog", "ShowGuide"}));
  pending.clear();
  CurrentGraph()->tunerState = 48;  // no channel scan while recording
  Command(IDM_CHANNELS);
  CurrentGraph()->tunerState = 16;
  CurrentGraph()->playerState = 0;
  Command(IDM_TIMERS);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(boxes, (Log{"Player has not been built."}));
  CurrentGraph()->playerState = 1;
}

TEST_F(CommandTest, NextTunerViewsItThroughItsTimeShiftBuffer) {
  Command(IDM_NEXT_TUNER);
  EXPECT_EQ(g_tunerManager->currentGraph, 1u);
  EXPECT_EQ(EngineRecorder::Log(),
            (Log{"T1 DestroyPlayer", "T1 DestroyTuner", "T2 BuildTuner(32)", "T2 BuildPlayer(2)", "T2 RunPlayback"}));
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
  EXPECT_NE(pending_ui::g_Banner, nullptr);
  EngineRecorder::Clear();
  Command(IDM_NEXT_TUNER);  // and round again
  EXPECT_EQ(g_tunerManager->currentGraph, 0u);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T2 StopPlayback", "T2 DestroyPlayer", "T2 DestroyTuner", "T1 BuildTuner(32)",
                                        "T1 BuildPlayer(2)", "T1 RunPlayback"}));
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
  lstrcpyW(g_RecordingPath, L"C:\\videos\\before.mpg");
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
  lstrcpyW(g_RecordingPath, L"C:\\videos\\before.mpg");
  EXPECT_EQ(CurrentGraph()->OpenAndPlayFile(), S_OK);
  EXPECT_STREQ(g_RecordingPath, L"C:\\videos\\before.mpg");
  EXPECT_EQ(CurrentGraph()->tunerState, 32);
  EXPECT_EQ(CurrentGraph()->playerState, 2);
}

TEST_F(CommandTest, AspectCaptionsTopmost) {
  Command(IDM_ASPECT_4_3);
  EXPECT_EQ(g_Shell.aspectMode, 1);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"PlaceVideoWindow"}));
  const UINT state = GetMenuState(g_Shell.mainMenu, IDM_ASPECT_4_3, MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(g_Shell.mainMenu, IDM_ASPECT_ORIGINAL, MF_BYCOMMAND) & MF_CHECKED);

  const uint32_t flags = Options().ViewFlags;
  Command(IDM_CAPTIONS);
  EXPECT_EQ(Options().ViewFlags, flags ^ kViewCaptions);
  EXPECT_EQ(pending.back(), (Options().ViewFlags & kViewCaptions) ? "SetCaptions(1)" : "SetCaptions(0)");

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

// Between the passes of a start there is no current graph: every command must cope.
TEST_F(CommandTest, CommandsWithoutAGraphDoNothingHarmful) {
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
