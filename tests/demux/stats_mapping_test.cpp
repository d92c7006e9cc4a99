// The statistics' registry switch and named mapping on the platform (Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "demux/demux_stats.h"
#include "demux/win/shared_mem_win.h"
#include "demux/win/stats_registry.h"

namespace {

const wchar_t kTransportKey[] = L"SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Transport";

void SetStats(const DWORD* value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTransportKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(key, L"Stats", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
  else
    RegDeleteValueW(key, L"Stats");
  RegCloseKey(key);
}

bool MappingExists(const char* name) {
  HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (h) CloseHandle(h);
  return h != nullptr;
}

TEST(StatsMapping, StatsValueSwitchesTheTransportMapping) {
  SetStats(nullptr);
  EXPECT_FALSE(IsStatsEnabled(kTransportKey));
  DWORD zero = 0, one = 1;
  SetStats(&zero);
  EXPECT_FALSE(IsStatsEnabled(kTransportKey));
  DemuxStats* stats = new DemuxStats;
  EXPECT_EQ(
      CreateStatsSharedMemory(stats, IsStatsEnabled(kTransportKey), DemuxStats::kTransport, CMpeg2WinSharedMem::Make),
      S_OK);
  EXPECT_FALSE(MappingExists(DemuxStats::kTransportName));

  SetStats(&one);
  ASSERT_TRUE(IsStatsEnabled(kTransportKey));
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, CMpeg2WinSharedMem::Make), S_OK);
  stats->Add(DemuxStats::kPackets, 5);
  // Another process's view: 393,528 bytes starting with the tag.
  HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, DemuxStats::kTransportName);
  ASSERT_NE(h, nullptr);
  auto* view = static_cast<const uint8_t*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 393528));
  ASSERT_NE(view, nullptr);
  const uint8_t tag[8] = {2, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(view, tag, 8), 0);
  uint64_t packets;
  std::memcpy(&packets, view + 8, 8);
  EXPECT_EQ(packets, 5u);
  MEMORY_BASIC_INFORMATION info;
  ASSERT_NE(VirtualQuery(view, &info, sizeof info), 0u);
  EXPECT_GE(info.RegionSize, 393528u);
  UnmapViewOfFile(view);
  CloseHandle(h);
  stats->Release();
  SetStats(nullptr);
}

TEST(StatsMapping, ExistingSmallerMappingIsRefused) {
  // Someone else made the program mapping with a smaller size: mapping "all of it" would give a
  // view the counters overrun; asking for exactly the layout's size fails instead.
  HANDLE other = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, DemuxStats::kProgramName);
  ASSERT_NE(other, nullptr);
  DemuxStats* stats = new DemuxStats;
  EXPECT_TRUE(FAILED(CreateStatsSharedMemory(stats, true, DemuxStats::kProgram, CMpeg2WinSharedMem::Make)));
  EXPECT_EQ(stats->Counters(), nullptr);
  stats->Add(DemuxStats::kPackets);  // safe: no counters
  stats->Release();
  CloseHandle(other);
}

}  // namespace
