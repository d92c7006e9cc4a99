// The guide's model without windows: the view state and its navigation, the grid rows built from
// the channel list (the ATSC table samples among them), and the three layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/timer_table.h"
#include "resources/guide_ids.h"
#include "tables/sections/section_store.h"
#include "tests/tables/fake_table_target.h"
#include "tests/tables/fixture.h"
#include "tests/ui/guide_test_store.h"
#include "ui/guide_grid.h"
#include "ui/guide_layout.h"
#include "ui/local_time.h"

namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}
std::string Title(const GuideEvent& e) { return Narrow(e.title); }

class GuideModel : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNewYorkTime();
    g_testNow = kFridayEvening;
    SetClockSource(TestNow);
    view.Reset(CurrentTime());
  }
  void TearDown() override {
    ReleaseGuideRows(&grid);
    FreeChannelList();
    ClearSectionStore();
    SetClockSource(nullptr);
  }
  void Build() { BuildGuideGrid(&grid, &view); }

  GuideViewState view;
  GuideGrid grid;
};

// --- view state

TEST_F(GuideModel, StartUpLooksFromTwoHoursBackAndOpeningResetsToTheHalfHour) {
  GuideViewState startUp(kFridayEvening);
  EXPECT_EQ(startUp.rangeStart, (kFridayEvening - 7200) / 3600 * 3600);
  EXPECT_EQ(startUp.selectedTime, startUp.rangeStart);
  EXPECT_EQ(startUp.rangeEnd, startUp.rangeStart + 86400);
  EXPECT_EQ(startUp.selectedRow, 0);

  GuideViewState opened = startUp;
  opened.selectedRow = 3;
  opened.firstVisibleRow = 2;
  opened.selectedEvent = reinterpret_cast<const GuideEvent*>(&startUp);  // left over from an earlier opening
  opened.selectedChannel = reinterpret_cast<const GuideRowChannel*>(&startUp);
  opened.Reset(kFridayEvening);
  EXPECT_EQ(opened.visibleStart, kHalfHour);
  EXPECT_EQ(opened.visibleEnd, kHalfHour + 7200);
  EXPECT_EQ(opened.rangeStart, kHalfHour);
  EXPECT_EQ(opened.rangeEnd, (kHalfHour + 604800) / 3600 * 3600);
  EXPECT_EQ(opened.selectedTime, kHalfHour);
  EXPECT_EQ(opened.selectedRow, 0);
  EXPECT_EQ(opened.firstVisibleRow, 0);
  EXPECT_EQ(opened.selectedEvent, nullptr);
  EXPECT_EQ(opened.selectedChannel, nullptr);
}

// --- navigation: a table of commands and starting states

struct Nav {
  const char* name;
  int command;
  int32_t rows;
  // Starting state, relative to the window's start T (times) where noted.
  int32_t selectedRow, firstRow;
  int64_t selectedTime;          // relative to T
  bool selected;                 // a programme is selected
  int64_t eventStart, eventEnd;  // relative to T
  bool hasPrevious;
  int64_t previousStart;                       // relative to T
  int64_t rangeStart, rangeEnd, visibleStart;  // relative to T
  // Expected.
  int32_t wantRow, wantFirst;
  int64_t wantTime, wantVisibleStart;  // relative to T
  GuideRedraw wantRedraw;
};

constexpr int64_t H = 1800, W = 604800, D = 86400;
constexpr GuideRedraw kRows = GuideRedraw::ChannelColumn, kTimes = GuideRedraw::TimeHeader;

