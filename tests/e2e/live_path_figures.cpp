// Figures of the live path of Quillon.exe under Wine, on the generated broadcast at the full ATSC
// rate of 19.39 Mbit/s (made here on demand, never committed). Not a test: a measurement that
// tests/e2e/measure_live_path.sh runs by hand.
//
// The program chooses the doubles, scans, and watches channel 7.1 live. Then it prints
// "LIVE <process id>" and holds live viewing for --seconds, while the script reads the CPU time
// of each of Quillon's threads from /proc; then "LIVE-END". Then it changes channel --changes
// times (channel up, across both multiplexes) and prints, for each, the time from the command
// to the first picture that the video decoder double hands to the renderer.
//
// live_path_figures [--seconds s] [--changes n]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/doubles/tuner_double_registration.h"
#include "tests/e2e/quillon_app.h"
#include "tests/e2e/viewer_actions.h"
#include "tests/tools/stream_generator.h"

namespace {

constexpr wchar_t kInstance[] = L"e2e figures";
constexpr uint32_t kAtscRate = 19392658;
constexpr uint32_t kVideoRate = 8000000;  // each of a multiplex's two programs
constexpr WORD kChannelUp = 118;

int Fail(const std::string& why) {
  std::printf("live_path_figures: %s\n", why.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int seconds = 30, changes = 12;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::wcscmp(argv[i], L"--seconds") == 0) seconds = _wtoi(argv[i + 1]);
    if (std::wcscmp(argv[i], L"--changes") == 0) changes = _wtoi(argv[i + 1]);
  }

  const Lineup lineup = MakeTestLineup(int64_t(std::time(nullptr)));
  ElementaryStreams es;
  std::string error;
  if (!es.Load(QUILLON_GENERATOR_STREAMS, error)) return Fail(error);
  StreamOptions options;
  options.muxRate = kAtscRate;
  options.videoRate = kVideoRate;
  options.seconds = 40;  // the tuner double plays it again from the start when it ends
  std::printf("writing the broadcast at %u bit/s\n", kAtscRate);
  if (!WriteLineupStreams(lineup, es, options, ".", error)) return Fail(error);

  TunerDoubleRegistration registration;
  if (!registration.Registered()) return Fail("the tuner double cannot be registered");
  const std::wstring data = InstanceDataFolder(kInstance);
  for (const wchar_t* file : {L"Settings v2.bin", L"Guide.txt", L"PSIP.txt"})
    DeleteFileW((data + L"\\" + file).c_str());
  QuillonApp app;
  if (!StartOnBroadcast(app, kInstance, lineup, kAtscRate)) return Fail("Quillon.exe does not start");
  std::vector<TreeItem> tree;
  if (std::string why = ChooseDoubles(app, L"figures-settings"); !why.empty()) return Fail(why);
  if (std::string why = ScanAntennaMap(app, &tree, L"figures-scan"); !why.empty()) return Fail(why);
  if (!PicturesFlow(app, 90, 60000)) return Fail("no live pictures");

  std::printf("LIVE %lu\n", static_cast<unsigned long>(app.ProcessId()));
  std::fflush(stdout);
  const QuillonApp::Counts before = app.Counters();
  WaitUntil([] { return false; }, DWORD(seconds) * 1000, 200);
  const QuillonApp::Counts after = app.Counters();
  std::printf("LIVE-END pictures %ld, audio frames %ld, caption samples %ld in %d s\n",
              after.videoDelivered - before.videoDelivered, after.audioDelivered - before.audioDelivered,
              after.captionReceived - before.captionReceived, seconds);
  std::fflush(stdout);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> latencies;
  for (int i = 0; i < changes; ++i) {
    const LONG starts = app.Counters().videoStarts;
    LARGE_INTEGER sent;
    QueryPerformanceCounter(&sent);
    if (!app.Command(kChannelUp)) return Fail("no main window");
    if (!WaitUntil([&] { return app.Counters().videoStarts > starts; }, 15000, 1))
      return Fail("no picture after channel change " + std::to_string(i + 1));
    const double ms = double(app.Counters().videoStartTime - sent.QuadPart) * 1000.0 / double(frequency.QuadPart);
    latencies.push_back(ms);
    std::printf("channel change %d: first picture at the renderer after %.0f ms\n", i + 1, ms);
    std::fflush(stdout);
    PicturesFlow(app, 30, 15000);  // steady again before the next one
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty())
    std::printf("CHANGE min %.0f ms, median %.0f ms, max %.0f ms over %zu changes\n", latencies.front(),
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

  PostMessageW(app.MainWindow(), WM_CLOSE, 0, 0);
  DWORD code = 0;
  if (!app.WaitForExit(60000, &code)) return Fail("Quillon.exe did not end");
  for (const std::wstring& e : app.errors) std::printf("error box: %s\n", Narrow(e).c_str());
  return 0;
}
