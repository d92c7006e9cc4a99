// The programme guide on the test display: its cells drawn for a filled guide store (captured in
// process, with a screenshot kept for a person), navigation, tuning a cell's channel through the
// engine to a recording network provider, recording from a cell's menu and from the selection,
// and the guide without rows. New York time, the clock fixed on a Friday evening.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "common/modulation.h"
#include "resources/guide_ids.h"
#include "tests/doubles/fake_network_provider.h"
#include "tests/doubles/wait_until.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/guide_test_store.h"
#include "tests/ui/ui_test_support.h"
#include "ui/channel_banner.h"
#include "ui/glass_static.h"
#include "ui/grid_window.h"
#include "ui/guide_layout.h"
#include "ui/guide_window.h"
#include "ui/ui_hooks.h"

namespace {

constexpr int kMainWidth = 800, kMainHeight = 500;
constexpr RECT kVideoRect = {0, 20, 800, 470};
constexpr int64_t T = kHalfHour;  // 20:30 in New York: the guide opens on it

struct Seen {
  std::vector<int> viewModes;
  std::vector<int> countdowns;
};
Seen& Hooks() {
  static Seen seen;
  return seen;
}

std::wstring Text(HWND window) {
  wchar_t text[1100] = {};
  GetWindowTextW(window, text, 1100);
  return text;
}

// The cells of a grid window, in z-order.
std::vector<HWND> Cells(HWND grid) {
  std::vector<HWND> cells;
  for (HWND c = GetWindow(grid, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) cells.push_back(c);
  return cells;
}

HWND CellTitled(HWND grid, const wchar_t* title) {
  for (HWND c : Cells(grid))
    if (Text(c) == title) return c;
  return nullptr;
}

bool Highlighted(HWND cell) { return GetWindowLongW(cell, GWL_STYLE) & kGlassHighlight; }
bool MarkedRecorded(HWND cell) { return GetWindowLongW(cell, GWL_STYLE) & kGlassRecording; }

// Chooses entry `index` of the popup menu that opens next, from inside the menu's own loop.
int g_menuEntry = 0;
void CALLBACK PickMenuEntry(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  for (int i = 0; i <= g_menuEntry; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}
void RightClickAndChoose(HWND cell, int entry) {
  g_menuEntry = entry;
  SetTimer(nullptr, 0, 20, PickMenuEntry);
  SendMessageW(cell, WM_RBUTTONDOWN, MK_RBUTTON, 0);
}

class GuideWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureUiClasses();
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_DATE_CLASSES};
    InitCommonControlsEx(&init);
  }

  void SetUp() override {
    UseNewYorkTime();
    g_testNow = kFridayEvening;
    SetClockSource(TestNow);
    Hooks() = Seen();
    g_EngineHooks = {};
    g_EngineHooks.setViewMode = [](uint8_t mode) {
      Hooks().viewModes.push_back(mode);
      g_tunerManager->viewMode = mode;
    };
    g_UiHooks = {};
    g_UiHooks.setBannerCountdown = [](int seconds) { Hooks().countdowns.push_back(seconds); };
    // The timer table's refusals reach the error box, as in the program.
    SetTimerMessageSink([](const char* text) { ShowErrorBox("%s", text); });

    manager = std::make_unique<TunerManager>();
    InitTunerManager(manager.get());
    main = TestMainWindow(kMainWidth, kMainHeight);
    manager->mainWindow = main;
    manager->viewMode = 1;
    manager->options.ChannelMap = 1;
    manager->options.Modulation = 4;
    provider = CFakeNetworkProvider::Create();
    graph = new CBDAFilterGraph();
    graph->networkProvider = provider;
    provider->AddRef();
    graph->videoFormat[0].destination = kVideoRect;
    manager->graphs[0] = graph;
    manager->graphCount = 1;
    g_tunerManager = manager.get();
  }

  void TearDown() override {
    if (g_GuideWindow) DestroyWindow(g_GuideWindow);
    for (HWND child; (child = GetWindow(main, GW_CHILD));) DestroyWindow(child);
    g_BannerWindow = g_DescriptionWindow = nullptr;
    Pump();
    CBDAFilterGraph::Destroy(graph);
    provider->Release();
    g_tunerManager = nullptr;
    FreeChannelList();
    g_EngineHooks = {};
    g_UiHooks = {};
    SetTimerMessageSink(nullptr);
    SetClockSource(nullptr);
  }

