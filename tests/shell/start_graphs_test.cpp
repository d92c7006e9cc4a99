// Starting, restarting and reloading the graphs on a real main window, with the engine's steps
// recorded.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/settings_file.h"
#include "app/timer_table.h"
#include "app/tuner_graphs.h"
#include "resources/shell_ids.h"
#include "shell/choose_video_file.h"
#include "shell/graph_mode_change.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/single_instance.h"
#include "shell/start_graphs.h"
#include "shell/startup.h"
#include "tests/doubles/wait_until.h"
#include "tests/shell/recorder_window.h"
#include "tests/shell/shell_fixture.h"
#include "tests/tables/channel_fixture.h"
#include "ui/control_panel.h"

namespace {

using Log = std::vector<std::string>;

constexpr char kNoTuners[] = "No DTV tuners were selected.  Please select at least one DTV tuner.";
constexpr char kNoVideo[] =
    "No video decoder was selected.  You must have an MPEG-2 video decoder installed on your system.";
constexpr char kNoAudio[] =
    "No AC3 audio decoder was selected.  You must have an AC3 audio decoder installed on your system.";
constexpr char kStartFailed[] = "Quillon (x64) failed to start using current\nsettings.  Please update settings.";
constexpr char kRestartFailed[] = "Quillon failed to start using current\nsettings.  Please update settings.";

int g_dialogs = 0;
std::vector<INT_PTR> g_answers;  // the settings dialog's results, in turn; Cancel when used up
std::function<void()> g_onDialog;
INT_PTR ScriptedSettings(HWND) {
  const INT_PTR answer = size_t(g_dialogs) < g_answers.size() ? g_answers[size_t(g_dialogs)] : IDCANCEL;
  ++g_dialogs;
  if (g_onDialog) g_onDialog();
  return answer;
}

class StartGraphsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_dialogs = 0;
    g_answers.clear();
    g_onDialog = nullptr;
    SetSettingsDialogFunction(ScriptedSettings);
  }
};

TEST_F(StartGraphsTest, StartsLiveViewingOnTheFirstPresentTuner) {
  ConfigureTuners(2);
  g_tunerManager->options.LastChannel.key = ChannelKey::Make(7, 1, 30);
  ASSERT_EQ(StartGraphs(16, 1, false), S_OK);
  EXPECT_EQ(g_dialogs, 0);
  ASSERT_EQ(g_tunerManager->graphCount, 2u);
  EXPECT_EQ(CurrentGraph(), Graph(0));
  EXPECT_EQ(reinterpret_cast<HWND>(g_tunerManager->mainWindow), main);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
  // The program PIDs step tuned the last channel and ran the tuner graph.
  EXPECT_EQ(ProviderLog(0), (Log{"Select 30 0 1", "Run", "Pids 0 0 0x31 0x34 0x31 0"}));
  EXPECT_EQ(Graph(0)->currentChannel.key, ChannelKey::Make(7, 1, 30));
  EXPECT_EQ(Graph(1)->tunerState, 0);  // the other tuner waits
  EXPECT_TRUE(boxes.empty());
}

TEST_F(StartGraphsTest, EachMissingChoiceIsShownAndTheSettingsDialogOpens) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* box;
  };
  const Case cases[] = {
      {"no tuner configured", [] { g_tunerManager->tunerCount = 0; }, kNoTuners},
      {"configured tuner absent", [] { SetPresentTunerSource([] { return std::vector<TunerEntry>(); }); }, kNoTuners},
      {"no video decoder", [] { g_tunerManager->videoDecoder[0] = 0; }, kNoVideo},
      {"no audio decoder", [] { g_tunerManager->audioDecoder[0] = 0; }, kNoAudio},
      {"graph fails to start", [] { EngineRecorder::buildTunerResult = E_FAIL; }, kStartFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigureTuners(2);
    EngineRecorder::buildTunerResult = S_OK;
    c.spoil();
    boxes.clear();
    g_dialogs = 0;
    EXPECT_EQ(StartGraphs(16, 1, false), E_FAIL);  // Cancel in the dialog that follows
    EXPECT_EQ(boxes, (Log{c.box}));
    EXPECT_EQ(g_dialogs, 1);
    DestroyTunerGraphs(*g_tunerManager);
  }
}

