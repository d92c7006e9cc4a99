// "Settings v2.bin" on disk under Wine: round trips, damage, failed saves and the defaults.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/data_folder.h"
#include "app/error_box.h"
#include "app/settings_codec.h"
#include "app/settings_file.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "tests/app/settings_test_support.h"

namespace {

std::vector<std::string> g_boxes;
int RecordA(HWND, const char* text, const char*, UINT) {
  g_boxes.emplace_back(text);
  return IDOK;
}
int RecordW(HWND, const wchar_t* text, const wchar_t*, UINT) {
  std::string narrow;
  for (const wchar_t* p = text; *p; ++p) narrow += char(*p < 128 ? *p : '?');
  g_boxes.push_back(narrow);
  return IDOK;
}
const ErrorBoxSink kRecorder = {RecordA, RecordW};

std::wstring g_folder;

// The data folder start-up would have found.
void SetDataFolder(const std::wstring& folder) { lstrcpynW(g_DataFolder, folder.c_str(), MAX_PATH); }

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  uint8_t buffer[4096];
  DWORD read;
  while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(f);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH], folder[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"qst", 0, folder);
    DeleteFileW(folder);
    ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    g_folder = folder;
    path_ = g_folder + L"\\Settings v2.bin";
    SetDataFolder(g_folder);
    g_boxes.clear();
    SetErrorBoxSink(&kRecorder);
    SetDefaultRendererFunction([] { return uint32_t(4); });
    state_ = std::make_unique<TunerManager>();
    InitTunerManager(state_.get());
    g_tunerManager = state_.get();
    FreeChannelList();
  }
  void TearDown() override {
    SetSettingsWriteFunction(nullptr);
    SetSettingsReadFunction(nullptr);
    SetDefaultRendererFunction(nullptr);
    g_DataFolder[0] = 0;
    FreeChannelList();
    g_tunerManager = nullptr;
    SetErrorBoxSink(nullptr);
    DeleteFileW(path_.c_str());
    for (const wchar_t* extra : {L".new", L".bad", L".bad.new"}) DeleteFileW((path_ + extra).c_str());
    RemoveDirectoryW(g_folder.c_str());
  }

  // Options, tuners, decoders, timers and channels with something in every byte.
  void Fill() {
    std::mt19937 random(11);
    auto fill = [&](void* p, size_t n) {
      for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = uint8_t(random() | 1);
    };
    fill(&state_->options, sizeof(OptionsBlock));
    state_->options.RecordingsFolder[259] = state_->options.BufferFolder[259] = 0;
    state_->tunerCount = 2;
    std::memcpy(state_->tuners[0].FriendlyName, u"Tuner A", 16);
    std::memcpy(state_->tuners[0].DisplayName, u"@device:a", 20);
    std::memcpy(state_->tuners[1].FriendlyName, u"Tuner B", 16);
    std::memcpy(state_->tuners[1].DisplayName, u"@device:b", 20);
    fill(state_->tunerChannels, 2 * sizeof(TuneRequest));
    std::memcpy(state_->videoDecoder, u"video", 12);
    std::memcpy(state_->audioDecoder, u"audio", 12);
    for (int i = 0; i < 4; ++i) {
      TimerRecord& t = state_->timers.records[i];
      fill(&t, sizeof t);
      t.Name[255] = 0;
      t.InProgress = 0;
      t.RecordingGraph = nullptr;
    }
    state_->timers.count = 4;
    for (int i = 0; i < 5; ++i) {
      ChannelRecord r;
      fill(&r, sizeof r);
      r.name[15] = 0;
      r.eitCount = 0;
      r.tune.key = ChannelKey::Make(uint32_t(10 - i), 1, 20);
      LoadChannelRecord(reinterpret_cast<const uint8_t*>(&r), sizeof r);
    }
  }

  std::vector<uint8_t> Expected() {
    MemorySink sink;
    EXPECT_TRUE(WriteSettingsChunks(sink, *state_));
    return sink.bytes;
  }

  void Reset() {
    InitTunerManager(state_.get());
    FreeChannelList();
  }

  std::wstring path_;
  std::unique_ptr<TunerManager> state_;
};

