// The remote's key numbers, application commands, raw HID reports and the mouse wheel.
#include <gtest/gtest.h>

#include <vector>

#include "resources/shell_ids.h"
#include "shell/remote_input.h"

namespace {

TEST(RemoteInput, KeyNumbers) {
  using enum RemoteActionKind;
  struct Case {
    intptr_t key;
    RemoteAction action;
  };
  // For the digits the expected value is the character itself, which is also its virtual-key code;
  // 0 and 9 check both ends of that range. Several keys may share one action, as 28, 41 and 49 do
  // with command 1037.
  const Case cases[] = {
      {0, {PostKeyDown, '0'}},         {9, {PostKeyDown, '9'}},    {23, {PostCommand, 118}},
      {24, {PostCommand, 119}},        {25, {PostCommand, 117}},   {26, {PostCommand, 116}},
      {27, {PostAppCommand, 0x81000}}, {28, {PostCommand, 1037}},  {41, {PostCommand, 1037}},
      {49, {PostCommand, 1037}},       {30, {PostCommand, 114}},   {31, {PostCommand, 115}},
      {32, {PostCommand, 113}},        {33, {PostCommand, 112}},   {34, {PostKeyDown, 0x0D}},
      {35, {PanelCommand, 1098}},      {36, {PanelCommand, 1099}}, {37, {PanelCommand, 1091}},
      {38, {PostCommand, 40108}},      {39, {PanelCommand, 1092}}, {40, {PostCommand, 1094}},
      {48, {ToggleFullScreen, 0}},     {51, {PostCommand, 1048}},  {52, {PostClose, 0}},
      {59, {PostCommand, 120}},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteKeyAction(c.key), c.action) << c.key;
  // Numbers below, between and above the mapped ones give the value-initialized action; the key is
  // signed, so -1 must not pass as a digit.
  for (intptr_t key : {-1, 10, 22, 29, 42, 47, 50, 53, 58, 60, 1000})
    EXPECT_EQ(RemoteKeyAction(key), RemoteAction{}) << key;
}

TEST(RemoteInput, ApplicationCommands) {
  using enum AppCommandKind;
  // Builds an lParam with the command in the high word and the device bits above it: command(8,
  // 0x8000) is 0x80080000. The shift is done in 32 bits before the value is widened.
  const auto command = [](uint32_t c, uint32_t device = 0) { return intptr_t((device | c) << 16); };
  EXPECT_EQ(AppCommandActionFor(command(8)), (AppCommandAction{ToggleMute, 0}));
  EXPECT_EQ(AppCommandActionFor(command(9)), (AppCommandAction{SendCommand, 116}));
  EXPECT_EQ(AppCommandActionFor(command(10)), (AppCommandAction{SendCommand, 117}));
  EXPECT_EQ(AppCommandActionFor(command(11)), (AppCommandAction{PanelCommand, 1098}));
  EXPECT_EQ(AppCommandActionFor(command(49)), (AppCommandAction{PanelCommand, 1098}));
  EXPECT_EQ(AppCommandActionFor(command(12)), (AppCommandAction{PanelCommand, 1099}));
  EXPECT_EQ(AppCommandActionFor(command(50)), (AppCommandAction{PanelCommand, 1099}));
  EXPECT_EQ(AppCommandActionFor(command(51)), (AppCommandAction{SendCommand, 118}));
  EXPECT_EQ(AppCommandActionFor(command(52)), (AppCommandAction{SendCommand, 119}));
  EXPECT_EQ(AppCommandActionFor(command(46)), (AppCommandAction{Play, 0}));
  // The device bits (28-31) do not change the command; the low word is ignored.
  EXPECT_EQ(AppCommandActionFor(command(8, 0x8000) | 0x1234), (AppCommandAction{ToggleMute, 0}));
  // 0xFFF sets all twelve command bits and leaves the four device bits clear.
  for (uint32_t other : {0u, 1u, 14u, 47u, 53u, 0xFFFu}) EXPECT_EQ(AppCommandActionFor(command(other)), AppCommandAction{});
}

TEST(RemoteInput, HidReportsSelectByTheirSecondByte) {
  struct Case {
    std::vector<uint8_t> report;
    uint32_t command;
  };
  // The first byte may differ and a third byte may follow without changing the result. An unlisted
  // second byte, a one-byte report and an empty one all give 0.
  const Case cases[] = {
      {{0x01, 0x09}, IDM_INFO},
      {{0x01, 0x48, 0x00}, IDM_OPEN_FILE},
      {{0x03, 0x8D}, IDM_GUIDE},
      {{0x01, 0x10}, 0},
      {{0x09}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteReportCommand(c.report.data(), c.report.size()), c.command);
  // A length of 2 does not make a null report readable; the pointer has to be checked as well.
  EXPECT_EQ(RemoteReportCommand(nullptr, 2), 0u);
}

TEST(RemoteInput, WheelNotches) {
  struct Step {
    int delta, ups, downs, left;
  };
  // A notch is 120 and the remainder keeps its sign. In the fourth sequence 100 is kept, -250
  // brings it to -150, which is one notch down with -30 left, and -90 then completes a second
  // notch. In the last, 32767 is 273 notches and 7 over.
  const std::vector<std::vector<Step>> sequences = {
      {{360, 3, 0, 0}},
      {{60, 0, 0, 60}, {60, 1, 0, 0}},
      {{-240, 0, 2, 0}},
      {{100, 0, 0, 100}, {-250, 0, 1, -30}, {-90, 0, 1, 0}},
      {{32767, 273, 0, 7}, {-32768, 0, 273, -1}},
  };
  for (const auto& sequence : sequences) {
    int32_t accumulator = 0;
    for (const Step& s : sequence) {
      // No step expects -1, so an output the call leaves unwritten fails the comparison.
      int ups = -1, downs = -1;
      TakeWheelNotches(&accumulator, s.delta, &ups, &downs);
      EXPECT_EQ(ups, s.ups) << s.delta;
      EXPECT_EQ(downs, s.downs) << s.delta;
      EXPECT_EQ(accumulator, s.left) << s.delta;
    }
  }
}

}  // namespace