const Nav kNavigation[] = {
    // Rows.
    {"down", IDM_GUIDE_DOWN, 10, 0, 0, 0, true, 0, H, false, 0, 0, W, 0, 1, 0, 0, 0, kRows},
    {"down past the fifth row scrolls", IDM_GUIDE_DOWN, 10, 4, 0, 0, true, 0, H, false, 0, 0, W, 0, 5, 1, 0, 0, kRows},
    {"down at the last row stays", IDM_GUIDE_DOWN, 10, 9, 5, 0, true, 0, H, false, 0, 0, W, 0, 9, 5, 0, 0, kRows},
    {"down without rows selects no row -1", IDM_GUIDE_DOWN, 0, 0, 0, 0, false, 0, 0, false, 0, 0, W, 0, 0, 0, 0, 0,
     kRows},
    {"up at the first row stays", IDM_GUIDE_UP, 10, 0, 0, 0, true, 0, H, false, 0, 0, W, 0, 0, 0, 0, 0, kRows},
    {"up above the shown rows scrolls", IDM_GUIDE_UP, 10, 5, 5, 0, true, 0, H, false, 0, 0, W, 0, 4, 4, 0, 0, kRows},
    {"page up stops at 0", IDM_GUIDE_PAGE_UP, 10, 7, 3, 0, true, 0, H, false, 0, 0, W, 0, 2, 0, 0, 0, kRows},
    {"page down", IDM_GUIDE_PAGE_DOWN, 20, 0, 0, 0, true, 0, H, false, 0, 0, W, 0, 5, 5, 0, 0, kRows},
    {"page down near the end", IDM_GUIDE_PAGE_DOWN, 7, 0, 0, 0, true, 0, H, false, 0, 0, W, 0, 5, 2, 0, 0, kRows},
    {"page down with fewer rows than shown", IDM_GUIDE_PAGE_DOWN, 3, 0, 0, 0, true, 0, H, false, 0, 0, W, 0, 2, 0, 0, 0,
     kRows},
    {"page down without rows", IDM_GUIDE_PAGE_DOWN, 0, 0, 0, 0, false, 0, 0, false, 0, 0, W, 0, 0, 0, 0, 0, kRows},
    {"a row key brings the time into the window", IDM_GUIDE_DOWN, 10, 0, 0, -600, true, 0, H, false, 0, -D, W, 0, 1, 0,
     0, 0, kRows},
    {"... from either side", IDM_GUIDE_UP, 10, 1, 0, 9000, true, 0, H, false, 0, -D, W, 0, 0, 0, 7199, 0, kRows},
    // Time.
    {"right selects the next programme", IDM_GUIDE_RIGHT, 1, 0, 0, 60, true, 0, H, true, -H, 0, W, 0, 0, 0, H, 0,
     kTimes},
    {"right at the window's end moves it", IDM_GUIDE_RIGHT, 1, 0, 0, 6000, true, 3 * H, 4 * H, false, 0, 0, W, 0, 0, 0,
     4 * H, H, kTimes},
    {"right in a programme that runs on moves only the window", IDM_GUIDE_RIGHT, 1, 0, 0, 6000, true, 3 * H, 5 * H,
     false, 0, 0, W, 0, 0, 0, 6000, H, kTimes},
    {"right at the range's end stays", IDM_GUIDE_RIGHT, 1, 0, 0, 6000, true, 3 * H, 4 * H, false, 0, -D, 4 * H, 0, 0, 0,
     6000, 0, kTimes},
    {"right without a selection", IDM_GUIDE_RIGHT, 0, 0, 0, 60, false, 0, H, false, 0, 0, W, 0, 0, 0, 60, 0, kTimes},
    {"left selects the programme before", IDM_GUIDE_LEFT, 1, 0, 0, H + 60, true, H, 2 * H, true, 0, -D, W, 0, 0, 0, 0,
     0, kTimes},
    {"left from a programme begun earlier moves the window", IDM_GUIDE_LEFT, 1, 0, 0, 60, true, -H, H, true, -2 * H, -D,
     W, 0, 0, 0, 60, -H, kTimes},
    {"left at the range's start stays", IDM_GUIDE_LEFT, 1, 0, 0, 60, true, 0, H, false, 0, 0, W, 0, 0, 0, 60, 0,
     kTimes},
    {"] moves a day", IDM_GUIDE_DAY_FORWARD, 1, 0, 0, 60, true, 0, H, false, 0, 0, W, 0, 0, 0, D + 60, D, kTimes},
    {"] near the end moves up to the range's end", IDM_GUIDE_DAY_FORWARD, 1, 0, 0, 60, true, 0, H, false, 0, 0,
     4 * H + 3600, 0, 0, 0, 4 * H + 3599, 3600, kTimes},
    {"] with the range ending inside the window does not wrap", IDM_GUIDE_DAY_FORWARD, 1, 0, 0, 60, true, 0, H, false,
     0, 0, 3600, 0, 0, 0, 3599, 0, kTimes},
    {"[ moves a day back", IDM_GUIDE_DAY_BACK, 1, 0, 0, D + 60, true, D, D + H, false, 0, -D, W, D, 0, 0, 60, 0,
     kTimes},
    {"[ near the start moves down to the range's start", IDM_GUIDE_DAY_BACK, 1, 0, 0, 60, true, 0, H, false, 0, -3600,
     W, 0, 0, 0, -3600, -3600, kTimes},
};