TEST_F(SettingsFileTest, SaveAndLoadGiveTheStateBack) {
  Fill();
  const std::vector<uint8_t> expected = Expected();
  const std::vector<ChannelRecord> channels = ListedChannels();
  const OptionsBlock options = state_->options;
  ASSERT_EQ(S_OK, SaveSettings());
  EXPECT_EQ(expected, ReadFileBytes(path_));
  EXPECT_FALSE(Exists(path_ + L".new"));

  Reset();
  EXPECT_EQ(0, LoadSettings());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(0, std::memcmp(&options, &state_->options, sizeof options));
  EXPECT_EQ(2u, state_->tunerCount);
  EXPECT_EQ(std::u16string(u"@device:b"), std::u16string(state_->tuners[1].DisplayName));
  EXPECT_EQ(std::u16string(u"audio"), std::u16string(state_->audioDecoder));
  EXPECT_EQ(4, state_->timers.count);
  std::vector<ChannelRecord> loaded = ListedChannels();
  ASSERT_EQ(channels.size(), loaded.size());
  EXPECT_EQ(0, std::memcmp(channels.data(), loaded.data(), channels.size() * sizeof(ChannelRecord)));
  EXPECT_EQ(expected, Expected());

  // Saving over an existing file replaces it.
  state_->options.Volume = 3;
  ASSERT_EQ(S_OK, SaveSettings());
  EXPECT_EQ(Expected(), ReadFileBytes(path_));
}

TEST_F(SettingsFileTest, MissingOrDamagedFiles) {
  Fill();
  ASSERT_EQ(S_OK, SaveSettings());
  const std::vector<uint8_t> good = ReadFileBytes(path_);

  // Missing: 1, nothing changes, no box.
  DeleteFileW(path_.c_str());
  Reset();
  EXPECT_EQ(1, LoadSettings());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(0u, ListedChannels().size());

  // Empty: one box, the defaults stay.
  WriteFileBytes(path_, {});
  EXPECT_EQ(0, LoadSettings());
  EXPECT_EQ(std::vector<std::string>{"Error reading saved settings\n"}, g_boxes);
  EXPECT_EQ(0u, state_->tunerCount);

  // A flipped byte in the third channel: two channels stay, one box.
  std::vector<uint8_t> damaged = good;
  damaged[2 * 132 + 50] ^= 1;
  WriteFileBytes(path_, damaged);
  g_boxes.clear();
  Reset();
  EXPECT_EQ(0, LoadSettings());
  EXPECT_EQ(1u, g_boxes.size());
  EXPECT_EQ(2u, ListedChannels().size());
  EXPECT_EQ(0u, state_->tunerCount);
  EXPECT_EQ(0, state_->timers.count);
}

// Fails the write that crosses byte g_failAt of the file.
size_t g_failAt = 0;
size_t g_writtenSoFar = 0;
BOOL WINAPI FailingWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (g_writtenSoFar + size > g_failAt) {
    // Part of it reaches the disk, as when the disk fills up.
    DWORD part = DWORD(g_failAt - g_writtenSoFar);
    if (part) WriteFile(file, data, part, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  g_writtenSoFar += size;
  return WriteFile(file, data, size, written, overlapped);
}

TEST_F(SettingsFileTest, AFailedSaveKeepsThePreviousFile) {
  Fill();
  // Enough timers that the file takes several buffered writes.
  for (int i = 4; i < 200; ++i) state_->timers.records[i] = state_->timers.records[i % 4];
  state_->timers.count = 200;
  ASSERT_EQ(S_OK, SaveSettings());
  const std::vector<uint8_t> before = ReadFileBytes(path_);
  ASSERT_GT(before.size(), 2u * 64 * 1024);

  state_->options.Volume = 1;
  for (size_t failAt : {size_t(0), size_t(100), size_t(70000), before.size() - 10}) {
    SCOPED_TRACE(failAt);
    g_failAt = failAt;
    g_writtenSoFar = 0;
    g_boxes.clear();
    SetSettingsWriteFunction(FailingWrite);
    EXPECT_EQ(E_FAIL, SaveSettings());
    SetSettingsWriteFunction(nullptr);
    EXPECT_EQ(before, ReadFileBytes(path_));
    EXPECT_FALSE(Exists(path_ + L".new"));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::string::npos, g_boxes[0].find("Settings v2.bin")) << g_boxes[0];
    EXPECT_NE(std::string::npos, g_boxes[0].find("ERROR_DISK_FULL")) << g_boxes[0];
  }
}

