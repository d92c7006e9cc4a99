// The viewer's journey through Quillon.exe under Wine: a first start that chooses the devices,
// a scan of the US antenna map, live television with its banner and captions, time-shifted
// viewing over the own sink, the guide with a timer set from one of its cells, a recording
// opened from disk, and a close and a restart that keep what was learned.
//
// The broadcast comes from the BDA tuner double playing the stream generator's two
// multiplexes; the platform's missing decoders and Line 21 decoder are the platform doubles,
// whose counters this test reads from the program's process. Every step keeps a screenshot
// under screens/ beside the test for a person to look at. The steps run in order; when one
// fails, the later ones are skipped.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/e2e/expected_files.h"
#include "tests/e2e/quillon_app.h"
#include "tests/e2e/viewer_actions.h"
#include "tests/tools/recorded_programme.h"
#include "tests/tools/stream_generator.h"

namespace {

constexpr wchar_t kInstance[] = L"e2e journey";

// Commands of the main window and controls of the program's windows.
constexpr WORD kChannelUp = 118, kGuideToggle = 120, kBanner = 1037, kInfo = 1048, kSkipForward = 1098,
               kSkipBack = 1099, kPlay = 40110, kCaptions = 40224, kTimers = 40159;
constexpr int kBannerNumber = 1021, kBannerName = 1022, kBannerTitle = 1024, kBannerTimeLine = 1025;
constexpr int kDescriptionText = 1030, kStatusText = 1074;
constexpr int kPanelPause = 1093, kPanelNextTuner = 1014, kPanelOpen = 1042, kPanelClose = 1121;
constexpr int kGuideChannels = 1062, kGuideProgrammes = 1063, kTimersList = 1117;
constexpr int kProgrammeCellFirst = 0x8800;
constexpr LONG kRecordingMark = 0x10;  // style bit of a programme cell with a timer

// The broadcast's rate: what the tuner double plays the files at.
constexpr uint32_t kMuxRate = 1000000;
constexpr double kStreamSeconds = 150;

#define NEEDS(...)                                      \
  do {                                                  \
    const std::string missing = Missing({__VA_ARGS__}); \
    if (!missing.empty()) GTEST_SKIP() << missing;      \
  } while (0)

class Journey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registration = new TunerDoubleRegistration;
    ASSERT_TRUE(registration->Registered()) << "the tuner double cannot be registered";
    lineup = new Lineup(MakeTestLineup(int64_t(std::time(nullptr))));
    std::string error;
    ElementaryStreams es;
    ASSERT_TRUE(es.Load(QUILLON_GENERATOR_STREAMS, error)) << error;
    StreamOptions options;
    options.muxRate = kMuxRate;
    options.seconds = kStreamSeconds;
    ASSERT_TRUE(WriteLineupStreams(*lineup, es, options, ".", error)) << error;

    RecordedProgramme& p = recorded;
    p.physicalChannel = 33;
    p.major = 12;
    p.minor = 1;
    p.channelName = u"TOLV";
    p.title = u"Recorded Symphony";
    p.timeLine = u"8:00 PM - 9:00 PM  TV-G";
    p.description = u"A symphony recorded from channel 12.1 for the journey.";
    p.signalQuality = 90;
    ASSERT_TRUE(WriteFileBytes("journey recording.mpg", MakeRecording(es, p, 20)));