TEST(GuideNavigation, IsAFunctionOfTheState) {
  const uint32_t T = kHalfHour;
  GuideEvent event{};
  for (const Nav& n : kNavigation) {
    GuideViewState v;
    v.visibleStart = uint32_t(T + n.visibleStart);
    v.visibleEnd = v.visibleStart + 7200;
    v.rangeStart = uint32_t(T + n.rangeStart);
    v.rangeEnd = uint32_t(T + n.rangeEnd);
    v.selectedTime = uint32_t(T + n.selectedTime);
    v.selectedRow = n.selectedRow;
    v.firstVisibleRow = n.firstRow;
    if (n.selected) {
      v.selectedEvent = &event;
      v.selectedEventStart = uint32_t(T + n.eventStart);
      v.selectedEventEnd = uint32_t(T + n.eventEnd);
      v.hasPreviousProgramme = n.hasPrevious;
      v.previousProgrammeStart = uint32_t(T + n.previousStart);
    }
    EXPECT_EQ(NavigateGuide(v, n.command, n.rows), n.wantRedraw) << n.name;
    EXPECT_EQ(v.selectedRow, n.wantRow) << n.name;
    EXPECT_EQ(v.firstVisibleRow, n.wantFirst) << n.name;
    EXPECT_EQ(int64_t(v.selectedTime) - T, n.wantTime) << n.name;
    EXPECT_EQ(int64_t(v.visibleStart) - T, n.wantVisibleStart) << n.name;
    EXPECT_EQ(v.visibleEnd, v.visibleStart + 7200) << n.name;
  }
  GuideViewState v;
  EXPECT_EQ(NavigateGuide(v, IDM_GUIDE_TUNE, 5), GuideRedraw::None);
}

// --- building the rows

TEST_F(GuideModel, NoEnabledChannelWithEventsGivesNoRows) {
  AddChannel(7, 1, u"Empty");
  ChannelNode* off = AddChannel(8, 1, u"Off", 0, false);
  AddEvent(off, kHalfHour, 3600, u"Hidden");
  Build();
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(view.rangeEnd, view.rangeStart);
}

