// Quillon from start to live television and back, with the BDA tuner double streaming the
// fixture stream and the decoder doubles in the test prefix: once as the program Quillon.exe,
// and once in this process, where the frames reaching the renderer can be counted.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/data_folder.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/graph_hooks.h"
#include "app/tuner_manager.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/shell/quillon_process.h"
#include "tests/shell/run_settings.h"

using Microsoft::WRL::ComPtr;

namespace {

std::wstring SourceFile(const char* relative) {
  std::wstring path = L"Z:" QUILLON_SOURCE_DIR L"/";
  for (const char* p = relative; *p; ++p) path += wchar_t(*p);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The tuner double streams live.ts on the seeded channels, and logs to `log` when given.
void ConfigureTunerDouble(const std::wstring& log) {
  SetEnvironmentVariableW(L"QUILLON_TUNER_FILE", SourceFile("tests/fixtures/shell/live.ts").c_str());
  SetEnvironmentVariableW(L"QUILLON_TUNER_CHANNELS", kRunTunerChannels);
  SetEnvironmentVariableW(L"QUILLON_TUNER_LOG", log.empty() ? nullptr : log.c_str());
}

// Live television needs the engine's tuner-graph builder; a tree without it skips these tests.
bool TunerGraphBuilderPresent() {
  const EngineHooks before = g_EngineHooks;
  InstallGraphHooks();
  const bool present = g_EngineHooks.buildTunerGraph != nullptr;
  g_EngineHooks = before;
  return present;
}

class QuillonLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TunerGraphBuilderPresent()) GTEST_SKIP() << "the tuner-graph builder is not part of this tree yet";
    ASSERT_TRUE(registration_.Registered());
  }
  TunerDoubleRegistration registration_;
};

// A fresh data folder for an instance, with the run's settings in it.
std::wstring Prepare(const wchar_t* instance) {
  const std::wstring folder = QuillonProcess::DataFolder(instance);
  for (const wchar_t* name : {L"\\Settings v2.bin", L"\\Settings v2.bin.new", L"\\Guide.txt"})
    DeleteFileW((folder + name).c_str());
  CoInitialize(nullptr);
  EXPECT_EQ(SeedRunSettings(instance), S_OK);
  CoUninitialize();
  return folder;
}

bool FileHas(const std::wstring& path, const std::string& text) {
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string bytes(1 << 20, '\0');
  DWORD read = 0;
  ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  CloseHandle(f);
  bytes.resize(read);
  return bytes.find(text) != std::string::npos;
}

// "Guide.txt" is UTF-16 with its byte-order mark.
bool IsGuideText(const std::wstring& path) {
  std::ifstream f(std::string(path.begin(), path.end()).c_str(), std::ios::binary);
  char bom[2] = {};
  return Exists(path) && f.read(bom, 2) && uint8_t(bom[0]) == 0xFF && uint8_t(bom[1]) == 0xFE;
}

TEST_F(QuillonLive, TheProgramStartsOnLiveTelevisionAndClosesCleanly) {
  const std::wstring folder = Prepare(L"e2e exe");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring log = std::wstring(temp) + L"quillon-e2e-tuner.log";
  DeleteFileW(log.c_str());
  ConfigureTunerDouble(log);

  QuillonProcess run(L"-instance \"e2e exe\"");
  ASSERT_TRUE(run.Started());
  // The main window appears and the tuner locks on the seeded channel's frequency.
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline && !(window && FileHas(log, "Stream.Lock"))) {
    if (!window) window = FindWindowW(kMainWindowClass, L"Quillon (x64) (e2e exe)");
    ASSERT_TRUE(run.Windows(L"#32770").empty()) << "a box or dialog opened";
    Sleep(100);
  }
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(FileHas(log, "Stream.Lock"));
  Sleep(2000);  // some live television

  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      30000, [](const SeenDialog&) { return 0; }, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(run.seen.empty());
  EXPECT_TRUE(Exists(folder + L"\\Settings v2.bin"));
  EXPECT_FALSE(Exists(folder + L"\\Settings v2.bin.new"));  // replaced whole, nothing half-written
  EXPECT_TRUE(IsGuideText(folder + L"\\Guide.txt"));
  EXPECT_EQ(FindWindowW(kMainWindowClass, L"Quillon (x64) (e2e exe)"), nullptr);
  SetEnvironmentVariableW(L"QUILLON_TUNER_LOG", nullptr);
}

// The in-process run: frames are counted at the video decoder double, which delivers each one to
// the renderer, until enough arrived; then the window is closed.
LONG g_frames = 0;
bool g_closed = false;
ULONGLONG g_deadline = 0;
void CALLBACK WatchFrames(HWND, UINT, UINT_PTR, DWORD) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (graph && graph->playerState == 1 && graph->filterSlots[kSlotVideoDecoder]) {
    ComPtr<IPlatformDoubleStats> stats;
    LONG received = 0, delivered = 0;
    if (SUCCEEDED(graph->filterSlots[kSlotVideoDecoder]->QueryInterface(
            IID_IPlatformDoubleStats, reinterpret_cast<void**>(stats.GetAddressOf()))) &&
        SUCCEEDED(stats->GetCounts(&received, &delivered)))
      g_frames = delivered;
  }
  if (!g_closed && g_Shell.mainWindow && (g_frames >= 30 || GetTickCount64() > g_deadline)) {
    g_closed = true;
    PostMessageW(g_Shell.mainWindow, WM_CLOSE, 0, 0);
  }
}

std::vector<std::string> g_boxes;
int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.emplace_back(text);
  return IDOK;
}
int RecordBoxW(HWND, const wchar_t* text, const wchar_t*, UINT) {
  g_boxes.emplace_back(text, text + lstrlenW(text));
  return IDOK;
}
const ErrorBoxSink kBoxes = {RecordBox, RecordBoxW};

TEST_F(QuillonLive, FramesReachTheRendererInLiveViewing) {
  const std::wstring folder = Prepare(L"e2e frames");
  ConfigureTunerDouble(L"");
  SetErrorBoxSink(&kBoxes);
  g_deadline = GetTickCount64() + 30000;
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, WatchFrames);
  const int code = RunQuillon(GetModuleHandleW(nullptr), L"Quillon.exe -instance \"e2e frames\"");
  KillTimer(nullptr, timer);
  SetErrorBoxSink(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes.front());
  EXPECT_GE(g_frames, 30);
  std::printf("frames delivered to the renderer: %ld\n", long(g_frames));
  EXPECT_EQ(g_tunerManager, nullptr);  // everything the run made is gone
  EXPECT_TRUE(Exists(folder + L"\\Settings v2.bin"));
  EXPECT_TRUE(IsGuideText(folder + L"\\Guide.txt"));
}

}  // namespace
