#pragma once
#include <windows.h>
#include <control.h>
#include <strmif.h>

#include <string>
#include <vector>

// A Wine filter graph (CLSID_FilterGraph) for integration tests: add filters, connect pins
// by name, change state, wait for events, and tear everything down.
class CTestGraph {
 public:
  CTestGraph();
  ~CTestGraph();
  CTestGraph(const CTestGraph&) = delete;
  CTestGraph& operator=(const CTestGraph&) = delete;

  HRESULT Init();
  HRESULT Add(IBaseFilter* filter, LPCWSTR name);
  HRESULT Remove(IBaseFilter* filter);
  // Connects two pins directly (no intermediate filters); the type may be partial or null.
  HRESULT Connect(IBaseFilter* from, LPCWSTR outPin, IBaseFilter* to, LPCWSTR inPin,
                  const AM_MEDIA_TYPE* pmt = nullptr);
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  // The graph's state once the transition finished (or the time ran out).
  HRESULT GetState(DWORD timeoutMs, OAFilterState* state);
  // Waits for a graph event; true when it came. Other events are consumed on the way.
  bool WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr);
  // Stops the graph, removes every filter and releases the graph.
  void Teardown();

  IGraphBuilder* Graph() const { return m_pGraph; }
  IMediaControl* Control() const { return m_pControl; }
  IMediaSeeking* Seeking() const { return m_pSeeking; }

  static HRESULT FindPin(IBaseFilter* filter, LPCWSTR name, IPin** pin);
  // The names of a filter's pins, in enumeration order.
  static std::vector<std::wstring> PinNames(IBaseFilter* filter);

 private:
  IGraphBuilder* m_pGraph = nullptr;
  IMediaControl* m_pControl = nullptr;
  IMediaEvent* m_pEvent = nullptr;
  IMediaSeeking* m_pSeeking = nullptr;
};
