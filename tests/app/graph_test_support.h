// Shared by the tests of device enumeration, the video renderer, the player chain and the tuner
// graph: the error boxes they show, a main window on the test display, a tuner manager with
// one engine that is the current graph, fixtures and a look into a Wine graph.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "tests/app/error_box_recorder.h"
#include "app/find_pin.h"
#include "app/tuner_manager.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/push_source.h"
#include "dshow/sdk/interface_ids.h"
#include "tests/doubles/wait_until.h"

namespace graph_test {

using Microsoft::WRL::ComPtr;


inline std::u16string U16(const wchar_t* s) { return std::u16string(s, s + wcslen(s)); }

// The display name of a filter registered in the DirectShow filters category.
inline std::u16string FilterDisplayName(const CLSID& clsid) {
  wchar_t text[40];
  StringFromGUID2(clsid, text, 40);
  return u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\" + U16(text);
}

inline void SetName(char16_t (&field)[256], const std::u16string& name) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 255), field);
}

inline std::vector<BYTE> Fixture(const char* name) {
  std::string path = std::string(QUILLON_FIXTURES) + "/" + name;
  std::vector<BYTE> data;
  CPushSource::LoadFile(std::wstring(path.begin(), path.end()).c_str(), &data);
  return data;
}

// The names of the filters in a graph.
inline std::vector<std::wstring> FilterNames(IFilterGraph* graph) {
  std::vector<std::wstring> names;
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters))) return names;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info = {};
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      names.push_back(info.achName);
      if (info.pGraph) info.pGraph->Release();
    }
    filter.Reset();
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline ComPtr<IBaseFilter> FindFilter(IFilterGraph* graph, const wchar_t* name) {
  ComPtr<IBaseFilter> filter;
  if (graph) graph->FindFilterByName(name, &filter);
  return filter;
}

// The filter connected to a filter's pin, by pin name ("" when none).
inline std::wstring PeerOf(IBaseFilter* filter, const wchar_t* pinName) {
  ComPtr<IPin> pin, peer;
  if (!filter || FAILED(FindPinByName(&pin, filter, pinName)) || FAILED(pin->ConnectedTo(&peer))) return L"";
  PIN_INFO info = {};
  peer->QueryPinInfo(&info);
  std::wstring name;
  if (info.pFilter) {
    FILTER_INFO f = {};
    info.pFilter->QueryFilterInfo(&f);
    name = f.achName;
    if (f.pGraph) f.pGraph->Release();
    info.pFilter->Release();
  }
  return name;
}

// Counts of a platform double found in a graph.
inline bool Counts(IFilterGraph* graph, const wchar_t* name, LONG* received, LONG* delivered) {
  ComPtr<IBaseFilter> filter = FindFilter(graph, name);
  ComPtr<IPlatformDoubleStats> stats;
  if (!filter ||
      FAILED(filter->QueryInterface(IID_IPlatformDoubleStats, reinterpret_cast<void**>(stats.GetAddressOf()))))
    return false;
  return SUCCEEDED(stats->GetCounts(received, delivered));
}

inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Run: S_OK, or S_FALSE while filters are still changing state.
inline HRESULT RunGraphNow(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&control));
  return SUCCEEDED(hr) ? control->Run() : hr;
}

inline void StopGraphNow(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  if (graph && SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&control)))) control->Stop();
}

// Runs a graph until the video decoder double in it has delivered this many pictures.
inline bool RunUntilPictures(IGraphBuilder* graph, LONG pictures, DWORD timeoutMs = 15000) {
  if (FAILED(RunGraphNow(graph))) return false;
  return WaitUntil(
      [&] {
        Pump();
        LONG received = 0, delivered = 0;
        return Counts(graph, kTestVideoDecoderName, &received, &delivered) && delivered >= pictures;
      },
      timeoutMs);
}

inline void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A main window on the test display, a tuner manager that points to it and one engine as the
// current graph; the error boxes are recorded.
class GraphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes().clear();
    SetErrorBoxSink(&kRecorder);
    InitTunerManager(&manager);
    g_tunerManager = &manager;
    main = MainWindow();
    manager.mainWindow = reinterpret_cast<HWND__*>(main);
    graph = new CBDAFilterGraph();
    manager.graphs[0] = graph;
    manager.graphCount = 1;
    manager.currentGraph = 0;
    SetName(manager.videoDecoder, FilterDisplayName(CLSID_TestMpeg2VideoDecoder));
    SetName(manager.audioDecoder, FilterDisplayName(CLSID_TestAc3Decoder));
    manager.options.RendererType = 6;  // what Wine runs (its EVR cannot take two streams)
    manager.options.Volume = 10;
    Pump();
  }
  void TearDown() override {
    delete graph;
    manager.graphs[0] = nullptr;
    Pump();
    g_tunerManager = nullptr;
    g_EngineHooks = {};
    SetErrorBoxSink(nullptr);
  }
  // One main window for the whole program: Wine without a window manager takes two seconds to
  // destroy a shown top-level window.
  static HWND MainWindow() {
    static HWND window = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
      wc.lpszClassName = L"QuillonTestMainWindow";
      RegisterClassW(&wc);
      return CreateWindowExW(0, wc.lpszClassName, L"Quillon test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                             0, 0, 816, 639, nullptr, nullptr, wc.hInstance, nullptr);
    }();
    return window;
  }
  // The client size of the main window.
  SIZE ClientSize() const {
    RECT r;
    GetClientRect(main, &r);
    return {r.right, r.bottom};
  }

  ComScope com;
  TunerManager manager;
  HWND main = nullptr;
  CBDAFilterGraph* graph = nullptr;
};

}  // namespace graph_test