    // The instance's data folder starts empty: the first start finds no settings.
    dataFolder = new std::wstring(InstanceDataFolder(kInstance));
    for (const wchar_t* file : {L"Settings v2.bin", L"Guide.txt", L"PSIP.txt"})
      DeleteFileW((*dataFolder + L"\\" + file).c_str());
    app = new QuillonApp;
  }

  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
    delete lineup;
    delete dataFolder;
    delete registration;
  }

  // Each step needs the steps it builds on to have passed: live television (1 to 3) for all that
  // follow, the guide's timer (5) for the check of the timer at the close. The steps that did
  // not pass, as a reason to skip; empty when all did.
  static std::string Missing(std::initializer_list<int> steps) {
    std::string missing;
    for (int step : steps)
      if (!passed.count(step)) missing += " " + std::to_string(step);
    return missing.empty() ? missing : "the journey's step" + missing + " did not pass";
  }
  void TearDown() override {
    if (!HasFailure()) return;
    SaveScreen(L"failed-" + Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    if (app->Running() && !app->Responsive())
      ADD_FAILURE() << "the program's window does not answer: its UI thread is stuck\n" << app->Backtraces();
  }
  void Passed(int step, const wchar_t* screen) {
    SaveScreen(screen);
    EXPECT_TRUE(app->errors.empty()) << "error boxes: " << Narrow(app->errors.front());
    app->errors.clear();
    if (!HasFailure()) passed.insert(step);
  }

  static bool StartQuillon() { return StartOnBroadcast(*app, kInstance, *lineup, kMuxRate); }
  static bool PicturesFlow(LONG count = 30, DWORD timeoutMs = 30000) { return ::PicturesFlow(*app, count, timeoutMs); }

  static HWND Banner() {
    return FindDialogWith(app->MainWindow(), {kBannerNumber, kBannerTitle, kBannerTimeLine}, {kPanelPause});
  }
  static HWND StatusText() {
    HWND status = FindDialogWith(app->MainWindow(), {kStatusText}, {kPanelPause, kBannerTitle});
    return status ? GetDlgItem(status, kStatusText) : nullptr;
  }
  static HWND Panel() { return FindDialogWith(app->MainWindow(), {kPanelPause, kPanelNextTuner}); }
  static HWND Guide() { return FindDialogWith(app->MainWindow(), {kGuideProgrammes, kGuideChannels}); }
  // The timers dialog opened by its command; null when it does not come.
  static HWND OpenTimers() {
    return app->Command(kTimers) ? app->WaitForWindow(L"#32770", nullptr, 10000) : nullptr;
  }

  // Seconds behind live in the status display's " h:mm:ss" (time-shift playback); -1 when none.
  static int SecondsBehind(const std::wstring& status) {
    int h, m, s;
    const size_t at = status.find_last_of(L' ');
    if (at == std::wstring::npos || swscanf(status.c_str() + at + 1, L"%d:%d:%d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
  }

  static inline TunerDoubleRegistration* registration = nullptr;
  static inline QuillonApp* app = nullptr;
  static inline Lineup* lineup = nullptr;
  static inline RecordedProgramme recorded;
  static inline std::wstring* dataFolder = nullptr;
  static inline std::set<int> passed;
  static inline std::wstring timerTitle;
};

TEST_F(Journey, Step1_FirstStartChoosesTheDevices) {
  ASSERT_TRUE(StartQuillon());
  const std::string choice = ChooseDoubles(*app, L"1-settings");
  ASSERT_EQ(choice, "");
  // The graphs start live; with no channel yet the program opens the Channels dialog.
  ASSERT_NE(app->WaitForWindow(L"#32770", L"Channels", 60000), nullptr);
  HWND main = app->MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(WindowText(main), std::wstring(L"Quillon (x64) (") + kInstance + L")");
  Passed(1, L"1-first-start");
}

TEST_F(Journey, Step2_ScanFindsTheChannels) {
  NEEDS(1);
  std::vector<TreeItem> tree;
  const std::string scan = ScanAntennaMap(*app, &tree, L"2-scan");
  ASSERT_EQ(scan, "");
  // The tree listed every virtual channel, enabled, in its text order.
  std::vector<std::wstring> want, got;
  for (const auto& [physical, c] : lineup->ChannelsByKey()) want.push_back(ScanTreeText(*c, physical));
  std::sort(want.begin(), want.end());
  for (const TreeItem& item : tree) {
    got.push_back(item.text);
    EXPECT_TRUE(item.checked) << Narrow(item.text);
  }
  EXPECT_EQ(got, want);
  Passed(2, L"2-scan-closed");
}

TEST_F(Journey, Step3_LiveViewWithBannerAndCaptions) {
  NEEDS(1, 2);
  // The scan ends on the first channel in key order: 7.1.
  const auto first = lineup->ChannelsByKey().front();
  const VirtualChannel& channel = *first.second;
  ASSERT_TRUE(PicturesFlow()) << "no pictures reach the renderer";
  EXPECT_GT(app->Counters().audioDelivered, 0);

  // The banner with the description: the channel and what is on air, from the guide tables.
  const GuideEvent* onAir = channel.OnAir(int64_t(std::time(nullptr)));
  ASSERT_NE(onAir, nullptr);
  // The description comes in its own table (an ETT) after the title: wait for both.
  HWND banner = nullptr, description = nullptr;
  auto shown = [&](int id) { return banner ? WindowText(GetDlgItem(banner, id)) : std::wstring(L"no banner"); };
  auto describes = [&] { return description ? WindowText(GetDlgItem(description, kDescriptionText)) : std::wstring(); };
  EXPECT_TRUE(WaitUntil(
      [&] {
        banner = Banner();
        description = FindDialogWith(app->MainWindow(), {kDescriptionText}, {kPanelPause, kBannerTitle});
        if (!banner || !description) app->Command(kInfo);  // the banner with the description, for 12 s
        return banner && description && shown(kBannerTitle) == Wide(onAir->title) &&
               describes() == Wide(onAir->description);
      },
      30000, 1000));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(shown(kBannerTitle), Wide(onAir->title));
  EXPECT_EQ(describes(), Wide(onAir->description));
  EXPECT_EQ(shown(kBannerNumber), std::to_wstring(channel.major) + L"." + std::to_wstring(channel.minor));
  EXPECT_EQ(shown(kBannerName), Wide(channel.shortName));
  EXPECT_EQ(shown(kBannerTimeLine), TimeLine(*onAir));
  SaveScreen(L"3-banner");

  // Captions on: the caption chain feeds the Line 21 decoder.
  const LONG captionsBefore = app->Counters().captionReceived;
  ASSERT_TRUE(app->Command(kCaptions));
  EXPECT_TRUE(WaitUntil([&] { return app->Counters().captionReceived >= captionsBefore + 30; }, 30000))
      << "caption samples: " << app->Counters().captionReceived - captionsBefore;
  Passed(3, L"3-live");
}

TEST_F(Journey, Step4_TimeShiftPauseSkipBackAndBackToLive) {
  NEEDS(1, 2, 3);
  // The panel's tuner button moves viewing onto the time-shift buffer (the own sink's ".mpg" ring).
  HWND panel = Panel();
  ASSERT_NE(panel, nullptr);
  const LONG startsBefore = app->Counters().videoStarts;
  Click(GetDlgItem(panel, kPanelNextTuner));
  ASSERT_TRUE(WaitUntil([&] { return app->Counters().videoStarts > startsBefore; }, 60000));
  ASSERT_TRUE(PicturesFlow(300, 60000)) << "ten seconds of buffer";

  // Pause: the status display says so, and the time behind live grows while the buffer fills.
  Click(GetDlgItem(panel, kPanelPause));
  HWND status = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (status = StatusText()) && WindowText(status).rfind(L"Pause", 0) == 0; }, 10000))
      << "status: " << (status ? Narrow(WindowText(status)) : "none");
  const int pausedAt = SecondsBehind(WindowText(status));
  ASSERT_GE(pausedAt, 0);
  EXPECT_TRUE(WaitUntil([&] { return SecondsBehind(WindowText(StatusText())) >= pausedAt + 3; }, 15000, 500));
  SaveScreen(L"4-paused");

  // Skip back ten seconds: playing again, further behind live.
  const int beforeSkip = SecondsBehind(WindowText(StatusText()));
  ASSERT_TRUE(app->Command(kSkipBack));
  ASSERT_TRUE(WaitUntil(
      [&] {
        HWND s = StatusText();
        return s && WindowText(s).rfind(L"Play", 0) == 0 && SecondsBehind(WindowText(s)) >= beforeSkip + 8;
      },
      15000, 250))
      << "status: " << Narrow(WindowText(StatusText()));
  ASSERT_TRUE(app->Command(kPlay));
  EXPECT_TRUE(PicturesFlow());

  // Forward past the newest position: back at live.
  ASSERT_TRUE(app->Command(kSkipForward));
  EXPECT_TRUE(WaitUntil(
      [&] {
        HWND s = StatusText();
        const int behind = s ? SecondsBehind(WindowText(s)) : -1;
        return behind >= 0 && behind <= 2;
      },
      15000, 250))
      << "status: " << Narrow(WindowText(StatusText()));
  EXPECT_TRUE(PicturesFlow());
  Passed(4, L"4-time-shift");
}

