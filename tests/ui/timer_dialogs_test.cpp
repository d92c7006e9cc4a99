// The timer dialogs on a real display, driven from inside their modal loops: "Set Timer" (new
// and edited timers, its refusals, daylight saving time, the channel box), the timers list and
// "Next Record Time". Local time is New York's (the test runs with TZ set).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "resources/guide_ids.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/guide_test_store.h"
#include "ui/next_timer_dialog.h"
#include "ui/timer_dialog.h"
#include "ui/timers_dialog.h"

namespace {

std::wstring Text(HWND dialog, int id) {
  wchar_t text[512] = {};
  GetDlgItemTextW(dialog, id, text, 512);
  return text;
}

std::wstring ComboText(HWND dialog, int id, int index) {
  wchar_t text[256] = {};
  SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
  return text;
}

void SetPicker(HWND dialog, int id, WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  SYSTEMTIME st = {year, month, 0, day, hour, minute, 0, 0};
  SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
}
void SetDuration(HWND dialog, WORD hours, WORD minutes) {
  SetPicker(dialog, IDC_TIMER_DURATION, 1970, 1, 1, hours, minutes);
}
SYSTEMTIME Picker(HWND dialog, int id) {
  SYSTEMTIME st = {};
  SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, 0, LPARAM(&st));
  return st;
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

class TimerDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
    // The C run-time's own local time (the default weekday of a new record) follows New York too.
    _putenv_s("TZ", "EST5EDT");
    _tzset();
  }
  void SetUp() override {
    manager_ = std::make_unique<TunerManager>();
    InitTunerManager(manager_.get());
    manager_->graphCount = 1;  // one tuner: overlapping timers conflict
    g_tunerManager = manager_.get();
    // The timer table's refusals reach the error box, as in the program.
    SetTimerMessageSink([](const char* text) { ShowErrorBox("%s", text); });
  }
  void TearDown() override {
    g_tunerManager = nullptr;
    FreeChannelList();
    SetTimerMessageSink(nullptr);
    SetClockSource(nullptr);
  }
  TimerTable& Timers() { return manager_->timers; }

  std::unique_ptr<TunerManager> manager_;
};

constexpr wchar_t kSetTimer[] = L"Set Timer";

TEST_F(TimerDialogs, InvalidDurationKeepsTheDialogOpenWithWhatWasEntered) {
  AddChannel(4, 1, u"News");
  ChannelNode* sports = AddChannel(9, 2, u"Sports");
  DialogDriver driver;
  driver.Then(kSetTimer, [&](HWND d) {
    SetPicker(d, IDC_TIMER_START, 2020, 7, 15, 20, 0);
    SetDlgItemTextW(d, IDC_TIMER_NAME, L"Match");
    Choose(d, IDC_TIMER_CHANNEL, 1);
    SetDuration(d, 0, 0);
    Click(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));  // still open
    EXPECT_EQ(Text(d, IDC_TIMER_NAME), L"Match");
    // 23:59 is the longest the picker offers.
    SetDuration(d, 23, 59);
    Click(d, IDOK);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 1);
  EXPECT_TRUE(driver.Done());
  ASSERT_EQ(driver.Errors().size(), 1u);
  EXPECT_EQ(driver.Errors()[0], "Invalid duration.");
  ASSERT_EQ(Timers().count, 1);
  const TimerRecord& t = Timers().records[0];
  EXPECT_EQ(t.Duration, 86340);
  EXPECT_EQ(t.End, t.Start + 86340);
  EXPECT_EQ(t.Channel.key, sports->record.tune.key);
  EXPECT_EQ(std::u16string(t.Name), u"Match");
  EXPECT_EQ(t.Mode, kTimerOnce);

  // Cancel after a refusal adds nothing.
  driver.Then(kSetTimer, [&](HWND d) {
    SetDuration(d, 0, 0);
    Click(d, IDOK);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 0);
  EXPECT_EQ(Timers().count, 1);
}

TEST_F(TimerDialogs, ATimerTheTableRefusesKeepsTheDialogOpen) {
  ChannelNode* news = AddChannel(4, 1, u"News");
  ASSERT_EQ(AddTimer(&Timers(), news->record.tune, 1594857600, 1594861200, u"There", kTimerOnce, 0, 1594843200, 3600),
            S_OK);
  DialogDriver driver;
  driver.Then(kSetTimer, [&](HWND d) {
    SetPicker(d, IDC_TIMER_START, 2020, 7, 15, 20, 30);  // over the timer there, with one tuner
    SetDuration(d, 1, 0);
    Click(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 0);
  ASSERT_EQ(driver.Errors().size(), 1u);
  EXPECT_EQ(driver.Errors()[0], "Timer conflicts with an existing timer.");
  EXPECT_EQ(Timers().count, 1);
}

TEST_F(TimerDialogs, WeeklyNeedsADayAndTheDaysFollowTheFrequency) {
  AddChannel(4, 1, u"News");
  DialogDriver driver;
  driver.Then(kSetTimer, [&](HWND d) {
    EXPECT_EQ(ComboText(d, IDC_TIMER_FREQUENCY, 0), L"Once");
    EXPECT_EQ(ComboText(d, IDC_TIMER_FREQUENCY, 1), L"Weekly");
    EXPECT_EQ(Text(d, IDC_TIMER_NAME), L"Timer Record");
    // A once timer: the days take no part.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_MONDAY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_MONDAY_LABEL)));
    Choose(d, IDC_TIMER_FREQUENCY, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_MONDAY)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_SATURDAY_LABEL)));
    SetTimerDays(d, 0);
    Click(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    // Back to once: boxes and labels are disabled and keep their checks.
    SetTimerDays(d, 0x20 | 0x02);
    Choose(d, IDC_TIMER_FREQUENCY, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_MONDAY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_TIMER_FRIDAY_LABEL)));
    EXPECT_TRUE(Checked(d, IDC_TIMER_MONDAY));
    EXPECT_TRUE(Checked(d, IDC_TIMER_FRIDAY));
    EXPECT_FALSE(Checked(d, IDC_TIMER_SUNDAY));
    EXPECT_EQ(GetTimerDays(d), 0x22);
    Choose(d, IDC_TIMER_FREQUENCY, 1);
    Click(d, IDOK);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 1);
  ASSERT_EQ(driver.Errors().size(), 1u);
  EXPECT_EQ(driver.Errors()[0], "Weekly timers must have at least one day checked.");
  ASSERT_EQ(Timers().count, 1);
  EXPECT_EQ(Timers().records[0].Mode, kTimerWeekly);
  EXPECT_EQ(Timers().records[0].WeekdayMask, 0x22);
}