TEST_F(StartGraphsTest, TheDialogCanMendTheChoices) {
  ConfigureTuners(1);
  g_tunerManager->videoDecoder[0] = 0;
  g_answers = {IDOK};
  g_onDialog = [] { g_tunerManager->videoDecoder[0] = u'@'; };
  EXPECT_EQ(StartGraphs(16, 1, false), S_OK);
  EXPECT_EQ(boxes, (Log{kNoVideo}));
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(CurrentGraph()->playerState, 1);
}

TEST_F(StartGraphsTest, SettingsFirstAndCancelledStartsNothing) {
  ConfigureTuners(2);
  EXPECT_EQ(StartGraphs(16, 1, true), E_FAIL);
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(g_tunerManager->graphCount, 0u);
  EXPECT_TRUE(EngineRecorder::Log().empty());
}

int g_made = 0;
CBDAFilterGraph* FirstThreadFails() {
  if (g_made++ == 0) throw "Could not create thread";
  return new CBDAFilterGraph();
}

TEST_F(StartGraphsTest, ATunerWhoseThreadCannotStartIsReportedAndSkipped) {
  ConfigureTuners(2);
  g_made = 0;
  SetTunerGraphFactory(FirstThreadFails);
  ASSERT_EQ(StartGraphs(16, 1, false), S_OK);
  EXPECT_EQ(boxes, (Log{"Could not create thread"}));
  ASSERT_EQ(g_tunerManager->graphCount, 1u);
  EXPECT_STREQ(Graph(0)->friendlyName, L"Test Tuner 2");
  EXPECT_EQ(Graph(0)->playerState, 1);
}

