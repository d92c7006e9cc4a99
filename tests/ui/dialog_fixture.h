// The state the dialogs work on: a tuner manager with one engine (whose graph thread runs but
// builds nothing), a stand-in main window that owns the dialogs, COM on the UI thread, and an
// empty channel list afterwards.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"
#include "tables/store/channel_list.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui_hooks.h"

class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&init);
    manager = std::make_unique<TunerManager>();
    InitTunerManager(manager.get());
    main = TestMainWindow(640, 480);
    manager->mainWindow = main;
    g_tunerManager = manager.get();
    g_UiHooks = {};
  }

  void TearDown() override {
    Pump();
    if (graph) {
      manager->graphs[0] = nullptr;
      manager->graphCount = 0;
      delete graph;
    }
    g_tunerManager = nullptr;
    FreeChannelList();
    g_UiHooks = {};
    CoUninitialize();
  }

  // Gives the manager its one engine, current and tuned to `channel`.
  CBDAFilterGraph& AddGraph(const TuneRequest& channel = {}) {
    graph = new CBDAFilterGraph();
    graph->currentChannel = channel;
    manager->graphs[0] = graph;
    manager->graphCount = 1;
    manager->currentGraph = 0;
    return *graph;
  }

  std::unique_ptr<TunerManager> manager;
  CBDAFilterGraph* graph = nullptr;
  HWND main = nullptr;
  ModalDriver driver;
};

inline std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
inline std::wstring Wide(const char16_t* s) { return std::wstring(s, s + std::char_traits<char16_t>::length(s)); }

template <size_t N>
void SetName(char16_t (&field)[N], const std::u16string& text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(text.begin(), text.begin() + std::min(text.size(), N - 1), field);
}