TEST_F(GuideModel, RowsAreTheEnabledChannelsWithEventsInKeyOrderWithTheirGapsFilled) {
  ChannelNode* b = AddChannel(9, 1, u"Second");
  ChannelNode* a = AddChannel(4, 1, u"First");
  AddChannel(5, 1, u"NoEvents");
  const int64_t T = kHalfHour;
  AddEvent(a, T - 1800, 3600, u"Started");  // overlaps the range's start
  AddEvent(a, T + 1800, 1800, u"Next");
  AddEvent(a, T + 3601, 600, u"AfterASecond");  // a one-second gap before it
  AddEvent(a, T - 7200, 600, u"LongGone");      // outside the range
  AddEvent(b, T + 7 * 86400, 3600, u"NextWeek");
  Build();
  // The last programme ends a week on: the range stops at a week.
  EXPECT_EQ(view.rangeEnd, uint32_t(T + 604800));
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(Narrow(grid.rows[0].channel.name), "First");
  EXPECT_EQ(Narrow(grid.rows[1].channel.name), "Second");

  struct Cell {
    std::string title;
    int64_t start, duration;
  };
  auto cells = [](const GuideRow& row) {
    std::vector<Cell> out;
    for (const GuideEvent& e : row.events) out.push_back({Title(e), e.start - kHalfHour, e.duration});
    return out;
  };
  std::vector<Cell> first = cells(grid.rows[0]);
  std::vector<Cell> wantFirst = {{"Started", -1800, 3600},
                                 {"Next", 1800, 1800},
                                 {"no data", 3600, 1},
                                 {"AfterASecond", 3601, 600},
                                 {"no data", 4201, 604800 - 4201}};
  ASSERT_EQ(first.size(), wantFirst.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].title, wantFirst[i].title) << i;
    EXPECT_EQ(first[i].start, wantFirst[i].start) << i;
    EXPECT_EQ(first[i].duration, wantFirst[i].duration) << i;
  }
  // The programme a week on lies outside the range: one filler over the whole range.
  std::vector<Cell> second = cells(grid.rows[1]);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].title, "no data");
  EXPECT_EQ(second[0].start, 0);
  EXPECT_EQ(second[0].duration, 604800);
  EXPECT_EQ(grid.rows[1].events[0].sourceId, 0);
  EXPECT_EQ(grid.rows[1].events[0].slot, kNoCellSlot);
}

TEST_F(GuideModel, WhenNothingEndsAfterTheRangeStartsEveryRowIsOneEmptyFiller) {
  ChannelNode* a = AddChannel(4, 1, u"Past");
  ChannelNode* b = AddChannel(5, 1, u"AlsoPast");
  AddEvent(a, kHalfHour - 7200, 3600, u"Gone");
  AddEvent(b, kHalfHour - 3600, 3600, u"JustGone");  // ends at the range's start
  Build();
  EXPECT_EQ(view.rangeEnd, view.rangeStart);
  ASSERT_EQ(grid.RowCount(), 2);
  for (const GuideRow& row : grid.rows) {
    ASSERT_EQ(row.events.size(), 1u);
    EXPECT_EQ(Title(row.events[0]), "no data");
    EXPECT_EQ(row.events[0].duration, 0u);
  }
}

TEST_F(GuideModel, ReleasingTheRowsClearsASelectionThatPointsIntoThem) {
  AddEvent(AddChannel(4, 1, u"One"), kHalfHour, 3600, u"Show");
  Build();
  ProgrammeLayout layout;
  LayoutProgrammeGrid(&grid, &view, 424, 200, nullptr, &layout);
  ASSERT_NE(view.selectedEvent, nullptr);
  ReleaseGuideRows(&grid);
  EXPECT_EQ(view.selectedEvent, nullptr);
  EXPECT_EQ(view.selectedChannel, nullptr);
  EXPECT_EQ(grid.slotsInUse, 0);
}