TEST_F(Journey, Step5_GuideShowsTheEventsAndSetsATimer) {
  NEEDS(1, 2, 3);
  // The scan passes over a multiplex too briefly to gather all of its events: a viewer's guide
  // fills as the channels are watched. Up twice from 7.1 to 12.1, until its banner names the
  // programme on air (its multiplex's events have arrived).
  const int64_t now = int64_t(std::time(nullptr));
  const VirtualChannel& channel = *lineup->ChannelsByKey()[2].second;
  const GuideEvent& programme = *channel.OnAir(now);
  const std::wstring number = std::to_wstring(channel.major) + L"." + std::to_wstring(channel.minor);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(app->Command(kChannelUp));
  HWND banner = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!(banner = Banner())) app->Command(kBanner);
        return banner && WindowText(GetDlgItem(banner, kBannerNumber)) == number &&
               WindowText(GetDlgItem(banner, kBannerTitle)) == Wide(programme.title);
      },
      30000, 1000))
      << "banner: "
      << (banner ? Narrow(WindowText(GetDlgItem(banner, kBannerNumber))) + " " +
                       Narrow(WindowText(GetDlgItem(banner, kBannerTitle)))
                 : "none");
  ASSERT_TRUE(PicturesFlow());
  SaveScreen(L"5-channel-12.1");

  ASSERT_TRUE(app->Command(kGuideToggle));
  HWND programmes = nullptr, channelColumn = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        HWND guide = Guide();
        programmes = guide ? GetDlgItem(guide, kGuideProgrammes) : nullptr;
        channelColumn = guide ? GetDlgItem(guide, kGuideChannels) : nullptr;
        return programmes && !ChildTexts(programmes).empty();
      },
      15000));

  // The guide opens on the row of the channel watched; a page up (the main window forwards it
  // to the guide) brings every channel's row into view.
  auto rowOf = [](const VirtualChannel& c) {
    return std::to_wstring(c.major) + L"." + std::to_wstring(c.minor) + L" " + Wide(c.shortName);
  };
  std::vector<std::wstring> rows = ChildTexts(channelColumn);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), rowOf(channel));
  SaveScreen(L"5-guide-opened");
  ASSERT_TRUE(app->Command(kChannelUp));
  EXPECT_TRUE(WaitUntil(
      [&] {
        rows = ChildTexts(channelColumn);
        return rows.size() >= lineup->ChannelsByKey().size();
      },
      10000));

  // Every channel's row, and the programme on air in it.
  const std::vector<std::wstring> cells = ChildTexts(programmes);
  for (const auto& [physical, c] : lineup->ChannelsByKey()) {
    const std::wstring row = rowOf(*c);
    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << Narrow(row);
    const GuideEvent* onAir = c->OnAir(now);
    ASSERT_NE(onAir, nullptr);
    EXPECT_NE(std::find(cells.begin(), cells.end(), Wide(onAir->title)), cells.end()) << onAir->title;
  }
  SaveScreen(L"5-guide");

  // A right click on the cell of 12.1's programme offers the record menu; "Record Once".
  timerTitle = Wide(programme.title);
  HWND cell = nullptr;
  for (int slot = 0; slot < 256 && !cell; ++slot) {
    HWND c = GetDlgItem(programmes, kProgrammeCellFirst + slot);
    if (c && WindowText(c) == timerTitle) cell = c;
  }
  ASSERT_NE(cell, nullptr);
  PostMessageW(cell, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
  PostMessageW(cell, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
  HWND menu = app->WaitForWindow(L"#32768", nullptr, 10000);
  ASSERT_NE(menu, nullptr) << "no record menu";
  SaveScreen(L"5-record-menu");
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  // The programme's cell now carries the timer's mark ("(Rec) " before its title).
  EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongW(cell, GWL_STYLE) & kRecordingMark) != 0; }, 10000));
  SaveScreen(L"5-timer-set");

  // The timers list holds it. It opens once the guide has gone and pictures flow again, at a
  // viewer's pace: closing the guide changes the picture window's GL drawable, and Wine's X11
  // driver mapping a dialog during that change can deadlock in libX11 (see
  // scripts/x11_copy_guard.c).
  ASSERT_TRUE(app->Command(kGuideToggle));
  ASSERT_TRUE(WaitUntil([] { return !Guide(); }, 10000));
  ASSERT_TRUE(PicturesFlow(15));
  HWND timers = OpenTimers();
  ASSERT_NE(timers, nullptr);
  HWND list = GetDlgItem(timers, kTimersList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  wchar_t line[512] = L"";
  if (SendMessageW(list, LB_GETTEXTLEN, 0, 0) < 512) SendMessageW(list, LB_GETTEXT, 0, LPARAM(line));
  EXPECT_NE(std::wstring(line).find(timerTitle), std::wstring::npos) << Narrow(line);
  SaveScreen(L"5-timers");
  PostMessageW(timers, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(timers); }, 10000));
  Passed(5, L"5-guide-closed");
}

