// Direct channel entry on the main window: digits, dots, Enter and the six-second time-out
// driven by the one-second timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/modulation.h"
#include "resources/osd_ids.h"
#include "resources/shell_ids.h"
#include "shell/shell_state.h"
#include "shell/view_mode.h"
#include "tests/doubles/wait_until.h"
#include "tests/shell/shell_fixture.h"
#include "ui/channel_banner.h"

namespace {

class DigitTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartLive(1);
    CurrentGraph()->currentChannel.key = ChannelKey::Make(2, 1, 20);
  }
  // Digits and dots as their commands, '\n' as Enter, 't' as one second.
  void Type(const char* input) {
    for (const char* p = input; *p; ++p) {
      switch (*p) {
        case '\n':
          Command(IDM_ENTER);
          break;
        case 't':
          Tick();
          break;
        case '.':
          Command(IDM_DIGIT_DOT);
          break;
        case '0':
          Command(IDM_DIGIT_0);
          break;
        case '1':
          Command(IDM_DIGIT_1);
          break;
        case '2':
          Command(IDM_DIGIT_2);
          break;
        default:
          Command(IDM_DIGIT_3 + UINT(*p - '3'));
          break;
      }
    }
    Pump();
  }
  std::string Typed() { return std::string(g_Shell.typedDigits, size_t(std::max(0, g_Shell.typedDigitCount))); }
};

TEST_F(DigitTest, EntriesAndTimeOuts) {
  struct Case {
    const char* input;
    ChannelKey tuned;  // the current channel afterwards
    uint8_t view;
    const char* typed;
  };
  const ChannelKey unchanged = ChannelKey::Make(2, 1, 20);
  const Case cases[] = {
      {"7.1\n", ChannelKey::Make(7, 1, 30), kViewLive, ""},
      {"7\n", ChannelKey::Make(7, 1, 30), kViewLive, ""},
      {"15.7.1\n", ChannelKey::Make(7, 1, 15), kViewLive, ""},  // built, not looked up
      {"99\n", unchanged, kViewLive, ""},
      {"1.2.3.4\n", unchanged, kViewLive, ""},
      {"70000\n", unchanged, kViewLive, ""},
      {"7ttttt", unchanged, kViewDigits, "7"},
      {"7tttttt", unchanged, kViewLive, ""},                  // six seconds without a key
      {"7.ttt1ttttt", unchanged, kViewDigits, "7.1"},         // every key restarts the six seconds
      {"11111111111", unchanged, kViewDigits, "1111111111"},  // the eleventh is not kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    CurrentGraph()->currentChannel.key = unchanged;
    Type(c.input);
    WaitForTunes(0);
    EXPECT_EQ(CurrentGraph()->currentChannel.key, c.tuned);
    EXPECT_EQ(g_tunerManager->viewMode, c.view);
    EXPECT_EQ(Typed(), c.typed);
    // Clear what is left of the entry.
    Type("tttttt");
    g_Shell.typedDigitCount = 0;
    SetViewMode(kViewLive);
  }
}

// A built request carries the options' map and modulation: COFDM automatic (256) in its one-byte
// form, which the provider turns back into 256; never cut to 0.
TEST_F(DigitTest, ABuiltRequestCarriesTheModulationInItsByteForm) {
  const struct {
    uint32_t modulation;
    uint8_t stored;
  } cases[] = {{kModulation8Vsb, 1}, {kModulation256Qam, 4}, {kModulationCofdmAuto, kModulationByteCofdmAuto}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modulation);
    g_tunerManager->options.ChannelMap = 3;
    g_tunerManager->options.Modulation = c.modulation;
    ClearProviderLog(0);
    Type("21.4.1\n");
    WaitForTunes(0);
    EXPECT_EQ(CurrentGraph()->currentChannel.channelMap, 3);
    EXPECT_EQ(CurrentGraph()->currentChannel.modulation, c.stored);
    const std::vector<std::string> log = ProviderLog(0);
    EXPECT_NE(std::find(log.begin(), log.end(), "Select 21 3 " + std::to_string(c.modulation)), log.end());
  }
}

TEST_F(DigitTest, TheEleventhCharacterStillKeepsTheBanner) {
  Type("1111111111ttt");
  EXPECT_EQ(g_Shell.bannerCountdown, 3);
  Type("1");
  EXPECT_EQ(g_Shell.bannerCountdown, 6);
  EXPECT_EQ(Typed(), "1111111111");
}

TEST_F(DigitTest, EntryTunesTheProviderAndNotWhileRecording) {
  ClearProviderLog(0);
  Type("11.1\n");
  EXPECT_TRUE(WaitUntil([&] {
    auto log = ProviderLog(0);
    return std::find(log.begin(), log.end(), "Select 40 0 0") != log.end();
  }));
  CurrentGraph()->tunerState = 48;
  Type("7\n");
  EXPECT_EQ(g_tunerManager->viewMode, kViewDigits);  // Enter is not taken while recording
  EXPECT_EQ(CurrentGraph()->currentChannel.key, ChannelKey::Make(11, 1, 40));
  CurrentGraph()->tunerState = 16;
  // Digits in the guide view are not typed.
  Type("tttttt");
  SetViewMode(kViewGuide);
  Type("5");
  EXPECT_EQ(Typed(), "");
}

}  // namespace

namespace {

std::wstring BannerNumber() {
  wchar_t text[32] = L"";
  GetDlgItemTextW(g_BannerWindow, IDC_BANNER_NUMBER, text, 32);
  return text;
}

TEST_F(DigitTest, TheBannerShowsWhatIsTyped) {
  Type("7.");
  ASSERT_NE(g_BannerWindow, nullptr);
  EXPECT_EQ(BannerNumber(), L"7.");
  Type("1");
  EXPECT_EQ(BannerNumber(), L"7.1");
  // Six seconds without a key close the banner and end the entry without tuning.
  Type("tttttt");
  EXPECT_EQ(g_BannerWindow, nullptr);
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(g_tunerManager->viewMode, kViewLive);
  EXPECT_EQ(CurrentGraph()->currentChannel.key, ChannelKey::Make(2, 1, 20));
}

}  // namespace