// The sample tables go through the section dispatcher during a scan of physical channel 10: its
// TVCT makes 10.1 to 10.4 (sources 1 to 4, no events). Its EIT is addressed to source_id 0x5678
// with protocol_version 2, which the handler refuses; the same section with protocol_version 0
// gives a channel of that source two events, starting 2019/09/28 00:41:12 and 12:42:54 UTC (an
// hour and half an hour long), as the independent decoding states. The guide opens on Friday
// evening in New York.
TEST_F(GuideModel, GridOverTheAtscSamples) {
  std::vector<std::vector<uint8_t>> sections = SplitSections(ReadFixture("atsc-tables.bin"));
  ASSERT_EQ(sections.size(), 14u);
  const uint8_t physical = 10;
  FakeTableTarget target;
  target.scanChannel = physical;
  AddTestChannel(ChannelKey::Make(2, 1, physical), u"Guide", 0x5678)->record.tune.modulation = 1;  // the stamps'
  for (std::vector<uint8_t> s : sections) {
    if (s[0] == 0xCB) s[8] = 0;  // protocol_version
    target.OnSection(s, s[0] == 0xCB ? 0x1D00 : 0x1FFB, physical);  // EIT-0 where the sample's MGT places it
  }
  std::vector<std::string> oracle = OracleTexts(ReadFixtureText("atsc-tables.txt"));
  ASSERT_NE(std::find(oracle.begin(), oracle.end(), "English title"), oracle.end());
  size_t channelCount = 0;
  for (SortedList<ChannelNode>::Walk w(ChannelList); w.TakeNext();) ++channelCount;
  EXPECT_EQ(channelCount, 5u);  // the guide's channel and the TVCT's four

  g_testNow = 1569631620;  // 2019-09-28 00:47 UTC
  view.Reset(CurrentTime());
  Build();
  const int64_t first = 1569631260, second = 1569674580;  // 00:41 and 12:43 UTC, starts rounded to the minute
  EXPECT_EQ(view.rangeStart, 1569630600u);
  EXPECT_EQ(view.rangeEnd, uint32_t(second + 1800));
  ASSERT_EQ(grid.RowCount(), 1);  // the TVCT's channels have no events
  const std::vector<GuideEvent>& row = grid.rows[0].events;
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(Title(row[0]), "no data");
  EXPECT_EQ(row[0].start, 1569630600);
  EXPECT_EQ(Title(row[1]), "(No Title)");
  EXPECT_EQ(row[1].start, first);
  EXPECT_EQ(row[1].duration, 3600u);
  EXPECT_EQ(row[1].eventId, 0x3BCD);
  EXPECT_EQ(row[1].sourceId, 0x5678);
  EXPECT_EQ(Title(row[2]), "no data");
  EXPECT_EQ(row[2].start, first + 3600);
  EXPECT_EQ(row[2].End(), second);
  EXPECT_EQ(Title(row[3]), "English title");
  EXPECT_EQ(row[3].start, second);
  EXPECT_EQ(row[3].duration, 1800u);
  EXPECT_EQ(row[3].eventId, 0x1698);

  // The first programme, 20:41 to 21:41 in New York, starts inside the window.
  view.selectedTime = uint32_t(first);
  ProgrammeLayout layout;
  LayoutProgrammeGrid(&grid, &view, 424, 200, nullptr, &layout);
  ASSERT_TRUE(layout.selected);
  EXPECT_EQ(Narrow(layout.description), "(No Title)\nFri 09/27 8:41 PM - 9:41 PM \nNo description");
  GuideCellText header[kHeaderCells];
  LayoutTimeHeader(&grid, view, 424, 30, header);
  EXPECT_EQ(Narrow(header[0].text), "8:30 PM");
  EXPECT_EQ(Narrow(GuideDateText(view)), "Fri 09/27");
  std::vector<GuideCellText> channels = LayoutChannelColumn(grid, view, 100, 200);
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(Narrow(channels[0].text), "2.1 Guide");
}

// --- layouts

