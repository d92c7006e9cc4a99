/*
 * Runs the shell against recorded engine steps. SetUp prepares the global state, installs the
 * recorders in g_EngineHooks and creates the main window; commands sent to that window then reach
 * the recorders, which log a line, update the graph's state fields and call onStep. Steps may come
 * from graph threads, so the log has a lock, and the helpers wait for pending tunes before a log
 * is read or cleared. TearDown undoes the globals, because they outlive each test.
 */
#include "tests/shell/shell_fixture.h"

#include <objbase.h>
#include <uuids.h>

#include "app/data_folder.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/video_window.h"
#include "resources/shell_ids.h"
#include "shell/choose_video_file.h"
#include "shell/common_controls.h"
#include "shell/shell_state.h"
#include "shell/start_graphs.h"
#include "shell/startup.h"
#include "shell/view_mode.h"
#include "tests/doubles/wait_until.h"
#include "tests/tables/channel_fixture.h"
#include "ui/channel_banner.h"
#include "ui/status_osd.h"
#include "ui/volume_osd.h"
#include "ui/guide_window.h"

std::mutex EngineRecorder::lock_;
std::vector<std::string> EngineRecorder::log_;
std::function<void(const std::string&)> EngineRecorder::onStep;
HRESULT EngineRecorder::buildTunerResult = S_OK;
HRESULT EngineRecorder::buildRecordingResult = S_OK;
double EngineRecorder::rate = 1.0;
std::vector<std::string> ShellTest::boxes;
std::vector<std::wstring> ShellTest::dialogs;

namespace {

// A null pointer gives an empty string, and each code unit from 128 up becomes '?', so the result
// is plain ASCII that tests can compare.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text < 128 ? *text : '?');
  return out;
}

// Answers OK at once, as if the box had been shown and closed, so no modal loop holds up the test.
int RecordBox(HWND, const char* text, const char*, UINT) {
  ShellTest::boxes.emplace_back(text);
  return IDOK;
}
int RecordBoxW(HWND, const wchar_t* text, const wchar_t*, UINT) {
  ShellTest::boxes.push_back(Narrow(text));
  return IDOK;
}
const ErrorBoxSink kBoxRecorder = {RecordBox, RecordBoxW};

// The pointer is cleared as well, so a second teardown finds nothing to release.
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

HRESULT BuildTuner(CBDAFilterGraph& g, uint8_t state) {
  // Logged before the failure check, so a refused build still shows in the log although the graph
  // is left as it was.
  EngineRecorder::Add(&g, state == 16 ? "BuildTuner(16)" : "BuildTuner(32)");
  if (FAILED(EngineRecorder::buildTunerResult)) return EngineRecorder::buildTunerResult;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&g.tunerGraph));
  if (FAILED(hr)) return hr;
  CFakeNetworkProvider* provider = CFakeNetworkProvider::Create();
  g.tunerGraph->AddFilter(provider, L"Network Provider");
  // The reference from Create is kept here until DestroyTuner releases it; the filter graph holds
  // its own from AddFilter.
  g.networkProvider = provider;
  g.tunerState = state;
  return S_OK;
}

HRESULT DestroyTuner(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "DestroyTuner");
  // Needs both objects alive, so it comes before the releases. After a failed build either may be
  // null.
  if (g.tunerGraph && g.networkProvider) g.tunerGraph->RemoveFilter(g.networkProvider);
  ReleaseAndClear(g.networkProvider);
  ReleaseAndClear(g.tunerGraph);
  g.tunerState = 0;
  return S_OK;
}

HRESULT BuildPlayer(CBDAFilterGraph& g, IGraphBuilder*, int type, const wchar_t* path) {
  // The path is added for type 3 only, as in "T1 BuildPlayer(3) " followed by the file name; for
  // other types it is left out.
  EngineRecorder::Add(&g, "BuildPlayer(" + std::to_string(type) + ")" + (path && type == 3 ? " " + Narrow(path) : ""));
  if (type == 3 && FAILED(EngineRecorder::buildRecordingResult)) return EngineRecorder::buildRecordingResult;
  // Any filter object stands for the chain's audio renderer.
  if (!g.audioRenderer) g.audioRenderer = CFakeNetworkProvider::Create();
  g.playerState = uint8_t(type);
  // Run state 2 is running, 1 paused and 0 stopped, as the playback steps below set it.
  g.playerRunState = 2;
  return S_OK;
}

