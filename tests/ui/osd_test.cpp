// The channel banner, description panel, status and volume displays on a stand-in main window
// under Xvfb: their texts from the channel list and the engine, their placement over the picture,
// and their countdowns (driven by sent timer messages).
#include <windows.h>
#include <commctrl.h>

#include <ctime>

#include "resources/osd_ids.h"
#include "tests/ui/osd_fixture.h"
#include "ui/channel_banner.h"
#include "ui/dialog_scaler.h"
#include "ui/status_osd.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"

namespace {

constexpr LONGLONG kSecond = 10'000'000;
constexpr int kVideoHeight = kVideoRect.bottom - kVideoRect.top;
constexpr double kScale = kVideoHeight / 350.0 * 96;

std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  return name;
}

// The date and clock as the C library writes them for now, and a minute later (the banner may
// have read the clock just before a minute turned).
std::vector<std::wstring> LocalDateAndClock() {
  std::vector<std::wstring> out;
  for (time_t t : {time(nullptr), time(nullptr) - 60}) {
    struct tm local;
    localtime_s(&local, &t);
    wchar_t date[32], clock[32];
    wcsftime(date, 32, L"%a %m/%d", &local);
    int hour = local.tm_hour % 12;
    swprintf(clock, 32, L"%d:%02d %ls", hour ? hour : 12, local.tm_min, local.tm_hour < 12 ? L"AM" : L"PM");
    out.push_back(std::wstring(date) + L"|" + clock);
  }
  return out;
}

int FontOfScaler(const CDialogScaler& scaler) {
  LOGFONTW lf = {};
  GetObjectW(scaler.ScaledFont(), sizeof lf, &lf);
  return lf.lfHeight;
}

using ChannelBanner = OsdFixture;

