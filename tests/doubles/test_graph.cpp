#include "tests/doubles/test_graph.h"

#include <uuids.h>
#include <vector>

CTestGraph::CTestGraph() = default;

CTestGraph::~CTestGraph() { Teardown(); }

HRESULT CTestGraph::Init() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent));
  if (FAILED(hr)) return hr;
  return m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
}

HRESULT CTestGraph::Add(IBaseFilter* filter, LPCWSTR name) { return m_pGraph->AddFilter(filter, name); }

HRESULT CTestGraph::Remove(IBaseFilter* filter) { return m_pGraph->RemoveFilter(filter); }

HRESULT CTestGraph::FindPin(IBaseFilter* filter, LPCWSTR name, IPin** pin) { return filter->FindPin(name, pin); }

HRESULT CTestGraph::Connect(IBaseFilter* from, LPCWSTR outPin, IBaseFilter* to, LPCWSTR inPin,
                            const AM_MEDIA_TYPE* pmt) {
  IPin* out = nullptr;
  IPin* in = nullptr;
  HRESULT hr = FindPin(from, outPin, &out);
  if (SUCCEEDED(hr)) hr = FindPin(to, inPin, &in);
  if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(out, in, pmt);
  if (out) out->Release();
  if (in) in->Release();
  return hr;
}

HRESULT CTestGraph::Run() { return m_pControl->Run(); }
HRESULT CTestGraph::Pause() { return m_pControl->Pause(); }
HRESULT CTestGraph::Stop() { return m_pControl->Stop(); }

HRESULT CTestGraph::GetState(DWORD timeoutMs, OAFilterState* state) {
  return m_pControl->GetState(static_cast<LONG>(timeoutMs), state);
}

bool CTestGraph::WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1) {
  DWORD start = GetTickCount();
  for (;;) {
    long got = 0;
    LONG_PTR p1 = 0, p2 = 0;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    HRESULT hr = m_pEvent->GetEvent(&got, &p1, &p2, static_cast<long>(timeoutMs - elapsed));
    if (hr == E_ABORT) {
      // Wine's queue can answer "no event" before the time-out: poll again.
      Sleep(5);
      continue;
    }
    if (hr != S_OK) return false;
    m_pEvent->FreeEventParams(got, p1, p2);
    if (got == code) {
      if (param1) *param1 = p1;
      return true;
    }
  }
}

namespace {

// True when one of the filter's output pins is connected.
bool FeedsAnother(IBaseFilter* filter) {
  bool feeds = false;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return false;
  IPin* pin = nullptr;
  while (!feeds && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      feeds = true;
      peer->Release();
    }
    pin->Release();
  }
  pins->Release();
  return feeds;
}

}  // namespace

void CTestGraph::Teardown() {
  if (m_pControl) m_pControl->Stop();
  if (m_pGraph) {
    // Removing each filter disconnects it and drops the graph's reference.
    std::vector<IBaseFilter*> filters;
    IEnumFilters* e = nullptr;
    if (SUCCEEDED(m_pGraph->EnumFilters(&e))) {
      IBaseFilter* f = nullptr;
      while (e->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
      e->Release();
    }
    // A start that failed part-way (or a filter a test paused itself) leaves filters running that
    // the graph's Stop does not reach, as the graph counts itself stopped. Wine's graph cannot
    // remove a filter whose neighbour still runs, and its release tries that removal again for
    // ever: a failed check would end in a program that never exits. So every filter is stopped
    // here, those that feed no other first, as the graph itself stops them.
    for (bool feeding : {false, true})
      for (IBaseFilter* f : filters)
        if (FeedsAnother(f) == feeding) f->Stop();
    for (IBaseFilter* f : filters) {
      m_pGraph->RemoveFilter(f);
      f->Release();
    }
  }
  if (m_pSeeking) m_pSeeking->Release();
  if (m_pEvent) m_pEvent->Release();
  if (m_pControl) m_pControl->Release();
  if (m_pGraph) m_pGraph->Release();
  m_pSeeking = nullptr;
  m_pEvent = nullptr;
  m_pControl = nullptr;
  m_pGraph = nullptr;
}

std::vector<std::wstring> CTestGraph::PinNames(IBaseFilter* filter) {
  std::vector<std::wstring> names;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return names;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info;
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
      if (info.pFilter) info.pFilter->Release();
      names.push_back(info.achName);
    }
    pin->Release();
  }
  pins->Release();
  return names;
}