HRESULT DestroyPlayer(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "DestroyPlayer");
  ReleaseAndClear(g.audioRenderer);
  g.playerState = 0;
  g.playerRunState = 0;
  return S_OK;
}

HRESULT StopPlayback(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "StopPlayback");
  g.playerRunState = 0;
  return S_OK;
}

HRESULT RunPlayback(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "RunPlayback");
  g.playerRunState = 2;
  return S_OK;
}

HRESULT PausePlayback(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "PausePlayback");
  g.playerRunState = 1;
  return S_OK;
}

HRESULT SetPlaybackRate(CBDAFilterGraph& g, double rate) {
  // The log shows the rate cut to a whole number, so 1.5 reads as 1; EngineRecorder::rate keeps
  // the exact value.
  EngineRecorder::Add(&g, "SetPlaybackRate(" + std::to_string(int(rate)) + ")");
  EngineRecorder::rate = rate;
  return S_OK;
}

HRESULT SeekToFraction(CBDAFilterGraph& g, int numerator, int denominator) {
  EngineRecorder::Add(&g, "SeekToFraction(" + std::to_string(numerator) + "/" + std::to_string(denominator) + ")");
  return S_OK;
}

HRESULT StartRecording(CBDAFilterGraph& g, const wchar_t*) {
  EngineRecorder::Add(&g, "StartRecording");
  g.tunerState = 48;
  return S_OK;
}

HRESULT StopRecording(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "StopRecording");
  // Goes to 32 whatever the mode was before StartRecording, so a graph that was at 16 does not
  // return to it.
  g.tunerState = 32;
  return S_OK;
}

HRESULT ReadVideoSize(CBDAFilterGraph& g) {
  EngineRecorder::Add(&g, "ReadVideoSize");
  return S_OK;
}

void RecordPlaceVideoWindow() { EngineRecorder::Add(nullptr, "PlaceVideoWindow"); }

HRESULT ApplyVolume(IBaseFilter*) {
  EngineRecorder::Add(nullptr, "ApplyVolume");
  return S_OK;
}

UINT_PTR g_dialogTimer = 0;

// A modal dialog's own message loop dispatches this thread timer, which is how the callback gets
// to run while the test is blocked inside the dialog.
void CALLBACK CancelVisibleDialogs(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) {
        wchar_t cls[16] = L"", title[128] = L"";
        GetClassNameW(window, cls, 16);
        // "#32770" is the system's dialog class. A dialog disabled by another one above it is
        // passed over until that one has closed.
        if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
          GetWindowTextW(window, title, 128);
          ShellTest::dialogs.push_back(title);
          // Posted and not sent, so the dialog closes from its own loop after the enumeration has
          // finished.
          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
      },
      0);
}

std::vector<TunerEntry> g_present;
std::vector<TunerEntry> PresentTuners() { return g_present; }

void CopyName(char16_t* out, size_t capacity, const std::u16string& name) {
  size_t i = 0;
  for (; i + 1 < capacity && i < name.size(); ++i) out[i] = name[i];
  out[i] = 0;
}

}  // namespace

// The scripted results, the callback and the rate are static, so they are reset here along with
// the hooks; otherwise one test's failure setting would carry over to the next.
void EngineRecorder::Install() {
  g_EngineHooks.buildTunerGraph = BuildTuner;
  g_EngineHooks.destroyTunerGraph = DestroyTuner;
  g_EngineHooks.buildPlayerGraph = BuildPlayer;
  g_EngineHooks.destroyPlayerGraph = DestroyPlayer;
  g_EngineHooks.stopPlayback = StopPlayback;
  g_EngineHooks.runPlayback = RunPlayback;
  g_EngineHooks.pausePlayback = PausePlayback;
  g_EngineHooks.seekToFraction = SeekToFraction;
  g_EngineHooks.startRecording = StartRecording;
  g_EngineHooks.stopRecording = StopRecording;
  g_EngineHooks.readVideoSize = ReadVideoSize;
  g_EngineHooks.placeVideoWindow = RecordPlaceVideoWindow;
  g_EngineHooks.applyVolume = ApplyVolume;
  g_EngineHooks.setPlaybackRate = SetPlaybackRate;
  buildTunerResult = S_OK;
  buildRecordingResult = S_OK;
  onStep = nullptr;
  rate = 1.0;
  Clear();
}

