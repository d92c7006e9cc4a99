/*
 * Writes a section dump over an existing file and compares the result byte for byte, then checks
 * that a path which can't be opened reports failure. One PAT goes into the global store, which is
 * emptied again once the file is written.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tables/names/psip_dump.h"
#include "tests/tables/section_encoders.h"

namespace {

TEST(PsipDumpFile, WritesCrLfLinesAndReplacesAnOlderFile) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"quillon-psip-test.txt";
  // The target must already exist, so that the comparison below also shows any of its old bytes
  // left behind.
  FILE* old = _wfopen(path.c_str(), L"wb");
  fputs("an older dump that is longer than the new one ..............................", old);
  fclose(old);

  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1);
  *pat.programs.Add() = {3, 0x30};
  auto s = EncodePat(pat);
  // The channel arguments produce the heading for channel 30, and the last argument is the PID
  // printed beneath it.
  ASSERT_TRUE(StoreSection(s.data(), s.size(), 1, 0, 30, 0));
  ASSERT_TRUE(WritePsipDumpTo(SectionStore, path.c_str()));
  ClearSectionStore();

  std::string bytes;
  // Binary mode keeps each carriage return, which text mode would drop while reading.
  FILE* f = _wfopen(path.c_str(), L"rb");
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  DeleteFileW(path.c_str());
  EXPECT_EQ(bytes,
            "VSB:8-VSB Antenna US 30\r\n"
            "  PID=0x0000\r\n"
            "    PAT TSID=0x1FE1 Ver=0 current=1 Section=1/1\r\n"
            "      program_count=1\r\n"
            "      Program Number:     3, program_map_PID: 0x0030\r\n");
  EXPECT_FALSE(WritePsipDumpTo(SectionStore, L"Z:\\no\\such\\folder\\PSIP.txt"));
}

}  // namespace