TEST_F(GuideModel, HeaderAndDateInLocalTime) {
  // Opening at 20:47 in New York shows 20:30 to 22:30.
  GuideCellText header[kHeaderCells];
  LayoutTimeHeader(&grid, view, 424, 30, header);
  const char* want[] = {"8:30 PM", "9:00 PM", "9:30 PM", "10:00 PM"};
  for (int k = 0; k < kHeaderCells; ++k) {
    EXPECT_EQ(Narrow(header[k].text), want[k]);
    EXPECT_EQ(header[k].x, k * 106);
    EXPECT_EQ(header[k].width, 106);
    EXPECT_EQ(header[k].height, 30);
  }
  EXPECT_EQ(Narrow(GuideDateText(view)), "Fri 09/27");
  // Midnight and noon read 12.
  view.Reset(1569643200 - 1800);  // 23:30 in New York
  LayoutTimeHeader(&grid, view, 424, 30, header);
  EXPECT_EQ(Narrow(header[0].text), "11:30 PM");
  EXPECT_EQ(Narrow(header[1].text), "12:00 AM");
  view.Reset(1569686400 - 1800);  // 11:30 the next morning
  LayoutTimeHeader(&grid, view, 424, 30, header);
  EXPECT_EQ(Narrow(header[1].text), "12:00 PM");
  EXPECT_EQ(Narrow(GuideDateText(view)), "Sat 09/28");
}

TEST_F(GuideModel, ProgrammeCellsPlacesSelectionAndTimerMarks) {
  const int64_t T = kHalfHour;
  ChannelNode* news = AddChannel(4, 1, u"News", 0x21);
  AddEvent(news, T - 1800, 3600, u"Early", 7, "TV-PG");  // began before the window
  AddEvent(news, T + 1800, 1800, u"Evening News", 8, "TV-G");
  AddTestText(news, 0x21u << 16 | 8u << 2 | 2, u"The day's news.");
  for (int i = 0; i < 6; ++i) AddEvent(AddChannel(20 + i, 1, u"More"), T, 7200, u"Film");

  // A once timer over the evening news on its channel.
  auto timers = std::make_unique<TimerTable>();
  InitTimerTable(timers.get());
  TimerRecord& timer = timers->records[timers->count++];
  timer.Channel = news->record.tune;
  ASSERT_TRUE(LocalSeconds(T + 1800, &timer.LocalStart));
  timer.Duration = 1800;
  timer.Mode = kTimerOnce;

  Build();
  ASSERT_EQ(grid.RowCount(), 7);
  view.selectedTime = uint32_t(T + 1900);
  ProgrammeLayout layout;
  LayoutProgrammeGrid(&grid, &view, 424, 200, timers.get(), &layout);
  EXPECT_EQ(grid.pixelsPerHour, 212);
  // Rows 0 to 4 are shown: row 0's three copies reach into the window (the filler after the
  // news too), rows 1 to 4 one film each; rows 5 and 6 are not shown.
  ASSERT_EQ(layout.changes.size(), 7u);
  const ProgrammeCellChange& early = layout.changes[0];
  EXPECT_EQ(early.kind, ProgrammeCellChange::kCreate);
  EXPECT_EQ(early.slot, 0);
  EXPECT_EQ(early.x, -106);  // the part before the window lies outside the grid
  EXPECT_EQ(early.width, 212);
  EXPECT_EQ(early.y, 0);
  EXPECT_EQ(early.height, 40);
  EXPECT_FALSE(early.highlight);
  EXPECT_FALSE(early.recording);
  const ProgrammeCellChange& evening = layout.changes[1];
  EXPECT_EQ(evening.x, 106);
  EXPECT_EQ(evening.width, 106);
  EXPECT_TRUE(evening.highlight);
  EXPECT_TRUE(evening.recording);
  EXPECT_EQ(layout.changes[3].y, 40);  // the first film, on row 1
  EXPECT_EQ(layout.changes[6].y, 160);
  EXPECT_EQ(grid.slotsInUse, 7);
  EXPECT_EQ(grid.cellRow[layout.changes[3].slot], 1);
  EXPECT_EQ(grid.cellChannel[evening.slot], news->record.tune.key.value);
  ASSERT_TRUE(layout.selected);
  EXPECT_EQ(Narrow(view.selectedEvent->title), "Evening News");
  EXPECT_EQ(view.selectedChannel, &grid.rows[0].channel);
  EXPECT_EQ(view.selectedEventStart, uint32_t(T + 1800));
  EXPECT_EQ(view.selectedEventEnd, uint32_t(T + 3600));
  EXPECT_TRUE(view.hasPreviousProgramme);
  EXPECT_EQ(view.previousProgrammeStart, uint32_t(T - 1800));
  EXPECT_EQ(Narrow(layout.description), "Evening News\nFri 09/27 9:00 PM - 9:30 PM TV-G\nThe day's news.");

  // Scrolling a row down: row 0's cells go, row 5's film comes, the others move.
  for (size_t i = 0; i < layout.changes.size(); ++i)
    grid.cells[layout.changes[i].slot] = reinterpret_cast<HWND__*>(i + 1);
  view.firstVisibleRow = 1;
  view.selectedRow = 1;
  LayoutProgrammeGrid(&grid, &view, 424, 200, timers.get(), &layout);
  int destroyed = 0, created = 0, moved = 0;
  for (const ProgrammeCellChange& c : layout.changes) {
    destroyed += c.kind == ProgrammeCellChange::kDestroy;
    created += c.kind == ProgrammeCellChange::kCreate;
    moved += c.kind == ProgrammeCellChange::kMove;
  }
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(moved, 4);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(layout.changes[0].window, reinterpret_cast<HWND__*>(1));
  EXPECT_EQ(layout.changes[3].y, 0);         // row 1 is on top now
  EXPECT_EQ(layout.changes.back().slot, 0);  // row 5 took the lowest free slot
  EXPECT_EQ(grid.slotsInUse, 5);
  EXPECT_EQ(Narrow(view.selectedEvent->title), "Film");
  EXPECT_FALSE(view.hasPreviousProgramme);
  // The description of a programme without an extended text, and of a channel gone.
  EXPECT_EQ(Narrow(DescribeProgramme(*view.selectedEvent, grid.rows[1].channel.tune.key.value)),
            "Film\nFri 09/27 8:30 PM - 10:30 PM \nNo description");
  const uint64_t newsKey = news->record.tune.key.value;
  FreeChannelList();
  EXPECT_EQ(Narrow(DescribeProgramme(grid.rows[0].events[1], newsKey)),
            "Evening News\nFri 09/27 9:00 PM - 9:30 PM TV-G\nNo description");
}