// Summer and winter dates convert each with their own bias, whatever the date of the run.
TEST_F(TimerDialogs, StartConvertsWithTheDaylightSavingStateOfItsOwnDate) {
  AddChannel(4, 1, u"News");
  struct Case {
    WORD month;
    uint32_t utc;      // 20:00 in New York
    int64_t calendar;  // 20:00 counted as if it were UTC
  } cases[] = {{7, 1594857600, 1594843200}, {1, 1579136400, 1579118400}};
  for (const Case& c : cases) {
    DialogDriver driver;
    driver.Then(kSetTimer, [&](HWND d) {
      SetPicker(d, IDC_TIMER_START, 2020, c.month, 15, 20, 0);
      SetDuration(d, 1, 30);
      Click(d, IDOK);
    });
    EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 1);
  }
  ASSERT_EQ(Timers().count, 2);
  for (int i = 0; i < 2; ++i) {
    const TimerRecord& t = Timers().records[i];
    EXPECT_EQ(t.Start, cases[i].utc) << i;
    EXPECT_EQ(t.LocalStart, cases[i].calendar) << i;
    EXPECT_EQ(t.Duration, 5400) << i;
    EXPECT_EQ(t.End, cases[i].utc + 5400) << i;
  }

  // An edited timer shows its start in the local time of its own date, and its duration.
  for (int i = 0; i < 2; ++i) {
    DialogDriver driver;
    driver.Then(kSetTimer, [&](HWND d) {
      SYSTEMTIME start = Picker(d, IDC_TIMER_START), length = Picker(d, IDC_TIMER_DURATION);
      EXPECT_EQ(start.wMonth, cases[i].month);
      EXPECT_EQ(start.wDay, 15);
      EXPECT_EQ(start.wHour, 20);
      EXPECT_EQ(start.wMinute, 0);
      EXPECT_EQ(length.wHour, 1);
      EXPECT_EQ(length.wMinute, 30);
      Click(d, IDOK);
    });
    EXPECT_EQ(ShowSetTimerDialog(nullptr, &Timers().records[i]), 1);
    EXPECT_EQ(Timers().records[i].Start, cases[i].utc);
  }
}