// Returns a copy made under the lock, so a caller can compare it while a graph thread goes on
// logging.
std::vector<std::string> EngineRecorder::Log() {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

void EngineRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
}

void EngineRecorder::Add(const CBDAFilterGraph* graph, const std::string& step) {
  // Steps without a graph, such as "PlaceVideoWindow", get no name in front.
  const std::string line = graph ? std::string(graph->graphName) + " " + step : step;
  {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(line);
  }
  // Called after the lock is released: the callback may show a box or start further steps that
  // log, and std::mutex cannot be locked twice by one thread.
  if (onStep) onStep(line);
}

std::wstring SettingsPath() { return std::wstring(g_DataFolder) + L"\\Settings v2.bin"; }

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ShellTest::SetUp() {
  CoInitialize(nullptr);
  boxes.clear();
  SetErrorBoxSink(&kBoxRecorder);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  dataFolder = std::wstring(temp) + L"quillon-shell-tests";
  CreateDirectoryW(dataFolder.c_str(), nullptr);
  // Set before SettingsPath is used, since that path is built from g_DataFolder on each call.
  lstrcpynW(g_DataFolder, dataFolder.c_str(), MAX_PATH);
  // A file left by a run that broke off would otherwise be there at the start of this test.
  DeleteFileW(SettingsPath().c_str());

  g_Shell = ShellState{};
  g_Shell.instance = GetModuleHandleW(nullptr);
  BuildWindowTitle(L"shell test", g_Shell.title, std::size(g_Shell.title));
  g_tunerManager = new TunerManager;
  InitTunerManager(g_tunerManager);
  SetDefaultOptions();
  g_tunerManager->options.RendererType = 6;
  InstallShellHooks();
  // Comes after InstallShellHooks, so the recorders stand in the slots they fill whatever that
  // call has put there.
  EngineRecorder::Install();
  ASSERT_TRUE(RegisterMainWindowClass(g_Shell.instance));
  main = CreateMainWindow(g_Shell.instance);
  ASSERT_NE(main, nullptr);
  // The tests drive the one-second timer themselves.
  KillTimer(main, kOneSecondTimer);
  accelerators = LoadAcceleratorsW(g_Shell.instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  ASSERT_NE(accelerators, nullptr);
  Pump();
}

// The order matters: the window goes while the manager still exists, and the graphs are destroyed
// while the recorders are still hooked. A test may have closed the window itself, hence the check.
void ShellTest::TearDown() {
  if (IsWindow(main)) DestroyWindow(main);
  if (g_tunerManager) {
    DestroyTunerGraphs(*g_tunerManager);
    delete g_tunerManager;
    g_tunerManager = nullptr;
  }
  FreeChannelList();
  MSG msg;
  // Drops what is still queued without dispatching it, a WM_QUIT included, so that it does not
  // reach the next test's window.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // These handles are global and would otherwise carry over into the next test.
  for (HWND* window : {&g_BannerWindow, &g_DescriptionWindow, &g_StatusWindow, &g_VolumeWindow, &g_GuideWindow})
    *window = nullptr;
  if (g_dialogTimer) KillTimer(nullptr, g_dialogTimer);
  g_dialogTimer = 0;
  g_EngineHooks = {};
  EngineRecorder::onStep = nullptr;
  g_AspectMode = 0;
  SetSettingsDialogFunction(nullptr);
  SetPresentTunerSource(nullptr);
  SetTunerGraphFactory(nullptr);
  SetVideoFileChooser(nullptr);
  SetCommonControlsVersionProbe(nullptr);
  SetErrorBoxOwner(nullptr);
  SetErrorBoxSink(nullptr);
  DeleteFileW(SettingsPath().c_str());
  DeleteFileW((dataFolder + L"\\Guide.txt").c_str());
  g_Shell = ShellState{};
  CoUninitialize();
}

void ShellTest::CancelDialogsAsTheyOpen() {
  dialogs.clear();
  // A second call clears the titles but keeps the timer already running. With no window the system
  // picks the id, which TearDown needs to stop it.
  if (!g_dialogTimer) g_dialogTimer = SetTimer(nullptr, 0, 30, CancelVisibleDialogs);
}

// Fills the manager and the list of present tuners with the same entries, so each configured tuner
// is found. The number in a name is the single character '1' + i, which is a digit for up to nine
// tuners.
void ShellTest::ConfigureTuners(int tuners) {
  TunerManager& m = *g_tunerManager;
  g_present.clear();
  m.tunerCount = uint32_t(tuners);
  for (int i = 0; i < tuners; ++i) {
    TunerEntry& e = m.tuners[i];
    CopyName(e.FriendlyName, 128, u"Test Tuner " + std::u16string(1, char16_t(u'1' + i)));
    CopyName(e.DisplayName, 256, u"@device:test:tuner" + std::u16string(1, char16_t(u'1' + i)));
    g_present.push_back(e);
  }
  SetPresentTunerSource(PresentTuners);
  // The recorders never open a decoder, so these names need not belong to a real one.
  CopyName(m.videoDecoder, kDecoderNameChars, u"@device:test:video");
  CopyName(m.audioDecoder, kDecoderNameChars, u"@device:test:audio");
}

void ShellTest::StartLive(int tuners) {
  ConfigureTuners(tuners);
  AddTestChannel(ChannelKey::Make(2, 1, 20), u"Two", 1);
  AddTestChannel(ChannelKey::Make(7, 1, 30), u"Seven", 2);
  AddTestChannel(ChannelKey::Make(11, 1, 40), u"Eleven", 3);
  g_tunerManager->options.LastChannel.key = ChannelKey::Make(7, 1, 30);
  ASSERT_EQ(StartGraphs(16, 1, false), S_OK);
  SetViewMode(kViewLive);
  // Waits before the log is cleared, so that the start's pending tunes are finished when the test
  // begins.
  for (int i = 0; i < tuners; ++i) WaitForTunes(i);
  Pump();
  EngineRecorder::Clear();
  boxes.clear();
}

// Ends after three empty passes in a row, each followed by a 1 ms sleep that lets other threads
// post. A message after the second empty pass sets the count back to 0.
void ShellTest::Pump() {
  MSG msg;
  for (int idle = 0; idle < 3;) {
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      // Skipped so that pumping goes on after the main window has closed and asked the thread to
      // quit.
      if (msg.message == WM_QUIT) continue;
      // A message taken as an accelerator has already been sent on as a command, so it is not
      // dispatched again. A test may have closed the window, hence the check.
      if (IsWindow(main) && TranslateAcceleratorW(main, accelerators, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    idle = any ? 0 : idle + 1;
    if (!any) Sleep(1);
  }
}

// Empty when the graph or its provider does not exist. The cast relies on BuildTuner, which puts a
// CFakeNetworkProvider there.
std::vector<std::string> ShellTest::ProviderLog(int index) {
  CBDAFilterGraph* g = Graph(index);
  if (!g || !g->networkProvider) return {};
  WaitForTunes(index);
  return static_cast<CFakeNetworkProvider*>(g->networkProvider)->Log();
}

void ShellTest::ClearProviderLog(int index) {
  CBDAFilterGraph* g = Graph(index);
  if (g && g->networkProvider) static_cast<CFakeNetworkProvider*>(g->networkProvider)->ClearLog();
}

void ShellTest::WaitForTunes(int index) {
  CBDAFilterGraph* g = Graph(index);
  if (!g) return;
  EXPECT_TRUE(WaitUntil([g] {
    // Tunes are taken on the graph's own thread, so the count is read under the graph's lock,
    // which is let go between tries so that the thread can proceed.
    CriticalSectionGuard lock(g->graphLock);
    return g->pendingTuneCount == 0;
  }));
}