TEST_F(StartGraphsTest, RestartKeepsTheChannelAndTheMode) {
  StartLive(1);
  SendMessageW(main, WM_COMMAND, IDM_CHANNEL_UP, 0);  // to 11.1
  Pump();
  ASSERT_EQ(CurrentGraph()->currentChannel.key, ChannelKey::Make(11, 1, 40));
  EngineRecorder::Clear();
  ASSERT_EQ(RestartGraphs(), S_OK);
  EXPECT_EQ(EngineRecorder::Log(),
            (Log{"T1 DestroyPlayer", "T1 DestroyTuner", "T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
  EXPECT_EQ(CurrentGraph()->currentChannel.key, ChannelKey::Make(11, 1, 40));
  EXPECT_EQ(ProviderLog(0).front(), "Select 40 0 0");  // the listed channel's request
}

TEST_F(StartGraphsTest, SettingsCommandRestartsAndReportsAFailedRestart) {
  StartLive(1);
  g_answers = {IDOK};
  Command(IDM_SETTINGS);
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(CurrentGraph()->playerState, 1);

  // OK, the restart fails: its own box and dialog (Cancel), then the command's box and dialog.
  g_dialogs = 0;
  g_answers = {IDOK};
  EngineRecorder::buildTunerResult = E_FAIL;
  Command(IDM_SETTINGS);
  EXPECT_EQ(boxes, (Log{kStartFailed, kRestartFailed}));
  EXPECT_EQ(g_dialogs, 3);
}

TEST_F(StartGraphsTest, ReloadReplacesChannelsTimersAndOptionsFromTheFile) {
  StartLive(1);
  TuneRequest channel{};
  channel.key = ChannelKey::Make(7, 1, 30);
  ASSERT_EQ(AddTimer(&g_tunerManager->timers, channel, 1000000, 1000060, u"kept", 0, 0, 1000000, 60), S_OK);
  Command(IDM_SAVE_CHANNELS);
  ASSERT_TRUE(PathExists(SettingsPath()));

  // Edits after the save: a renamed channel, a new one, another timer, another volume.
  {
    ChannelListGuard lock;
    ChannelList.First()->record.name[0] = u'X';
  }
  AddTestChannel(ChannelKey::Make(13, 1, 50), u"New", 9);
  ASSERT_EQ(AddTimer(&g_tunerManager->timers, channel, 2000000, 2000060, u"new", 0, 0, 2000000, 60), S_OK);
  g_tunerManager->options.Volume = 3;
  EngineRecorder::Clear();

  Command(IDM_LOAD_CHANNELS);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g_tunerManager->timers.count, 1);
  EXPECT_EQ(g_tunerManager->options.Volume, 10);
  std::vector<std::u16string> names;
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* node = walk.TakeNext()) names.emplace_back(node->record.name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Two", u"Seven", u"Eleven"}));
  // The graphs were stopped before the change and started again.
  EXPECT_EQ(EngineRecorder::Log(),
            (Log{"T1 DestroyPlayer", "T1 DestroyTuner", "T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
}

// Load channel list over a damaged file: its box, and the graphs, channels and timers in memory
// stay as they were; the save the close makes keeps the damaged file beside the new one.
TEST_F(StartGraphsTest, ReloadOverADamagedFileKeepsChannelsAndTimers) {
  StartLive(1);
  TuneRequest channel{};
  channel.key = ChannelKey::Make(7, 1, 30);
  ASSERT_EQ(AddTimer(&g_tunerManager->timers, channel, 1000000, 1000060, u"kept", 0, 0, 1000000, 60), S_OK);
  ASSERT_EQ(Command(IDM_SAVE_CHANNELS), S_OK);
  const std::wstring path = SettingsPath();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  uint8_t byte = 0;
  DWORD done = 0;
  SetFilePointer(file, 40, nullptr, FILE_BEGIN);  // inside the first channel
  ReadFile(file, &byte, 1, &done, nullptr);
  byte ^= 0x10;
  SetFilePointer(file, 40, nullptr, FILE_BEGIN);
  WriteFile(file, &byte, 1, &done, nullptr);
  CloseHandle(file);
  EngineRecorder::Clear();

  EXPECT_EQ(Command(IDM_LOAD_CHANNELS), E_FAIL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Error reading saved settings\n", 0), 0u) << boxes[0];
  EXPECT_EQ(g_tunerManager->timers.count, 1);
  size_t channels = 0;
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (walk.TakeNext()) ++channels;
  }
  EXPECT_EQ(channels, 3u);
  EXPECT_TRUE(EngineRecorder::Log().empty()) << "the graphs were left running";
  EXPECT_EQ(CurrentGraph()->tunerState, 16);

  // The next save writes what is in memory, the damaged file kept beside it.
  boxes.clear();
  ASSERT_EQ(Command(IDM_SAVE_CHANNELS), S_OK);
  EXPECT_TRUE(PathExists(path + L".bad"));
  EXPECT_EQ(Command(IDM_LOAD_CHANNELS), S_OK);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g_tunerManager->timers.count, 1);

  // A save the file beside cannot be made for: its box, and the command answers the failure.
  HANDLE held = CreateFileW((path + L".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(Command(IDM_SAVE_CHANNELS), E_FAIL);
  CloseHandle(held);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("ERROR_SHARING_VIOLATION"), std::string::npos) << boxes[0];
  for (const wchar_t* beside : {L".new", L".bad"}) DeleteFileW((path + beside).c_str());
}

// Load channel list while another program holds the file: its box, and what was set since the
// last save is still saved once the file is back as this run left it. A file that another
// program has changed meanwhile is not saved over.
TEST_F(StartGraphsTest, AReloadThatFindsTheFileHeldLeavesTheSessionSaveable) {
  StartLive(1);
  TuneRequest channel{};
  channel.key = ChannelKey::Make(7, 1, 30);
  ASSERT_EQ(AddTimer(&g_tunerManager->timers, channel, 1000000, 1000060, u"kept", 0, 0, 1000000, 60), S_OK);
  ASSERT_EQ(Command(IDM_SAVE_CHANNELS), S_OK);
  const std::wstring path = SettingsPath();
  auto fileBytes = [&] {
    std::vector<char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD read = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
      bytes.insert(bytes.end(), buffer, buffer + read);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return bytes;
  };
  const std::vector<char> oneTimer = fileBytes();
  ASSERT_EQ(AddTimer(&g_tunerManager->timers, channel, 3000000, 3000060, u"later", 0, 0, 3000000, 60), S_OK);
  auto reloadWhileHeld = [&] {
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(holder, INVALID_HANDLE_VALUE);
    boxes.clear();
    EXPECT_EQ(Command(IDM_LOAD_CHANNELS), E_FAIL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ERROR_SHARING_VIOLATION"), std::string::npos) << boxes[0];
    EXPECT_EQ(Command(IDM_SAVE_CHANNELS), E_FAIL);  // still held
    CloseHandle(holder);
    boxes.clear();
  };

  reloadWhileHeld();
  EXPECT_EQ(g_tunerManager->timers.count, 2);
  EXPECT_EQ(Command(IDM_SAVE_CHANNELS), S_OK);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(Command(IDM_LOAD_CHANNELS), S_OK);
  EXPECT_EQ(g_tunerManager->timers.count, 2);

  // Replaced by another program while it was held: left as it is now.
  reloadWhileHeld();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, oneTimer.data(), DWORD(oneTimer.size()), &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(Command(IDM_SAVE_CHANNELS), E_FAIL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("not saved"), std::string::npos) << boxes[0];
  EXPECT_EQ(fileBytes(), oneTimer);
  ASSERT_EQ(Command(IDM_LOAD_CHANNELS), S_OK);  // read, it may be saved over again
  EXPECT_EQ(g_tunerManager->timers.count, 1);
}

TEST_F(StartGraphsTest, ReloadAndSettingsAreRefusedWhileRecording) {
  StartLive(1);
  AddTestChannel(ChannelKey::Make(13, 1, 50), u"New", 9);
  Command(IDM_LOAD_CHANNELS);  // no file saved yet: nothing is thrown away
  size_t count = 0;
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (walk.TakeNext()) ++count;
  }
  EXPECT_EQ(count, 4u);

  Command(IDM_SAVE_CHANNELS);
  CurrentGraph()->tunerState = 48;
  EngineRecorder::Clear();
  Command(IDM_LOAD_CHANNELS);
  EXPECT_EQ(boxes, (Log{"Recording in progress."}));
  EXPECT_TRUE(EngineRecorder::Log().empty());
  // Settings restarts every graph: refused the same way, before its dialog opens.
  boxes.clear();
  g_answers = {IDOK};
  Command(IDM_SETTINGS);
  EXPECT_EQ(boxes, (Log{"Recording in progress."}));
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_TRUE(EngineRecorder::Log().empty());
  CurrentGraph()->tunerState = 16;
}

}  // namespace

namespace {

TEST_F(StartGraphsTest, CloseSavesAndShutdownTearsDownInOrder) {
  StartLive(2);
  RecorderWindow panel;  // top-level, so that only the shutdown destroys it
  g_ControlPanel = panel.window;
  const std::wstring guide = dataFolder + L"\\Guide.txt";
  DeleteFileW(guide.c_str());
  // What had happened when each step of the engine began (the graph thread's steps too).
  std::mutex lock;
  Log seen;
  auto note = [&](const std::string& step) {
    std::string line = step;
    if (IsWindow(main)) line += " window";
    if (PathExists(SettingsPath())) line += " saved";
    if (!panel.destroyed) line += " panel";
    if (PathExists(guide)) line += " guide";
    if (g_InTransition) line += " transition";
    {
      ChannelListGuard channels;
      if (!ChannelList.Empty()) line += " channels";
    }
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(line);
  };
  EngineRecorder::onStep = note;
  // Saved first; the graph goes to the background while the window is still there.
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(PathExists(SettingsPath() + L".new"));
  EXPECT_EQ(seen, (Log{"T1 DestroyPlayer window saved panel transition channels",
                       "T1 DestroyTuner window saved panel transition channels"}));

  // Both graphs live again: the panel, then "Guide.txt", then the current graph in a
  // transition, then every graph on its own thread, and the channel list last.
  EngineRecorder::onStep = nullptr;
  ASSERT_EQ(SetModeInTransition(*Graph(0), 16, 1), S_OK);
  ASSERT_EQ(SetModeInTransition(*Graph(1), 16, 1), S_OK);
  seen.clear();
  EngineRecorder::onStep = note;
  ShutDown();
  EXPECT_EQ(seen, (Log{"T1 DestroyPlayer saved guide transition channels", "T1 DestroyTuner saved guide transition channels",
                       "T2 DestroyPlayer saved guide channels", "T2 DestroyTuner saved guide channels"}));
  EXPECT_EQ(g_ControlPanel, nullptr);
  EXPECT_EQ(g_tunerManager->graphs[0], nullptr);
  EXPECT_EQ(g_tunerManager->graphs[1], nullptr);
  EXPECT_EQ(CurrentGraph(), nullptr);
  ChannelListGuard channels;
  EXPECT_TRUE(ChannelList.Empty());
}

// A start while the window's close tears the graphs down: the window is going, so the second
// copy must not hand it its open command (it would be lost with the window and nothing would run);
// it finds no running window and runs itself once this copy has ended.
TEST_F(StartGraphsTest, AWindowThatClosesIsNoLongerTheRunningCopy) {
  StartLive(2);
  // A close that a recording refuses leaves the window the running copy.
  Graph(1)->tunerState = 48;
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(boxes, (Log{"Recording in progress."}));
  EXPECT_EQ(FindWindowW(kMainWindowClass, g_Shell.title), main);
  Graph(1)->tunerState = 0;

  InstanceCheck during = InstanceCheck::Exit;
  HANDLE mutex = nullptr;
  EngineRecorder::onStep = [&](const std::string& step) {
    if (step != "T1 DestroyTuner") return;
    EngineRecorder::onStep = nullptr;
    during = CheckSingleInstance(g_Shell.title, 0, &mutex);
  };
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(during, InstanceCheck::Run) << "the second start signalled the closing window";
  ReleaseInstanceMutex(mutex);
}

}  // namespace

namespace {

// Closes the real "Error!" box from inside its own modal loop: the messages posted before the
// box showed have been dispatched by then (a timer comes after every posted message).
int g_boxesClosed = 0;
void CALLBACK CloseErrorBox(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM id) {
        wchar_t cls[16] = L"", title[16] = L"";
        GetClassNameW(w, cls, 16);
        GetWindowTextW(w, title, 16);
        if (lstrcmpW(cls, L"#32770") != 0 || lstrcmpW(title, L"Error!") != 0 || !IsWindowVisible(w)) return TRUE;
        KillTimer(nullptr, UINT_PTR(id));
        ++g_boxesClosed;
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        return FALSE;
      },
      LPARAM(id));
}

int g_filesAsked = 0;
const wchar_t* NoFile(HWND) {
  ++g_filesAsked;
  return nullptr;
}

// A real "Error!" box, closed from its own loop after `closeAfterMs`.
void ShowRealErrorBox(UINT closeAfterMs) {
  const ErrorBoxSink* recorder = SetErrorBoxSink(nullptr);
  SetTimer(nullptr, 0, closeAfterMs, CloseErrorBox);
  ShowErrorBox("The tuner graph could not be removed.");
  SetErrorBoxSink(recorder);
}

// A step of a mode change shows a real task-modal box, whose loop dispatches what was posted to
// the main window meanwhile: a second start's open command, the next tuner, open, Settings and
// Load. None of them runs inside the change; the open command runs once it is over.
TEST_F(StartGraphsTest, AModeChangesErrorBoxKeepsOtherChangesOut) {
  StartLive(2);
  g_filesAsked = 0;
  SetVideoFileChooser(NoFile);
  Command(IDM_SAVE_CHANNELS);  // so that a load would find the file
  g_boxesClosed = 0;
  EngineRecorder::onStep = [this](const std::string& step) {
    if (step != "T1 DestroyTuner") return;
    EngineRecorder::onStep = nullptr;
    for (UINT command :
         {UINT(IDM_OPEN), UINT(IDM_NEXT_TUNER), UINT(IDM_OPEN_FILE), UINT(IDM_SETTINGS), UINT(IDM_LOAD_CHANNELS)})
      PostMessageW(main, WM_COMMAND, command, 0);
    ShowRealErrorBox(50);
  };
  EXPECT_EQ(SetModeInTransition(*CurrentGraph(), 0, 0), S_OK);
  EXPECT_EQ(g_boxesClosed, 1);
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 DestroyPlayer", "T1 DestroyTuner"})) << "nothing ran inside the change";
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_EQ(g_filesAsked, 0);
  EXPECT_EQ(g_tunerManager->currentGraph, 0u);
  EXPECT_TRUE(boxes.empty());

  // The open command comes back once the change is over: live viewing again.
  EngineRecorder::Clear();
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return CurrentGraph()->playerState == 1;
  }));
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
  Pump();
  EXPECT_EQ(EngineRecorder::Log().size(), 2u) << "it came back once";
}