  // News 4.1 (with an extended text for its evening news), Movies 7.1 and Sports 9.1; the viewer
  // watches Movies.
  void FillStore() {
    news = AddChannel(4, 1, u"News", 0x21);
    AddEvent(news, T - 1800, 3600, u"Early", 7, "TV-PG");
    AddEvent(news, T + 1800, 1800, u"Evening News", 8, "TV-G");
    AddEvent(news, T + 3600, 3600, u"Late Show", 9);
    AddTestText(news, 0x21u << 16 | 8u << 2 | 2, u"The day's stories.");
    movies = AddChannel(7, 1, u"Movies");
    AddEvent(movies, T, 7200, u"Film");
    AddEvent(AddChannel(9, 1, u"Sports"), T + 600, 5400, u"Match");
    graph->currentChannel = movies->record.tune;
  }

  HWND Grid(int id) const { return GetDlgItem(g_GuideWindow, id); }
  std::wstring Description() const { return Text(GetDlgItem(g_GuideWindow, IDC_GUIDE_DESCRIPTION)); }
  void Command(int command) {
    PostMessageW(g_GuideWindow, WM_COMMAND, command, 0);
    Pump();
  }
  void Open() {
    ShowGuide();
    Pump();
    ASSERT_TRUE(g_GuideWindow);
  }

  std::unique_ptr<TunerManager> manager;
  CBDAFilterGraph* graph = nullptr;
  CFakeNetworkProvider* provider = nullptr;
  HWND main = nullptr;
  ChannelNode* news = nullptr;
  ChannelNode* movies = nullptr;
};

TEST_F(GuideWindow, OpensOverThePictureWithItsCellsDrawn) {
  FillStore();
  Open();
  EXPECT_EQ(Hooks().viewModes, std::vector<int>{2});
  EXPECT_EQ(GetParent(g_GuideWindow), main);
  // A twentieth of the picture's height down, centred.
  RECT r;
  GetWindowRect(g_GuideWindow, &r);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.top, 20 + 450 / 20);
  EXPECT_NEAR((r.left + r.right) / 2, kMainWidth / 2, 1);

  // 20:47 opens 20:30 to 22:30.
  std::vector<HWND> header = Cells(Grid(IDC_GUIDE_TIME_HEADER));
  ASSERT_EQ(header.size(), 4u);
  const wchar_t* times[] = {L"8:30 PM", L"9:00 PM", L"9:30 PM", L"10:00 PM"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_TIME_HEADER), kHeaderCellId + k)), times[k]);
  EXPECT_EQ(Text(GetDlgItem(g_GuideWindow, IDC_GUIDE_DATE)), L"Fri 09/27");
  // The watched channel's row comes first.
  std::vector<HWND> channels = Cells(Grid(IDC_GUIDE_CHANNELS));
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_CHANNELS), kHeaderCellId)), L"7.1 Movies");
  EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_CHANNELS), kHeaderCellId + 1)), L"9.1 Sports");
  HWND programmes = Grid(IDC_GUIDE_PROGRAMMES);
  EXPECT_EQ(Cells(programmes).size(), 4u);  // Film; no data, Match, no data
  HWND film = CellTitled(programmes, L"Film"), match = CellTitled(programmes, L"Match");
  ASSERT_TRUE(film && match);
  EXPECT_TRUE(Highlighted(film));
  EXPECT_FALSE(Highlighted(match));
  EXPECT_EQ(Description(), L"Film\nFri 09/27 8:30 PM - 10:30 PM \nNo description");

  // Drawn: the selected programme olive, the others blue (the lower half is the plain colour).
  Image image = Capture(g_GuideWindow);
  SaveScreenshot(image, "guide");
  auto lowerMiddle = [&](HWND cell) {
    RECT c;
    GetWindowRect(cell, &c);
    MapWindowPoints(nullptr, g_GuideWindow, reinterpret_cast<POINT*>(&c), 2);
    return image.At((c.left + c.right) / 2, c.top + (c.bottom - c.top) * 3 / 4);
  };
  EXPECT_EQ(lowerMiddle(film), COLORREF(0x008080));
  EXPECT_EQ(lowerMiddle(match), COLORREF(0xC40000));

  // The guide command again closes it.
  ShowGuide();
  EXPECT_EQ(Hooks().viewModes, (std::vector<int>{2, 1}));
  EXPECT_EQ(g_GuideWindow, nullptr);
}