TEST_F(ChannelBanner, ShowsWhatIsOnPlacedOverThePicture) {
  ShowChannelBanner(true, true);
  HWND banner = g_BannerWindow, description = g_DescriptionWindow;
  ASSERT_TRUE(banner);
  ASSERT_TRUE(description);
  EXPECT_TRUE(IsWindowVisible(banner));
  EXPECT_TRUE(IsWindowVisible(description));
  EXPECT_EQ(Text(banner, IDC_BANNER_NUMBER), L"7.1");
  EXPECT_EQ(Text(banner, IDC_BANNER_NAME), L"QLN-HD");
  EXPECT_EQ(Text(banner, IDC_BANNER_TITLE), L"Evening News");
  std::wstring timeLine = Text(banner, IDC_BANNER_TIME_LINE);
  EXPECT_NE(timeLine.find(L" - "), std::wstring::npos) << timeLine;
  EXPECT_EQ(timeLine.substr(timeLine.size() - 6), L"  TV-G");
  EXPECT_EQ(Text(banner, IDC_BANNER_VIDEO_SIZE), L"704\u00D7480");
  EXPECT_EQ(Text(banner, IDC_BANNER_SIGNAL), L"57 %");
  std::wstring shown = Text(banner, IDC_BANNER_DATE) + L"|" + Text(banner, IDC_BANNER_CLOCK);
  auto expected = LocalDateAndClock();
  EXPECT_TRUE(shown == expected[0] || shown == expected[1]) << shown;
  EXPECT_EQ(Text(description, IDC_DESCRIPTION_TEXT), L"The day's stories.");
  for (HWND c = GetWindow(banner, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) EXPECT_EQ(ClassOf(c), L"GlassStatic");

  // Centred by its scaled width, one twentieth of the picture down; the description six.
  RECT b = Placement(banner), d = Placement(description);
  EXPECT_EQ(b.left, (kMainWidth - (b.right - b.left)) / 2);
  EXPECT_EQ(b.top, kVideoRect.top + kVideoHeight / 20 * 1);
  EXPECT_EQ(d.left, (kMainWidth - (d.right - d.left)) / 2);
  EXPECT_EQ(d.top, kVideoRect.top + kVideoHeight / 20 * 6);
  EXPECT_GT(b.right - b.left, 296 * 6 / 4);  // grown with a 450-pixel picture
  LOGFONTW title = {};
  GetObjectW(HFONT(SendDlgItemMessageW(banner, IDC_BANNER_TITLE, WM_GETFONT, 0, 0)), sizeof title, &title);
  EXPECT_EQ(title.lfHeight, -int(kScale * 12 / 72 + 0.5));
  EXPECT_STREQ(title.lfFaceName, L"tahoma");
  SaveScreenshot(Capture(main), "channel_banner");
  SaveScreenshot(ScreenCapture(banner), "channel_banner_screen");

  // A smaller picture: the displays follow the main window's WM_SIZE.
  graph->videoFormat[0].destination = {0, 0, 800, 350};
  SendMessageW(banner, WM_SIZE, 0, 0);
  SendMessageW(description, WM_SIZE, 0, 0);
  EXPECT_EQ(FontOfScaler(g_BannerScaler), -11);
  EXPECT_EQ(Placement(description).top, 350 / 20 * 6);
  // Before the picture is placed: its 16:9 fitted into the main window (no control panel).
  graph->videoFormat[0].destination = {};
  SendMessageW(banner, WM_SIZE, 0, 0);
  EXPECT_EQ(Placement(banner).top, 25 + 450 / 20);

  // Refreshing keeps the windows; closing removes both and ends digit entry.
  ShowChannelBanner(true, false);
  EXPECT_EQ(g_BannerWindow, banner);
  EXPECT_EQ(g_DescriptionWindow, description);
  ShowChannelBanner(false, false);
  EXPECT_FALSE(IsWindow(banner));
  EXPECT_FALSE(IsWindow(description));
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(g_DescriptionWindow, nullptr);
  EXPECT_EQ(Hooks().viewModes, std::vector<int>{1});
  EXPECT_EQ(Hooks().clearedDigits, 1);
  EXPECT_EQ(g_BannerScaler.Dialog(), nullptr);  // its font went with it
}

TEST_F(ChannelBanner, NumberFieldShowsTypedDigitsAndRecordingNumbers) {
  struct Case {
    const char* typed;
    int playerState;
    int recordedMajor, recordedMinor;
    const wchar_t* number;
  } cases[] = {
      {"7.1", 1, 0, 0, L"7.1"},  // typed characters until Enter
      {"12345678901234567890", 1, 0, 0, L"123456789012345"},
      {"", 1, 0, 0, L"7.1"},       // the tuned channel
      {"", 3, 4, 3, L"File 4.3"},  // a recording's own channel
      {"", 3, 4, 0, L"File 4"},
  };
  AddTextRenderer();
  for (const Case& c : cases) {
    Hooks().typed = c.typed;
    graph->playerState = uint8_t(c.playerState);
    Hooks().recordedResult = S_OK;
    Hooks().recorded = {};
    Hooks().recorded.major = c.recordedMajor;
    Hooks().recorded.minor = c.recordedMinor;
    ShowChannelBanner(true, false);
    ASSERT_TRUE(g_BannerWindow);
    EXPECT_EQ(Text(g_BannerWindow, IDC_BANNER_NUMBER), c.number) << c.typed << " " << c.playerState;
  }
  EXPECT_EQ(g_DescriptionWindow, nullptr);
}

// Behind live, the banner tells what was on air at the played position, from the text stream.
TEST_F(ChannelBanner, TimeShiftedViewingShowsTheRecordedProgramme) {
  graph->playerState = 2;
  graph->pollCount = 6;
  AddTextRenderer();
  Hooks().recordedResult = S_OK;
  NowPlayingRecord& r = Hooks().recorded;
  r = {};
  r.major = 7;
  r.minor = 1;
  wcscpy(r.channelName, L"QLN-HD");
  wcscpy(r.title, L"Afternoon Film");
  r.signalQuality = 80;
  Hooks().recordedStart = 1000 * kSecond;
  Hooks().latest = 2800 * kSecond;
  struct Case {
    LONGLONG position;
    int polls;
    HRESULT result;
    const wchar_t* title;
  } cases[] = {
      {1000 * kSecond + kSecond / 2, 6, S_OK, L"Afternoon Film"},  // 30 minutes behind live
      {1000 * kSecond + kSecond, 6, S_OK, L"Afternoon Film"},
      {1000 * kSecond + kSecond + 1, 6, S_OK, L"Evening News"},  // stale sample: the live record
      {1000 * kSecond, 6, E_FAIL, L"Evening News"},              // nothing received yet
      {1000 * kSecond, 5, S_OK, L"Evening News"},                // too soon after the tune
  };
  for (const Case& c : cases) {
    Hooks().current = c.position;
    graph->pollCount = c.polls;
    Hooks().recordedResult = c.result;
    ShowChannelBanner(true, false);
    ASSERT_TRUE(g_BannerWindow);
    EXPECT_EQ(Text(g_BannerWindow, IDC_BANNER_TITLE), c.title) << c.position << " " << c.polls;
  }
  // A damaged record read back from the stream is shown cut, not past its fields.
  Hooks().current = 1000 * kSecond;
  Hooks().recordedResult = S_OK;
  graph->pollCount = 6;
  for (wchar_t& unit : r.title) unit = L'x';
  ShowChannelBanner(true, false);
  EXPECT_EQ(Text(g_BannerWindow, IDC_BANNER_TITLE), std::wstring(127, L'x'));
}

TEST_F(ChannelBanner, NothingWithoutACurrentGraph) {
  manager->graphCount = 0;
  ShowChannelBanner(true, true);
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(g_DescriptionWindow, nullptr);
}

using StatusDisplay = OsdFixture;

TEST_F(StatusDisplay, ShowsRateAndTimeBehindLiveAndClosesAfterFiveSeconds) {
  graph->playerState = 2;
  Hooks().rate = -4.0;
  Hooks().current = 600 * kSecond;
  Hooks().latest = 2400 * kSecond;
  ShowStatusOsd();
  HWND status = g_StatusWindow;
  ASSERT_TRUE(status);
  EXPECT_TRUE(IsWindowVisible(status));
  EXPECT_EQ(Text(status, IDC_STATUS_TEXT), L"RW 4X  0:30:00");
  RECT r = Placement(status);
  EXPECT_EQ(r.top, kVideoRect.top + kVideoHeight / 20 * 15);
  EXPECT_EQ(r.left, (kMainWidth - (r.right - r.left)) / 2);
  SaveScreenshot(Capture(main), "status_display");

  // Each second refreshes; four seconds later it is still there.
  Hooks().rate = 1.0;
  for (int i = 0; i < 4; ++i) SendMessageW(status, WM_TIMER, 1, 0);
  EXPECT_TRUE(IsWindow(status));
  EXPECT_EQ(Text(status, IDC_STATUS_TEXT), L"Play  0:30:00");
  // Asked again: five more seconds.
  Hooks().filterState = 1;
  ShowStatusOsd();
  Pump();
  EXPECT_EQ(g_StatusWindow, status);
  EXPECT_EQ(Text(status, IDC_STATUS_TEXT), L"Pause  0:30:00");
  for (int i = 0; i < 4; ++i) SendMessageW(status, WM_TIMER, 1, 0);
  EXPECT_TRUE(IsWindow(status));
  SendMessageW(status, WM_TIMER, 1, 0);
  EXPECT_FALSE(IsWindow(status));
  EXPECT_EQ(g_StatusWindow, nullptr);

  // A recording: position and length; the set countdown closes it.
  graph->playerState = 3;
  Hooks().filterState = 2;
  Hooks().rate = 4.0;
  Hooks().earliest = 0;
  Hooks().current = 61 * kSecond;
  Hooks().latest = 3600 * kSecond;
  ShowStatusOsd();
  ASSERT_TRUE(g_StatusWindow);
  EXPECT_EQ(Text(g_StatusWindow, IDC_STATUS_TEXT), L"FF 4X 0:01:01 / 1:00:00");
  SendMessageW(g_StatusWindow, WM_SET_AUTOCLOSE, 0, 1);
  SendMessageW(g_StatusWindow, WM_TIMER, 1, 0);
  EXPECT_EQ(g_StatusWindow, nullptr);

  // Without positions only the state shows; CloseStatusOsd removes it.
  Hooks().positionsResult = E_FAIL;
  ShowStatusOsd();
  EXPECT_EQ(Text(g_StatusWindow, IDC_STATUS_TEXT), L"FF 4X ");
  CloseStatusOsd();
  EXPECT_EQ(g_StatusWindow, nullptr);
}

using VolumeDisplay = OsdFixture;

TEST_F(VolumeDisplay, BarAndLabelFollowTheOptionsAndCloseAfterFiveSeconds) {
  manager->options.Volume = 0;
  manager->options.Mute = 1;
  ShowVolumeOsd();
  HWND volume = g_VolumeWindow;
  ASSERT_TRUE(volume);
  HWND bar = GetDlgItem(volume, IDC_VOLUME_BAR);
  EXPECT_EQ(Text(volume, IDC_VOLUME_LABEL), L"Muting");
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 20);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(ClassOf(GetDlgItem(volume, IDC_VOLUME_LABEL)), L"GlassStatic");
  EXPECT_TRUE(GetWindowLongW(volume, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  RECT r = Placement(volume);
  EXPECT_EQ(r.top, kVideoRect.top + kVideoHeight / 20 * 17);
  EXPECT_EQ(r.left, (kMainWidth - (r.right - r.left)) / 2);

  manager->options.Volume = 13;
  manager->options.Mute = 0;
  for (int i = 0; i < 4; ++i) SendMessageW(volume, WM_TIMER, 1, 0);
  ShowVolumeOsd();  // refreshes and keeps it five more seconds
  Pump();
  EXPECT_EQ(g_VolumeWindow, volume);
  EXPECT_EQ(Text(volume, IDC_VOLUME_LABEL), L"Volume");
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 13);
  SaveScreenshot(Capture(main), "volume_display");
  for (int i = 0; i < 4; ++i) SendMessageW(volume, WM_TIMER, 1, 0);
  EXPECT_TRUE(IsWindow(volume));
  SendMessageW(volume, WM_TIMER, 1, 0);
  EXPECT_FALSE(IsWindow(volume));
  EXPECT_EQ(g_VolumeWindow, nullptr);
  EXPECT_EQ(g_VolumeScaler.Dialog(), nullptr);
}

// The bar's empty part is blue, as the display asks for (a themed bar would keep its own white).
TEST_F(VolumeDisplay, TheEmptyPartOfTheBarIsBlue) {
  manager->options.Volume = 13;
  ShowVolumeOsd();
  HWND volume = g_VolumeWindow;
  ASSERT_TRUE(volume);
  KillTimer(volume, 1);  // open while the screen is read
  HWND bar = GetDlgItem(volume, IDC_VOLUME_BAR);
  RECT b;
  GetWindowRect(bar, &b);
  MapWindowPoints(nullptr, volume, reinterpret_cast<POINT*>(&b), 2);
  EXPECT_EQ(Capture(volume).At(b.right - 8, (b.top + b.bottom) / 2), RGB(0, 0, 255));
  SaveScreenshot(ScreenCapture(volume), "volume_display_screen");
  DestroyWindow(volume);
}

// All four together, as a person would see them over the picture.
TEST_F(ChannelBanner, AllDisplaysTogether) {
  graph->playerState = 2;
  Hooks().current = 0;
  Hooks().latest = 95 * kSecond;
  ShowChannelBanner(true, true);
  ShowStatusOsd();
  ShowVolumeOsd();
  Image image = Capture(main);
  SaveScreenshot(image, "all_displays");
  // The banner's number label sits at its top-left corner.
  RECT b = Placement(g_BannerWindow);
  EXPECT_EQ(image.At(b.left, b.top), RGB(255, 255, 255));
  EXPECT_EQ(image.At(b.left + 3, b.bottom - 3), COLORREF(0xC40000));
}

}  // namespace