// The window's close (twice) and the tray's Close, posted while a mode change's box is open, do
// not run inside the change and are not lost: once it is over, one close is carried out, which a
// recording refuses then as it refuses any close. A box that the change's end opened over the
// window (a failure's own report) keeps the close waiting until it is closed.
TEST_F(StartGraphsTest, ACloseAskedForDuringAModeChangeIsCarriedOutOnceItIsOver) {
  StartLive(2);
  auto changeWithCloses = [this] {
    g_boxesClosed = 0;
    EngineRecorder::onStep = [this](const std::string& step) {
      if (step != "T1 DestroyTuner") return;
      EngineRecorder::onStep = nullptr;
      PostMessageW(main, WM_CLOSE, 0, 0);
      PostMessageW(main, WM_COMMAND, IDM_TRAY_CLOSE, 0);
      PostMessageW(main, WM_CLOSE, 0, 0);
      ShowRealErrorBox(50);
    };
    EXPECT_EQ(SetModeInTransition(*CurrentGraph(), 0, 0), S_OK);
    EXPECT_EQ(g_boxesClosed, 1);
    EXPECT_TRUE(IsWindow(main)) << "closed inside the change";
  };

  // Another tuner records: the close comes back once and is refused.
  Graph(1)->tunerState = 48;
  changeWithCloses();
  EXPECT_TRUE(WaitUntil([&] {
    Pump();
    return !boxes.empty();
  })) << "the close was lost";
  Pump();
  EXPECT_EQ(boxes, (Log{"Recording in progress."}));
  EXPECT_TRUE(IsWindow(main));
  EXPECT_FALSE(PathExists(SettingsPath()));
  Graph(1)->tunerState = 0;
  boxes.clear();
  ASSERT_EQ(SetModeInTransition(*CurrentGraph(), 16, 1), S_OK);

  // Nothing records: the close waits for the box after the change, then the window closes.
  changeWithCloses();
  ShowRealErrorBox(400);  // the close is retried every 100 ms meanwhile
  EXPECT_EQ(g_boxesClosed, 2);
  EXPECT_TRUE(IsWindow(main)) << "closed under a box";
  EXPECT_TRUE(WaitUntil([&] {
    Pump();
    return !IsWindow(main);
  })) << "the close was lost";
  EXPECT_TRUE(PathExists(SettingsPath()));
  EXPECT_TRUE(boxes.empty());
}