TEST_F(GuideWindow, KeysMoveTheSelectionAndTheWindow) {
  FillStore();
  Open();
  Command(IDM_GUIDE_UP);
  EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_CHANNELS), kHeaderCellId)), L"4.1 News");
  HWND programmes = Grid(IDC_GUIDE_PROGRAMMES);
  HWND early = CellTitled(programmes, L"Early");
  ASSERT_TRUE(early);
  EXPECT_TRUE(Highlighted(early));
  // Begun before the window: its left part lies outside the grid.
  RECT e;
  GetWindowRect(early, &e);
  MapWindowPoints(nullptr, programmes, reinterpret_cast<POINT*>(&e), 2);
  EXPECT_LT(e.left, 0);

  Command(IDM_GUIDE_RIGHT);
  EXPECT_TRUE(Highlighted(CellTitled(programmes, L"Evening News")));
  EXPECT_EQ(Description(), L"Evening News\nFri 09/27 9:00 PM - 9:30 PM TV-G\nThe day's stories.");
  Command(IDM_GUIDE_RIGHT);
  Command(IDM_GUIDE_RIGHT);  // the last programme reaches the range's end: the window stays
  EXPECT_TRUE(Highlighted(CellTitled(programmes, L"Late Show")));
  EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_TIME_HEADER), kHeaderCellId)), L"8:30 PM");
  Command(IDM_GUIDE_LEFT);
  EXPECT_TRUE(Highlighted(CellTitled(programmes, L"Evening News")));
  Command(IDM_GUIDE_PAGE_DOWN);
  EXPECT_EQ(Text(GetDlgItem(Grid(IDC_GUIDE_CHANNELS), kHeaderCellId)), L"4.1 News");
  EXPECT_TRUE(Highlighted(CellTitled(programmes, L"Match")));  // Sports, at the same time
  // A click selects.
  SendMessageW(CellTitled(programmes, L"Film"), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(Highlighted(CellTitled(programmes, L"Film")));
  EXPECT_EQ(Description().substr(0, 5), L"Film\n");
}

TEST_F(GuideWindow, DoubleClickTunesTheCellsChannelAndCloses) {
  FillStore();
  // The options' modulation travels in its one-byte form: COFDM automatic (256) too.
  const struct {
    uint32_t modulation;
    uint8_t stored;
  } cases[] = {{4, 4}, {kModulationCofdmAuto, kModulationByteCofdmAuto}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modulation);
    manager->options.Modulation = c.modulation;
    provider->ClearLog();
    Hooks().viewModes.clear();
    Hooks().countdowns.clear();
    Open();
    Command(IDM_GUIDE_UP);
    SendMessageW(CellTitled(Grid(IDC_GUIDE_PROGRAMMES), L"Early"), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    Pump();
    EXPECT_EQ(g_GuideWindow, nullptr);
    EXPECT_EQ(Hooks().viewModes, (std::vector<int>{2, 1}));
    EXPECT_EQ(graph->currentChannel.key, news->record.tune.key);
    EXPECT_EQ(graph->currentChannel.channelMap, 1);
    EXPECT_EQ(graph->currentChannel.modulation, c.stored);
    // The engine tunes it: physical channel 4 on the options' map and modulation.
    ASSERT_TRUE(WaitUntil([&] { return provider->Log().size() >= 2; }));
    EXPECT_EQ(provider->Log()[1], "Select 4 1 " + std::to_string(c.modulation));  // after the reset's Clear
    EXPECT_EQ(Hooks().countdowns, std::vector<int>{6});
    EXPECT_TRUE(g_BannerWindow);
  }
}