// Around New York's clock changes of 2020: 02:30 on 8 March does not exist (the clocks go from
// 02:00 to 03:00) and 01:30 on 1 November comes twice. The start and the local start always name
// one moment, and opening a timer and pressing OK changes neither.
TEST_F(TimerDialogs, ATimerAtAClockChangeKeepsItsMomentThroughAnUnchangedEdit) {
  AddChannel(4, 1, u"News");
  constexpr int64_t kMarch8 = 1583625600, kNovember1 = 1604188800;  // 00:00 UTC
  // A time the clocks skip is refused with the dialog left as it was; 03:30 is taken.
  DialogDriver driver;
  driver.Then(kSetTimer, [&](HWND d) {
    SetPicker(d, IDC_TIMER_START, 2020, 3, 8, 2, 30);
    SetDuration(d, 1, 0);
    Click(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_EQ(Picker(d, IDC_TIMER_START).wHour, 2);
    SetPicker(d, IDC_TIMER_START, 2020, 3, 8, 3, 30);
    Click(d, IDOK);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 1);
  EXPECT_EQ(driver.Errors(), std::vector<std::string>{"The start time does not exist on that day: the clocks skip it."});
  ASSERT_EQ(Timers().count, 1);
  EXPECT_EQ(Timers().records[0].Start, uint32_t(kMarch8 + 7 * 3600 + 1800));
  EXPECT_EQ(Timers().records[0].LocalStart, kMarch8 + 3 * 3600 + 1800);

  // Both moments of the repeated 01:30 (daylight, then standard time), beside the one above.
  TuneRequest channel = Timers().records[0].Channel;
  manager_->graphCount = 3;  // the two share their local hour
  for (int64_t utc : {kNovember1 + 5 * 3600 + 1800, kNovember1 + 6 * 3600 + 1800})
    ASSERT_EQ(AddTimer(&Timers(), channel, uint32_t(utc), uint32_t(utc + 3600), u"Late", kTimerOnce, 0,
                       kNovember1 + 3600 + 1800, 3600),
              S_OK);
  for (int i = 0; i < 3; ++i) {
    const TimerRecord before = Timers().records[i];
    DialogDriver edit;
    edit.Then(kSetTimer, [&](HWND d) { Click(d, IDOK); });
    EXPECT_EQ(ShowSetTimerDialog(nullptr, &Timers().records[i]), 1) << i;
    EXPECT_EQ(Timers().records[i].Start, before.Start) << i;
    EXPECT_EQ(Timers().records[i].End, before.End) << i;
    EXPECT_EQ(Timers().records[i].LocalStart, before.LocalStart) << i;
    EXPECT_TRUE(edit.Errors().empty()) << i;
  }

  // A record kept with its local start in the skipped hour (01:30 standard time stored as 02:30):
  // the start is the moment, and the local start comes to name it too.
  const int64_t moment = kMarch8 + 6 * 3600 + 1800;
  ASSERT_EQ(AddTimer(&Timers(), channel, uint32_t(moment), uint32_t(moment + 3600), u"Old", kTimerOnce, 0,
                     kMarch8 + 2 * 3600 + 1800, 3600),
            S_OK);
  DialogDriver edit;
  edit.Then(kSetTimer, [&](HWND d) { Click(d, IDOK); });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, &Timers().records[3]), 1);
  EXPECT_EQ(Timers().records[3].Start, uint32_t(moment));
  EXPECT_EQ(Timers().records[3].LocalStart, kMarch8 + 3600 + 1800);
}

TEST_F(TimerDialogs, WithoutAnEnabledChannelARecordKeepsItsChannelAndANewTimerIsRefused) {
  AddChannel(4, 1, u"Off", 0, false);
  DialogDriver driver;
  // No current graph and nothing to choose: nothing to record.
  driver.Then(kSetTimer, [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_TIMER_CHANNEL, CB_GETCOUNT, 0, 0), 0);
    Click(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, nullptr), 0);
  ASSERT_EQ(driver.Errors().size(), 1u);
  EXPECT_EQ(driver.Errors()[0], "No channel to record.");
  EXPECT_EQ(Timers().count, 0);

  TimerRecord record;
  InitTimerRecord(&record);
  record.Channel.key = ChannelKey::Make(4, 1, 4);
  record.Channel.channelMap = 1;
  driver.Then(kSetTimer, [&](HWND d) { Click(d, IDOK); });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, &record), 1);
  EXPECT_EQ(record.Channel.key, ChannelKey::Make(4, 1, 4));
  EXPECT_EQ(record.Channel.channelMap, 1);
}

