// Quillon.exe from start to live television and back, with the BDA tuner double streaming the
// fixture stream and the decoder doubles in the test prefix. The frames reaching the renderer
// are counted by the video decoder double, whose counters the test reads across processes.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shell/main_window.h"
#include "tests/doubles/double_counters.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/shell/quillon_process.h"
#include "tests/shell/run_settings.h"

namespace {

std::wstring SourceFile(const char* relative) {
  std::wstring path = L"Z:" QUILLON_SOURCE_DIR L"/";
  for (const char* p = relative; *p; ++p) path += wchar_t(*p);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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

TEST(QuillonLive, TheProgramShowsLiveTelevisionAndClosesCleanly) {
  TunerDoubleRegistration registration;
  ASSERT_TRUE(registration.Registered());

  // Settings for the tuner double, the decoder doubles and the channels of the fixture stream.
  const std::wstring folder = QuillonProcess::DataFolder(L"e2e live");
  for (const wchar_t* name : {L"\\Settings v2.bin", L"\\Settings v2.bin.new", L"\\Guide.txt"})
    DeleteFileW((folder + name).c_str());
  CoInitialize(nullptr);
  ASSERT_EQ(SeedRunSettings(L"e2e live"), S_OK);
  CoUninitialize();
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring log = std::wstring(temp) + L"quillon-e2e-tuner.log";
  DeleteFileW(log.c_str());
  SetEnvironmentVariableW(L"QUILLON_TUNER_FILE", SourceFile("tests/fixtures/shell/live.ts").c_str());
  SetEnvironmentVariableW(L"QUILLON_TUNER_CHANNELS", kRunTunerChannels);
  SetEnvironmentVariableW(L"QUILLON_TUNER_LOG", log.c_str());

  QuillonProcess run(L"-instance \"e2e live\"");
  ASSERT_TRUE(run.Started());
  // The window appears, the tuner locks on the seeded channel and a second of pictures arrives.
  HWND window = nullptr;
  LONG frames = -1;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline && !(window && frames >= 30)) {
    if (!window) window = FindWindowW(kMainWindowClass, L"Quillon (x64) (e2e live)");
    frames = FramesDelivered(run.ProcessId());
    ASSERT_TRUE(run.Windows(L"#32770").empty()) << "a box or dialog opened";
    Sleep(100);
  }
  ASSERT_NE(window, nullptr);
  EXPECT_GE(frames, 30);
  std::printf("frames delivered to the renderer: %ld\n", long(frames));
  EXPECT_TRUE(FileHas(log, "Stream.Lock"));

  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(run.WaitForExit(
      30000, [](const SeenDialog&) { return 0; }, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(run.seen.empty());
  EXPECT_TRUE(Exists(folder + L"\\Settings v2.bin"));
  EXPECT_FALSE(Exists(folder + L"\\Settings v2.bin.new"));  // replaced whole, nothing half-written
  EXPECT_TRUE(IsGuideText(folder + L"\\Guide.txt"));
  EXPECT_EQ(FindWindowW(kMainWindowClass, L"Quillon (x64) (e2e live)"), nullptr);
  SetEnvironmentVariableW(L"QUILLON_TUNER_LOG", nullptr);
}

}  // namespace
