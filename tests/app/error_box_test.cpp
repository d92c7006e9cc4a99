/*
 * Checks that error boxes are formatted, cut to length and routed through a replaceable sink. The
 * fixture puts a recording sink in place before each test, so no box is shown, and the tests read
 * the last box from one shared record that SetUp clears. The ANSI and wide paths go through
 * separate callbacks. The last test lays a second sink over the first and then puts the first one
 * back.
 */
#include "app/error_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Recorded {
  HWND owner = nullptr;
  std::string text, caption;
  std::wstring wtext, wcaption;
  UINT style = 0;
  int calls = 0;
};
Recorded g_recorded;

int RecordA(HWND owner, const char* text, const char* caption, UINT style) {
  g_recorded.owner = owner;
  g_recorded.text = text;
  g_recorded.caption = caption;
  g_recorded.style = style;
  ++g_recorded.calls;
  return IDOK;
}

// Answers IDCANCEL where the ANSI callback answers IDOK, so a test can tell whose result the
// caller got.
int RecordW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  g_recorded.owner = owner;
  g_recorded.wtext = text;
  g_recorded.wcaption = caption;
  g_recorded.style = style;
  ++g_recorded.calls;
  return IDCANCEL;
}

const ErrorBoxSink kRecorder = {RecordA, RecordW};

class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorded = Recorded();
    SetErrorBoxSink(&kRecorder);
  }
  void TearDown() override {
    // Sink and owner outlast a single test, so both go back to null here.
    SetErrorBoxSink(nullptr);
    SetErrorBoxOwner(nullptr);
  }
};

TEST_F(ErrorBoxTest, FormatsIntoATaskModalWarningTitledError) {
  SetErrorBoxOwner(reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(ShowErrorBox("Could not create %s. Error: %s", "CC parser", "E_FAIL"), IDOK);
  EXPECT_EQ(g_recorded.text, "Could not create CC parser. Error: E_FAIL");
  EXPECT_EQ(g_recorded.caption, "Error!");
  EXPECT_EQ(g_recorded.style, UINT(MB_TASKMODAL | MB_ICONWARNING));
  EXPECT_EQ(g_recorded.owner, reinterpret_cast<HWND>(0x1234));

  EXPECT_EQ(ShowErrorBoxW(L"Could not open %ls (%hs)", L"C:\\Recordings\\a.dvr-ms", "E_ACCESSDENIED"), IDCANCEL);
  EXPECT_EQ(g_recorded.wtext, L"Could not open C:\\Recordings\\a.dvr-ms (E_ACCESSDENIED)");
  EXPECT_EQ(g_recorded.wcaption, L"Error!");
}

TEST_F(ErrorBoxTest, LongTextsAreCutAtTheBoxLimits) {
  std::string longText(3000, 'a');
  // Index 2045 is the last of the 3000 characters to be kept: a 'b' at the end of 2046 shows that
  // only the tail is dropped. The wide limit is 1022, with its mark at 1021.
  longText[2045] = 'b';
  ShowErrorBox("%s", longText.c_str());
  ASSERT_EQ(g_recorded.text.size(), 2046u);
  EXPECT_EQ(g_recorded.text.back(), 'b');

  std::wstring longWide(3000, L'w');
  longWide[1021] = L'z';
  ShowErrorBoxW(L"%ls", longWide.c_str());
  ASSERT_EQ(g_recorded.wtext.size(), 1022u);
  EXPECT_EQ(g_recorded.wtext.back(), L'z');
}

int g_innerCalls = 0;
int CountA(HWND, const char*, const char*, UINT) {
  ++g_innerCalls;
  return IDRETRY;
}
int CountW(HWND, const wchar_t*, const wchar_t*, UINT) {
  ++g_innerCalls;
  return IDRETRY;
}

// A test that puts its own sink over another gets every box until it puts the previous one back.
TEST_F(ErrorBoxTest, ASinkInstalledOverAnotherIsUndoneByPuttingThePreviousBack) {
  const ErrorBoxSink inner = {CountA, CountW};
  g_innerCalls = 0;
  // inner is a local, so it has to be taken out again before the test returns; the returned
  // previous sink makes that possible.
  const ErrorBoxSink* previous = SetErrorBoxSink(&inner);
  EXPECT_EQ(ShowErrorBox("first"), IDRETRY);
  EXPECT_EQ(ShowErrorBoxW(L"second"), IDRETRY);
  EXPECT_EQ(g_innerCalls, 2);
  EXPECT_EQ(g_recorded.calls, 0);
  EXPECT_EQ(SetErrorBoxSink(previous), &inner);
  EXPECT_EQ(ShowErrorBox("third"), IDOK);
  EXPECT_EQ(g_recorded.text, "third");
  EXPECT_EQ(g_innerCalls, 2);
}

}  // namespace