TEST_F(TimerDialogs, ChannelBoxOffersTheFirst256EnabledChannelsAndPreselectsTheRecords) {
  for (int i = 0; i < 300; ++i) AddChannel(10 + i, uint16_t(i % 3 + 1), u"Ch", 0, i != 1);
  TimerRecord record;
  InitTimerRecord(&record);
  record.Channel.key = ChannelKey::Make(12, 3, 12);
  DialogDriver driver;
  driver.Then(kSetTimer, [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_TIMER_CHANNEL, CB_GETCOUNT, 0, 0), 256);
    EXPECT_EQ(ComboText(d, IDC_TIMER_CHANNEL, 0), L"10.1 Ch");
    EXPECT_EQ(ComboText(d, IDC_TIMER_CHANNEL, 1), L"12.3 Ch");  // 11.2 is switched off
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_TIMER_CHANNEL, CB_GETCURSEL, 0, 0), 1);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, &record), 0);
  EXPECT_EQ(TimerChannelChoices[255].key, ChannelKey::Make(266, uint16_t(256 % 3 + 1), uint8_t(266)));

  // A timer whose channel is no longer enabled preselects the first entry.
  record.Channel.key = ChannelKey::Make(11, 2, 11);
  driver.Then(kSetTimer, [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_TIMER_CHANNEL, CB_GETCURSEL, 0, 0), 0);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowSetTimerDialog(nullptr, &record), 0);
  EXPECT_TRUE(driver.Done());
}

TEST_F(TimerDialogs, TimersListDeletesEditsInPlaceAddsAndClears) {
  ChannelNode* news = AddChannel(4, 1, u"News");
  const TuneRequest tune = news->record.tune;
  const char16_t* names[] = {u"First", u"Second", u"Third"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddTimer(&Timers(), tune, 1594857600 + i * 7200, 1594857600 + i * 7200 + 3600, names[i], kTimerOnce, 0,
                       1594843200 + i * 7200, 3600),
              S_OK);
  auto lines = [](HWND d) {
    std::vector<std::wstring> out;
    HWND list = GetDlgItem(d, IDC_TIMERS_LIST);
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
      wchar_t text[512] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      out.push_back(text);
    }
    return out;
  };
  auto line = [&](int i) {
    wchar_t text[512];
    FormatTimerLine(Timers().records[i], text, 512);
    return std::wstring(text);
  };
  DialogDriver driver;
  driver.Then(L"Timers", [&](HWND d) {
    std::vector<std::wstring> shown = lines(d);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], line(1));
    EXPECT_EQ(shown[0], L"07/15    8:00PM- 9:00PM Ch 4.1 First");
    // Without a selected line, delete and edit do nothing.
    Click(d, IDC_TIMERS_DELETE);
    EXPECT_EQ(Timers().count, 3);
    SendDlgItemMessageW(d, IDC_TIMERS_LIST, LB_SETCURSEL, 1, 0);
    PostMessageW(d, WM_COMMAND, IDC_TIMERS_EDIT, 0);
  });
  driver.Then(kSetTimer, [&](HWND d) {
    EXPECT_EQ(Text(d, IDC_TIMER_NAME), L"Second");
    SetDlgItemTextW(d, IDC_TIMER_NAME, L"Renamed");
    Click(d, IDOK);
  });
  driver.Then(L"Timers", [&](HWND d) {
    EXPECT_EQ(std::u16string(Timers().records[1].Name), u"Renamed");  // kept its place
    EXPECT_EQ(lines(d)[1], line(1));
    SendDlgItemMessageW(d, IDC_TIMERS_LIST, LB_SETCURSEL, 0, 0);
    Click(d, IDC_TIMERS_DELETE);
    EXPECT_EQ(Timers().count, 2);
    EXPECT_EQ(std::u16string(Timers().records[0].Name), u"Renamed");
    EXPECT_EQ(lines(d).size(), 2u);
    Click(d, IDC_TIMERS_DELETE_ALL);
    EXPECT_EQ(Timers().count, 0);
    EXPECT_TRUE(lines(d).empty());
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowTimersDialog(nullptr), 0);
  EXPECT_TRUE(driver.Done());
}

uint32_t SevenPmJanuary() { return 1579132800; }  // 2020-01-15 19:00 in New York

TEST_F(TimerDialogs, NextRecordTimeShowsTheWaitOrThatNoTimerIsDue) {
  SetClockSource(SevenPmJanuary);
  auto shown = [] {
    std::wstring text;
    DialogDriver driver;
    driver.Then(L"Next Record Time", [&](HWND d) {
      wchar_t line[64] = {};
      SendDlgItemMessageW(d, IDC_NEXT_RECORD_LIST, LB_GETTEXT, 0, LPARAM(line));
      text = line;
      Click(d, IDOK);
    });
    EXPECT_EQ(ShowNextTimerDialog(nullptr), 0);
    return text;
  };
  EXPECT_EQ(shown(), L"No timer is due.");
  // A daily timer at 20:00, an hour from now.
  ASSERT_EQ(AddTimer(&Timers(), TuneRequest{}, 0, 3600, u"Daily", kTimerWeekly, kTimerDaily, 1579118400, 3600), S_OK);
  EXPECT_EQ(shown(), L"01:00:00");
}

}  // namespace