TEST_F(Journey, Step6_ARecordingPlaysWithItsChannelInfo) {
  NEEDS(1, 2, 3);
  // A guide left open by the step before would take the panel's commands.
  if (Guide()) app->Command(kGuideToggle);
  ASSERT_TRUE(WaitUntil([] { return !Guide(); }, 10000));
  HWND panel = Panel();
  ASSERT_NE(panel, nullptr);
  Click(GetDlgItem(panel, kPanelOpen));
  HWND open = app->WaitForWindow(L"#32770", L"Open dvr-ms", 15000);
  ASSERT_NE(open, nullptr) << "no open-file dialog";
  const std::wstring path = WorkFolder() + L"\\journey recording.mpg";
  HWND name = FindControl(open, 0x47C);  // the file name box (cmb13), or the edit (edt1) of older dialogs
  if (!name) name = FindControl(open, 0x480);
  ASSERT_NE(name, nullptr);
  SendMessageW(name, WM_SETTEXT, 0, LPARAM(path.c_str()));
  SaveScreen(L"6-open");
  PostMessageW(open, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(open); }, 15000));
  ASSERT_TRUE(PicturesFlow()) << "the recording does not play";

  // The banner shows the channel info the recording carries, not the live channel's.
  HWND banner = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!(banner = Banner())) app->Command(kBanner);
        return banner &&
               WindowText(GetDlgItem(banner, kBannerTitle)) == reinterpret_cast<const wchar_t*>(recorded.title.c_str());
      },
      20000, 1000))
      << "banner title: " << (banner ? Narrow(WindowText(GetDlgItem(banner, kBannerTitle))) : "no banner");
  EXPECT_EQ(WindowText(GetDlgItem(banner, kBannerNumber)), L"File 12.1");
  EXPECT_EQ(WindowText(GetDlgItem(banner, kBannerName)),
            reinterpret_cast<const wchar_t*>(recorded.channelName.c_str()));
  EXPECT_EQ(WindowText(GetDlgItem(banner, kBannerTimeLine)),
            reinterpret_cast<const wchar_t*>(recorded.timeLine.c_str()));
  Passed(6, L"6-recording");
}

