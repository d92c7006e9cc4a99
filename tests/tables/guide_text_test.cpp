#include "tables/names/guide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/gps_time.h"
#include "tests/tables/channel_fixture.h"

namespace {

std::string ReadAll(const wchar_t* path) {
  std::string bytes;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

class GuideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv_s("TZ", "UTC0");
    _tzset();
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path_ = std::wstring(dir) + L"quillon-guide-test.txt";
  }
  void TearDown() override {
    FreeChannelList();
    DeleteFileW(path_.c_str());
    _putenv_s("TZ", "");
    _tzset();
  }
  std::wstring path_;
};

TEST_F(GuideTextTest, EmptyListGivesTheByteOrderMarkOnly) {
  ASSERT_TRUE(WriteGuideTextTo(path_.c_str()));
  EXPECT_EQ(ReadAll(path_.c_str()), std::string("\xFF\xFE", 2));
}

TEST_F(GuideTextTest, ChannelsAndEventsByteExact) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, 30), u"KQLN", 3);
  uint32_t start = 1577880000u - kGpsUnixOffset;  // 2020-01-01 12:00:00 UTC
  AddTestEvent(ch, start, 1800, u"Evening News", 42);
  AddTestEvent(ch, start + 1800, 60, u"A title that is rather longer than forty-eight characters", 7);
  AddTestChannel(ChannelKey::Make(0x2A, 0, 3), u"Solo", 0xBEEF);
  ASSERT_TRUE(WriteGuideTextTo(path_.c_str()));
  std::string expected =
      std::string("\xFF\xFE", 2) + Utf16(
                                       " 7.1  KQLN     source_id:0x00000003\r\n"
                                       "  2020-01-01 12:00:00-2020-01-01 12:30:00 Evening News                         "
                                       "            id:   42 ver:0x00\r\n"
                                       "  2020-01-01 12:30:00-2020-01-01 12:31:00 A title that is rather longer than "
                                       "forty-eight characters id:    7 ver:0x00\r\n"
                                       "42.0  Solo     source_id:0x0000BEEF\r\n");
  EXPECT_EQ(ReadAll(path_.c_str()), expected);
}

TEST_F(GuideTextTest, UnwritablePathFails) { EXPECT_FALSE(WriteGuideTextTo(L"Z:\\no\\such\\folder\\Guide.txt")); }

}  // namespace