TEST_F(SettingsFileTest, NoFolderNoFile) {
  // The file cannot be created: one box naming the error, nothing written; a missing folder is a
  // missing file to the load (no box).
  SetDataFolder(g_folder + L"\\missing");
  EXPECT_EQ(E_FAIL, SaveSettings());
  ASSERT_EQ(1u, g_boxes.size());
  EXPECT_NE(std::string::npos, g_boxes[0].find("ERROR_PATH_NOT_FOUND")) << g_boxes[0];
  g_boxes.clear();
  EXPECT_EQ(1, LoadSettings());
  EXPECT_TRUE(g_boxes.empty());
  // No data folder at all (start-up has said so): traced only, nothing lands in the current folder.
  g_DataFolder[0] = 0;
  EXPECT_EQ(S_FALSE, SaveSettings());
  EXPECT_EQ(1, LoadSettings());
  EXPECT_FALSE(Exists(L"Settings v2.bin"));
  EXPECT_TRUE(g_boxes.empty());
}

// Another program holds what the save writes first: one box naming the error, the old file kept.
TEST_F(SettingsFileTest, AHeldTemporaryFileGivesOneBoxAndKeepsTheOldFile) {
  Fill();
  ASSERT_EQ(S_OK, SaveSettings());
  const std::vector<uint8_t> before = ReadFileBytes(path_);
  HANDLE held = CreateFileW((path_ + L".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  state_->options.Volume = 1;
  EXPECT_EQ(E_FAIL, SaveSettings());
  CloseHandle(held);
  EXPECT_EQ(before, ReadFileBytes(path_));
  ASSERT_EQ(1u, g_boxes.size());
  EXPECT_NE(std::string::npos, g_boxes[0].find("Settings v2.bin")) << g_boxes[0];
  EXPECT_NE(std::string::npos, g_boxes[0].find("ERROR_SHARING_VIOLATION")) << g_boxes[0];
  // Once it is free the save goes through.
  EXPECT_EQ(S_OK, SaveSettings());
  EXPECT_EQ(Expected(), ReadFileBytes(path_));
}

// A file that could not be read at start-up is not a missing one: its box names the error, and
// nothing is saved over it, also once its holder has let go, until it has been read.
TEST_F(SettingsFileTest, AFileThatCouldNotBeReadIsNeverSavedOver) {
  Fill();
  struct Case {
    const char* what;
    DWORD share;
    bool readFails;  // opened, but a read fails half way (a byte range another program locked)
    const char* error;
  } cases[] = {{"held without sharing", 0, false, "ERROR_SHARING_VIOLATION"},
               {"a read that fails", FILE_SHARE_READ, true, "ERROR_LOCK_VIOLATION"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings an earlier run left, which this run has neither read nor written.
    ++state_->options.Volume;
    const std::vector<uint8_t> saved = Expected();
    WriteFileBytes(path_, saved);
    HANDLE holder = CreateFileW(path_.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    if (c.readFails)
      SetSettingsReadFunction([](HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED) -> BOOL {
        ReadFile(file, data, size / 2, read, nullptr);  // half of it arrives
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
      });
    Reset();
    g_boxes.clear();
    EXPECT_EQ(1, LoadSettings());
    SetSettingsReadFunction(nullptr);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::string::npos, g_boxes[0].find("Settings v2.bin")) << g_boxes[0];
    EXPECT_NE(std::string::npos, g_boxes[0].find(c.error)) << g_boxes[0];
    EXPECT_EQ(0u, ListedChannels().size());
    EXPECT_FALSE(Exists(path_ + L".bad"));  // not taken for a damaged file
    CloseHandle(holder);

    // The holder has let go: the next save still leaves the channels in the file.
    g_boxes.clear();
    EXPECT_EQ(E_FAIL, SaveSettings());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::string::npos, g_boxes[0].find("not saved")) << g_boxes[0];
    EXPECT_EQ(saved, ReadFileBytes(path_));

    // Read now, it may be saved again.
    g_boxes.clear();
    EXPECT_EQ(0, LoadSettings());
    EXPECT_EQ(5u, ListedChannels().size());
    EXPECT_EQ(S_OK, SaveSettings());
    EXPECT_EQ(saved, ReadFileBytes(path_));
    EXPECT_TRUE(g_boxes.empty());
  }

  // A file that has gone since is not saved over by anything: the save makes it again.
  HANDLE holder = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  Reset();
  EXPECT_EQ(1, LoadSettings());
  CloseHandle(holder);
  ASSERT_TRUE(DeleteFileW(path_.c_str()));
  EXPECT_EQ(S_OK, SaveSettings());
  EXPECT_TRUE(Exists(path_));
}

// A damaged file is kept beside the first save over it, in place of an older copy, and its box
// says where. A copy that cannot be made keeps the save away.
TEST_F(SettingsFileTest, ADamagedFileIsKeptBesideTheFirstSaveOverIt) {
  Fill();
  ASSERT_EQ(S_OK, SaveSettings());
  std::vector<uint8_t> damaged = ReadFileBytes(path_);
  damaged[50] ^= 1;  // inside the first channel
  const std::wstring copy = path_ + L".bad";
  WriteFileBytes(copy, {1, 2, 3});  // an older copy
  WriteFileBytes(path_, damaged);

  Reset();
  g_boxes.clear();
  EXPECT_EQ(0, LoadSettings());
  ASSERT_EQ(1u, g_boxes.size());
  EXPECT_EQ(0u, g_boxes[0].find("Error reading saved settings\n")) << g_boxes[0];
  EXPECT_NE(std::string::npos, g_boxes[0].find("Settings v2.bin.bad")) << g_boxes[0];
  EXPECT_EQ(damaged, ReadFileBytes(copy));
  EXPECT_EQ(S_OK, SaveSettings());
  EXPECT_EQ(Expected(), ReadFileBytes(path_));
  EXPECT_EQ(damaged, ReadFileBytes(copy));
  EXPECT_FALSE(Exists(copy + L".new"));

  // No room for the copy: the box says so and the damaged file stays as it is.
  WriteFileBytes(path_, damaged);
  DeleteFileW(copy.c_str());
  Reset();
  g_boxes.clear();
  g_failAt = 0;
  g_writtenSoFar = 0;
  SetSettingsWriteFunction(FailingWrite);
  EXPECT_EQ(0, LoadSettings());
  SetSettingsWriteFunction(nullptr);
  ASSERT_EQ(1u, g_boxes.size());
  EXPECT_NE(std::string::npos, g_boxes[0].find("ERROR_DISK_FULL")) << g_boxes[0];
  EXPECT_FALSE(Exists(copy));
  EXPECT_EQ(E_FAIL, SaveSettings());
  EXPECT_EQ(damaged, ReadFileBytes(path_));
  // With room again, a read keeps the copy and the save may replace the file.
  EXPECT_EQ(0, LoadSettings());
  EXPECT_EQ(damaged, ReadFileBytes(copy));
  EXPECT_EQ(S_OK, SaveSettings());
}

TEST_F(SettingsFileTest, SaveCurrentChannelTakesTheCurrentGraphsChannel) {
  SetDefaultOptions();
  const TuneRequest defaults = state_->options.LastChannel;
  ASSERT_EQ(S_OK, SaveCurrentChannelAndSettings());
  Reset();
  ASSERT_EQ(0, LoadSettings());
  EXPECT_EQ(0, std::memcmp(&defaults, &state_->options.LastChannel, sizeof defaults));

  CBDAFilterGraph graph;
  graph.currentChannel = TuneRequest{ChannelKey::Make(9, 1, 8), 2, 8, {}};
  state_->graphs[0] = &graph;
  state_->graphCount = 1;
  ASSERT_EQ(S_OK, SaveCurrentChannelAndSettings());
  state_->graphs[0] = nullptr;
  Reset();
  ASSERT_EQ(0, LoadSettings());
  EXPECT_EQ(ChannelKey::Make(9, 1, 8), state_->options.LastChannel.key);
  EXPECT_EQ(2, state_->options.LastChannel.channelMap);
  EXPECT_EQ(8, state_->options.LastChannel.modulation);
}

TEST_F(SettingsFileTest, Defaults) {
  std::memset(&state_->options, 0xAB, sizeof(OptionsBlock));
  SetDefaultOptions();
  const OptionsBlock& o = state_->options;
  EXPECT_EQ(ChannelKey::Make(5, 5, 31), o.LastChannel.key);
  EXPECT_EQ(0, o.LastChannel.channelMap);
  EXPECT_EQ(1, o.LastChannel.modulation);
  EXPECT_EQ(4u, o.RendererType);
  EXPECT_EQ(1u, o.reserved28);
  EXPECT_EQ(1u, o.reserved36);
  EXPECT_EQ(1u, o.ScanFlags);
  EXPECT_EQ(10, o.Volume);
  EXPECT_EQ(12, o.OverscanLeft);
  EXPECT_EQ(12, o.OverscanBottom);
  EXPECT_EQ(1u, o.Modulation);
  EXPECT_EQ(7u, o.ViewFlags);
  EXPECT_EQ(0u, o.Mute + o.FullScreen + o.WindowMode + o.ChannelMap + o.ShowAllVideoDecoders + o.ShowAllAudioDecoders);
  for (uint8_t b : o.reserved80) EXPECT_EQ(0, b);
  EXPECT_EQ(0, o.reserved16[0] | o.reserved16[3] | o.reserved22 | o.reserved23);

  EXPECT_EQ(44u, o.Placement.length);
  EXPECT_EQ(uint32_t(SW_SHOWNORMAL), o.Placement.showCmd);
  EXPECT_EQ(-1, o.Placement.minPosition[0]);
  EXPECT_EQ(-1, o.Placement.maxPosition[1]);
  // Centred on the screen: a window there with the main window's style and a menu has a client
  // area of 533 by 354.
  const int32_t* r = o.Placement.normalPosition;
  EXPECT_LE(std::abs(r[0] + r[2] - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs(r[1] + r[3] - GetSystemMetrics(SM_CYSCREEN)), 1);
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_STRING, 1, L"&File");
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, r[0], r[1],
                                r[2] - r[0], r[3] - r[1], nullptr, menu, nullptr, nullptr);
  ASSERT_TRUE(window);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(533, client.right);
  EXPECT_EQ(354, client.bottom);
  DestroyWindow(window);

  wchar_t videos[MAX_PATH];
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, videos));
  EXPECT_EQ(std::wstring(videos), std::wstring(reinterpret_cast<const wchar_t*>(o.RecordingsFolder)));
  EXPECT_EQ(g_folder, std::wstring(reinterpret_cast<const wchar_t*>(o.BufferFolder)));
}

// Timer refusals reach the error box and identities are the platform's.
TEST_F(SettingsFileTest, TimersUseThePlatform) {
  state_->graphCount = 0;
  TuneRequest channel{};
  EXPECT_EQ(E_FAIL, AddTimer(&state_->timers, channel, 0, 60, u"x", kTimerOnce, 0, 1000000, 60));
  EXPECT_EQ(std::vector<std::string>{"Timer conflicts with an existing timer."}, g_boxes);
  TimerRecord r;
  InitTimerRecord(&r);
  EXPECT_EQ(4, r.Identity.Data3 >> 12);  // CoCreateGuid makes version 4 identities
}

}  // namespace