TEST_F(GuideWindow, RecordsFromACellsMenuAndFromTheSelection) {
  FillStore();
  Open();
  Command(IDM_GUIDE_UP);
  HWND programmes = Grid(IDC_GUIDE_PROGRAMMES);
  TimerTable& timers = manager->timers;
  DialogDriver driver;  // error boxes are recorded, not shown
  // Once, daily, weekly and Monday to Friday, each on its own programme of the News row.
  struct Case {
    const wchar_t* title;
    int entry;
    uint8_t mode, days;
  } cases[] = {{L"Evening News", 0, kTimerOnce, 0},
               {L"Late Show", 2, kTimerWeekly, 0x02},  // a Friday
               {L"Early", 3, kTimerWeekly, 0x3E}};
  for (const Case& c : cases) {
    RightClickAndChoose(CellTitled(programmes, c.title), c.entry);
    Pump();
  }
  ASSERT_EQ(timers.count, 3);
  EXPECT_EQ(std::u16string(timers.records[0].Name), u"Evening News");
  for (int i = 0; i < 3; ++i) {
    const TimerRecord& t = timers.records[i];
    EXPECT_EQ(t.Mode, cases[i].mode) << i;
    EXPECT_EQ(t.WeekdayMask, cases[i].days) << i;
    EXPECT_EQ(t.Channel.key, news->record.tune.key) << i;
  }
  const TimerRecord& once = timers.records[0];
  EXPECT_EQ(once.Start, uint32_t(T + 1800));
  EXPECT_EQ(once.End, uint32_t(T + 3600));
  EXPECT_EQ(once.Duration, 1800);
  int64_t local;
  ASSERT_TRUE(LocalSeconds(T + 1800, &local));
  EXPECT_EQ(once.LocalStart, local);
  // The recorded programmes are marked.
  EXPECT_TRUE(MarkedRecorded(CellTitled(programmes, L"Evening News")));
  EXPECT_FALSE(MarkedRecorded(CellTitled(programmes, L"Film")));

  // Daily over a timer already there: refused, with the reason shown.
  EXPECT_TRUE(driver.Errors().empty());
  RightClickAndChoose(CellTitled(programmes, L"Evening News"), 1);
  Pump();
  EXPECT_EQ(timers.count, 3);
  ASSERT_EQ(driver.Errors().size(), 1u);
  EXPECT_EQ(driver.Errors()[0], "Timer conflicts with an existing timer.");

  // Custom: "Set Timer" opens with the programme, owned by the grid.
  driver.Then(L"Set Timer", [&](HWND d) {
    EXPECT_EQ(GetWindow(d, GW_OWNER), GetAncestor(programmes, GA_ROOT));
    wchar_t name[64];
    GetDlgItemTextW(d, IDC_TIMER_NAME, name, 64);
    EXPECT_STREQ(name, L"Film");
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_TIMER_FRIDAY), BST_CHECKED);
    SetDlgItemTextW(d, IDC_TIMER_NAME, L"Film again");
    SendMessageW(d, WM_COMMAND, IDOK, 0);
  });
  manager->graphCount = 2;  // Film overlaps the news: a second tuner takes it
  RightClickAndChoose(CellTitled(programmes, L"Film"), 4);
  Pump();
  EXPECT_TRUE(driver.Done());
  ASSERT_EQ(timers.count, 4);
  EXPECT_EQ(std::u16string(timers.records[3].Name), u"Film again");
  EXPECT_EQ(timers.records[3].Channel.key, movies->record.tune.key);
  EXPECT_EQ(timers.records[3].Start, uint32_t(T));
  EXPECT_TRUE(MarkedRecorded(CellTitled(programmes, L"Film")));

  // The guide's own record command takes the selected programme.
  RemoveTimer(&timers, 0);
  SendMessageW(CellTitled(programmes, L"Evening News"), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  Command(IDM_RECORD_ONCE);
  ASSERT_EQ(timers.count, 4);
  EXPECT_EQ(std::u16string(timers.records[3].Name), u"Evening News");
  EXPECT_EQ(timers.records[3].Start, uint32_t(T + 1800));
  EXPECT_TRUE(MarkedRecorded(CellTitled(programmes, L"Evening News")));

  // A channel that has left the list records nothing.
  FreeChannelList();
  RightClickAndChoose(CellTitled(programmes, L"Film"), 0);
  Pump();
  EXPECT_EQ(timers.count, 4);
}

TEST_F(GuideWindow, WithoutRowsNothingIsSelectedTunedOrRecorded) {
  // An opening with a selection, then one without rows: nothing of the first is left.
  FillStore();
  Open();
  ShowGuide();
  FreeChannelList();
  graph->currentChannel = {};
  Open();
  EXPECT_TRUE(Cells(Grid(IDC_GUIDE_PROGRAMMES)).empty());
  EXPECT_EQ(g_GuideView.selectedEvent, nullptr);
  EXPECT_EQ(g_GuideView.selectedChannel, nullptr);
  Command(IDM_GUIDE_DOWN);
  Command(IDM_GUIDE_PAGE_DOWN);
  EXPECT_EQ(g_GuideView.selectedRow, 0);
  EXPECT_EQ(g_GuideView.firstVisibleRow, 0);
  Command(IDM_GUIDE_TUNE);
  Command(IDM_RECORD_ONCE);
  EXPECT_TRUE(g_GuideWindow);
  EXPECT_EQ(Hooks().viewModes, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(graph->currentChannel.key.value, 0u);
  EXPECT_EQ(manager->timers.count, 0);
  Sleep(50);
  EXPECT_TRUE(provider->Log().empty());
}

}  // namespace
