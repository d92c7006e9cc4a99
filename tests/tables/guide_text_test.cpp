/*
 * Writes the channel list and the section store as text files and compares the files with expected
 * bytes. The fixture fixes the time zone and gives each test a path in the temp folder; the tests
 * fill the global channel list, call the writer and read the file back in binary. Later tests turn
 * to failure: a path that can't be opened, an empty data folder, and a disk that fills halfway,
 * which is simulated by swapping the write function that the file code calls through
 * g_DataFileWriteFile.
 */
#include "tables/names/guide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/data_file_path.h"
#include "common/gps_time.h"
#include "common/replace_file_whole.h"
#include "tables/names/psip_dump.h"
#include "tests/tables/channel_fixture.h"
#include "tests/tables/section_encoders.h"

namespace {

std::string ReadAll(const wchar_t* path) {
  // A file that can't be opened gives the same empty string as an empty file, so callers compare
  // against non-empty text.
  std::string bytes;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// Widens ASCII to UTF-16LE by putting a zero byte after each character: "7." becomes 37 00 2E 00.
// Characters above 0x7F would come out wrong.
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
    // The expected lines hold clock times, so the zone has to be UTC on every machine. _tzset
    // makes the C runtime take up the new value.
    _putenv_s("TZ", "UTC0");
    _tzset();
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path_ = std::wstring(dir) + L"quillon-guide-test.txt";
  }
  void TearDown() override {
    FreeChannelList();
    DeleteFileW(path_.c_str());
    // An empty value removes TZ from the environment, so later tests get the machine's own zone
    // again.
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
  // Event times are kept in GPS seconds, so the Unix time is shifted by the offset between the two
  // epochs.
  uint32_t start = 1577880000u - kGpsUnixOffset;  // 2020-01-01 12:00:00 UTC
  AddTestEvent(ch, start, 1800, u"Evening News", 42);
  // This title has 57 characters. It is expected whole, while the short title above it is padded
  // with blanks up to the id column.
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

TEST_F(GuideTextTest, UnwritablePathFails) {
  EXPECT_FALSE(WriteGuideTextTo(L"Z:\\no\\such\\folder\\Guide.txt"));
  // Without a data folder neither dump lands in the current folder.
  g_DataFolder[0] = L'\0';
  EXPECT_FALSE(WriteGuideText());
  EXPECT_FALSE(WritePsipDump(SectionStore));
  // Both names are relative, so these checks look in the current folder, where an empty folder
  // prefix would have put the files.
  EXPECT_EQ(GetFileAttributesW(L"Guide.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"PSIP.txt"), INVALID_FILE_ATTRIBUTES);
}

// A disk that fills after `g_room` more bytes: what fits reaches the file, then ERROR_DISK_FULL.
size_t g_room = 0;
// Has the signature of WriteFile so that it can stand in for it. With 100 bytes of room, a write
// of 300 passes on 100, leaves no room and fails; a write of 60 passes whole and leaves 40.
BOOL WINAPI FillingDisk(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  const DWORD part = DWORD(size < g_room ? size : g_room);
  g_room -= part;
  if (part) WriteFile(file, data, part, written, overlapped);
  if (part == size) return TRUE;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Both dumps on a disk that fills while they are written: false, and the older file stays whole
// with nothing left beside it; with room again the new text replaces it.
TEST_F(GuideTextTest, AFullDiskLeavesTheOlderDumpWhole) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, 30), u"KQLN", 3);
  // Twenty events here and forty programs below make both texts longer than 100 bytes, so the
  // larger room runs out in the middle of the text.
  for (int i = 0; i < 20; ++i) AddTestEvent(ch, 1000000u + 60u * uint32_t(i), 60, u"An event of the guide", uint16_t(i));
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1);
  for (uint16_t p = 1; p <= 40; ++p) *pat.programs.Add() = {p, uint16_t(0x30 + p)};
  const std::vector<uint8_t> section = EncodePat(pat);
  ASSERT_TRUE(StoreSection(section.data(), section.size(), 1, 0, 30, 0));
  const struct {
    const char* what;
    bool (*write)(const wchar_t* path);
  } dumps[] = {{"Guide.txt", WriteGuideTextTo},
               {"PSIP.txt", [](const wchar_t* path) { return WritePsipDumpTo(SectionStore, path); }}};
  const std::string older = "an older dump\r\n";
  for (const auto& dump : dumps) {
    SCOPED_TRACE(dump.what);
    FILE* f = _wfopen(path_.c_str(), L"wb");
    fputs(older.c_str(), f);
    fclose(f);
    // No room fails on the first byte; 100 bytes of room fails after part of the text has been
    // written.
    for (size_t room : {size_t(0), size_t(100)}) {
      g_room = room;
      g_DataFileWriteFile = FillingDisk;
      EXPECT_FALSE(dump.write(path_.c_str())) << room;
      // The real function must be back before the last write of this round, which has to succeed.
      g_DataFileWriteFile = WriteFile;
      EXPECT_EQ(ReadAll(path_.c_str()), older) << room;
      // A file with the target's name plus ".new" must not remain after a failed write.
      EXPECT_EQ(GetFileAttributesW((path_ + L".new").c_str()), INVALID_FILE_ATTRIBUTES) << room;
    }
    ASSERT_TRUE(dump.write(path_.c_str()));
    EXPECT_GT(ReadAll(path_.c_str()).size(), 100u);
  }
  // The fixture frees the channel list but not the section store, which would otherwise carry this
  // PAT into later tests.
  ClearSectionStore();
}

}  // namespace
