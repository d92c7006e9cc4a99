// A real main window on the test display, made by the program's own start-up steps, with the
// engine's graph-building steps replaced by recorders: each step is written to one log
// ("T1 BuildTuner(16)") and changes the graph's mode as the real step would. A built "tuner
// graph" is a filter graph holding the fake network provider, so tunes and the program PIDs
// show in the provider's log.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"
#include "tests/doubles/fake_network_provider.h"

class EngineRecorder {
 public:
  static void Install();
  static std::vector<std::string> Log();
  static void Clear();
  static void Add(const CBDAFilterGraph* graph, const std::string& step);
  // Runs at the start of every step, with its log line ("T1 DestroyTuner").
  static std::function<void(const std::string&)> onStep;
  // Failures the next steps answer.
  static HRESULT buildTunerResult;
  static HRESULT buildRecordingResult;
  // The rate the last SetPlaybackRate step set.
  static double rate;

 private:
  static std::mutex lock_;
  static std::vector<std::string> log_;
};

class ShellTest : public ::testing::Test {
 public:
  static std::vector<std::string> boxes;     // texts of the error boxes, in order
  static std::vector<std::wstring> dialogs;  // titles of the dialogs cancelled

 protected:
  void SetUp() override;
  void TearDown() override;

  // `tuners` configured tuners, all present, decoders chosen, three channels listed (2.1 on
  // 20, 7.1 on 30, 11.1 on 40), and live viewing started on the first graph at 7.1.
  void StartLive(int tuners = 2);
  void ConfigureTuners(int tuners);

  // Dispatches what is queued the way the message loop does, accelerators included, until
  // nothing more arrives.
  void Pump();
  LRESULT Command(UINT id, LPARAM lParam = 0) { return SendMessageW(main, WM_COMMAND, id, lParam); }
  void Tick() { SendMessageW(main, WM_TIMER, 1, 0); }
  // From now on every modal dialog of this thread is cancelled as soon as it shows; its title is
  // kept in `dialogs`.
  void CancelDialogsAsTheyOpen();

  CBDAFilterGraph* Graph(int index) { return g_tunerManager->graphs[index]; }
  std::vector<std::string> ProviderLog(int index);
  void ClearProviderLog(int index);
  // Waits until the graph thread took every tune request.
  void WaitForTunes(int index);

  HWND main = nullptr;
  HACCEL accelerators = nullptr;
  std::wstring dataFolder;
};

// The settings file in the test's data folder.
std::wstring SettingsPath();
bool PathExists(const std::wstring& path);