// What the viewer asks for while a mode change's box is open, in order: 'C' the window's close,
// 'T' the tray's Close, 'O' the open command (a second start posts it); 'R': the other tuner
// records by the time the change is over. Once it is, the last request wins: an open cancels a
// close that waits, a close after an open still closes, and a recording still refuses a close.
struct Requests {
  const char* order;
  bool closes;
};

void PrintTo(const Requests& requests, std::ostream* out) { *out << requests.order; }

class RequestsDuringAModeChange : public StartGraphsTest, public ::testing::WithParamInterface<Requests> {};

TEST_P(RequestsDuringAModeChange, AreCarriedOutOnceItIsOverAndTheLastOneWins) {
  const std::string order = GetParam().order;
  const bool records = order.find('R') != std::string::npos;
  const bool opens = order.find('O') != std::string::npos;
  StartLive(2);
  g_boxesClosed = 0;
  EngineRecorder::onStep = [&](const std::string& step) {
    if (step != "T1 DestroyTuner") return;
    EngineRecorder::onStep = nullptr;
    for (char request : order) {
      if (request == 'C') PostMessageW(main, WM_CLOSE, 0, 0);
      if (request == 'T') PostMessageW(main, WM_COMMAND, IDM_TRAY_CLOSE, 0);
      if (request == 'O') PostMessageW(main, WM_COMMAND, IDM_OPEN, 0);
      if (request == 'R') Graph(1)->tunerState = 48;
    }
    ShowRealErrorBox(50);
  };
  EXPECT_EQ(SetModeInTransition(*CurrentGraph(), 0, 0), S_OK);
  EXPECT_EQ(g_boxesClosed, 1);
  ASSERT_TRUE(IsWindow(main)) << "carried out inside the change";

  if (GetParam().closes) {
    EXPECT_TRUE(WaitUntil(
        [&] {
          Pump();
          return !IsWindow(main);
        },
        20000))
        << "the close was lost";
    EXPECT_TRUE(PathExists(SettingsPath()));
    EXPECT_TRUE(boxes.empty());
    return;
  }
  // The window stays: with live viewing when an open came, and after the recording's refusal
  // when a close was carried out.
  EXPECT_TRUE(WaitUntil(
      [&] {
        Pump();
        return (!opens || CurrentGraph()->playerState == 1) && (!records || !boxes.empty());
      },
      20000));
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 600) Pump();  // the close's timer retries every 100 ms
  EXPECT_TRUE(IsWindow(main)) << "the later request lost";
  EXPECT_EQ(int(CurrentGraph()->playerState), opens ? 1 : 0);
  EXPECT_EQ(boxes, records ? Log{"Recording in progress."} : Log{});
  Graph(1)->tunerState = 0;
}