TEST_F(Journey, Step7_CloseKeepsWhatWasLearnedAndARestartReloadsIt) {
  NEEDS(1, 2, 3);
  HWND panel = Panel();
  ASSERT_NE(panel, nullptr);
  Click(GetDlgItem(panel, kPanelClose));
  DWORD code = 1;
  ASSERT_TRUE(app->WaitForExit(60000, &code)) << "the program did not end";
  EXPECT_EQ(code, 0u);

  // "Settings v2.bin": the devices, the renderer, the four channels and the timer.
  const SettingsFile settings = ReadSettingsFile(*dataFolder + L"\\Settings v2.bin");
  ASSERT_TRUE(settings.ok) << settings.error;
  ASSERT_EQ(settings.tuners.size(), 1u);
  EXPECT_EQ(settings.tuners[0], L"Quillon Test Tuner");
  EXPECT_EQ(settings.rendererType, 6u);
  ExpectChannels(settings, *lineup);
  const bool timerSet = passed.count(5);
  if (timerSet) {
    EXPECT_EQ(settings.timers.size(), 1u);
    const auto timerChannel = lineup->ChannelsByKey()[2];
    for (const SettingsTimer& timer : settings.timers) {
      EXPECT_EQ(timer.name, timerTitle);
      EXPECT_EQ(timer.channelKey, timerChannel.second->Key(timerChannel.first));
      EXPECT_EQ(timer.start, GpsToUnix(timerChannel.second->OnAir(lineup->unixNow)->start));
    }
  }

  // "Guide.txt": every channel with its events as the EITs gave them; "PSIP.txt": the tables of
  // both multiplexes with their decoded titles.
  ExpectGuideText(ReadUtf16File(*dataFolder + L"\\Guide.txt"), *lineup);
  ExpectPsipText(ReadTextFile(*dataFolder + L"\\PSIP.txt"), *lineup);

  // A restart: no settings dialog, no Channels dialog, live on the last channel with the timer.
  delete app;
  app = new QuillonApp;
  ASSERT_TRUE(StartQuillon());
  ASSERT_TRUE(WaitUntil([] { return app->MainWindow() != nullptr; }, 60000));
  ASSERT_TRUE(PicturesFlow()) << "no live pictures after the restart";
  EXPECT_EQ(app->FindWindowOf(L"#32770", L"Settings"), nullptr);
  EXPECT_EQ(app->FindWindowOf(L"#32770", L"Channels"), nullptr);
  if (timerSet) {
    HWND timers = OpenTimers();
    ASSERT_NE(timers, nullptr);
    HWND list = GetDlgItem(timers, kTimersList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    SaveScreen(L"7-restart-timers");
    PostMessageW(timers, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(timers); }, 10000));
  }
  SaveScreen(L"7-restart");
  PostMessageW(app->MainWindow(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(app->WaitForExit(60000, &code));
  Passed(7, L"7-closed");
}

}  // namespace