TEST_F(GuideModel, MoreVisibleProgrammesThanSlotsGetNoCell) {
  ChannelNode* busy = AddChannel(4, 1, u"Busy");
  for (int i = 0; i < 300; ++i) AddEvent(busy, kHalfHour + i * 20, 20, u"Short");
  Build();
  ProgrammeLayout layout;
  LayoutProgrammeGrid(&grid, &view, 424, 200, nullptr, &layout);
  EXPECT_EQ(layout.changes.size(), 256u);
  EXPECT_EQ(grid.slotsInUse, 256);
  EXPECT_EQ(grid.rows[0].events[255].slot, 255);
  EXPECT_EQ(grid.rows[0].events[256].slot, kNoCellSlot);
}

TEST_F(GuideModel, ChannelColumnShowsTheFiveRowsFromTheFirstShown) {
  for (int i = 0; i < 7; ++i) AddEvent(AddChannel(30 + i, uint16_t(i + 1), u"Chan"), kHalfHour, 600, u"X");
  // A one-part number keeps its 14 bits in the major field and shows minor 0.
  AddEvent(AddTestChannel(ChannelKey::FromVct(0x3F1, 5, 40), u"OnePart", 0), kHalfHour, 600, u"Y");
  Build();
  view.firstVisibleRow = 4;
  std::vector<GuideCellText> cells = LayoutChannelColumn(grid, view, 100, 203);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(Narrow(cells[0].text), "34.5 Chan");
  EXPECT_EQ(cells[1].y, 40);
  EXPECT_EQ(cells[1].height, 40);
  EXPECT_EQ(cells[1].width, 100);
  EXPECT_EQ(Narrow(cells[3].text), "1029.0 OnePart");
}

}  // namespace