INSTANTIATE_TEST_SUITE_P(Orders, RequestsDuringAModeChange,
                         ::testing::Values(Requests{"T", true}, Requests{"CO", false}, Requests{"TCO", false},
                                           Requests{"COC", true}, Requests{"OC", true}, Requests{"OT", true},
                                           Requests{"COCR", false}, Requests{"OCRC", false}),
                         [](const ::testing::TestParamInfo<Requests>& info) { return std::string(info.param.order); });

// A close asked for while the first start's mode change shows a box, with no channel listed: the
// start's own open before the Channels dialog is no request of the viewer's and leaves the close
// waiting; the window closes once the dialog is gone.
TEST_F(StartGraphsTest, TheStartsOwnOpenLeavesACloseAskedForDuringTheStart) {
  ConfigureTuners(1);
  g_boxesClosed = 0;
  EngineRecorder::onStep = [&](const std::string& step) {
    if (step != "T1 BuildPlayer(1)") return;
    EngineRecorder::onStep = nullptr;
    PostMessageW(main, WM_CLOSE, 0, 0);
    ShowRealErrorBox(50);
  };
  ASSERT_EQ(StartGraphs(16, 1, false), S_OK);
  EXPECT_EQ(g_boxesClosed, 1);
  ASSERT_TRUE(IsWindow(main)) << "closed inside the change";
  CancelDialogsAsTheyOpen();
  OfferChannelScan(main);
  EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"Channels"}));
  EXPECT_TRUE(WaitUntil(
      [&] {
        Pump();
        return !IsWindow(main);
      },
      20000))
      << "the close was lost";
  EXPECT_TRUE(PathExists(SettingsPath()));
}

TEST_F(StartGraphsTest, AnEmptyChannelListOpensTheChannelsDialogOnce) {
  StartLive(1);
  CancelDialogsAsTheyOpen();
  OfferChannelScan(main);  // three channels listed: nothing
  EXPECT_TRUE(dialogs.empty());
  FreeChannelList();
  CurrentGraph()->GoToBackground();
  EngineRecorder::Clear();
  OfferChannelScan(main);
  EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"Channels"}));
  // The open command came first: live viewing runs behind the dialog.
  EXPECT_EQ(EngineRecorder::Log(), (Log{"T1 BuildTuner(16)", "T1 BuildPlayer(1)"}));
}

}  // namespace
