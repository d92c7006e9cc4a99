/*
 * Stands in front of an inner graph and passes calls on, except the one a test has chosen to fail,
 * which the inner graph never sees. AddFilter numbers its calls and ConnectDirect numbers distinct
 * filter pairs; a match with the chosen number sets injected and returns the failure code.
 */
#include "tests/doubles/faulty_graph.h"

#include <control.h>
#include <uuids.h>

#include <algorithm>

namespace {

IBaseFilter* FilterOf(IPin* pin) {
  PIN_INFO info = {};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return nullptr;
  if (info.pFilter) info.pFilter->Release();  // the pin keeps its filter alive
  return info.pFilter;
}

}  // namespace

CFaultyGraph* CFaultyGraph::Create() {
  auto* graph = new CFaultyGraph();
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                              reinterpret_cast<void**>(&graph->m_pInner)))) {
    graph->m_pInner = nullptr;
    graph->Release();
    return nullptr;
  }
  return graph;
}

CFaultyGraph* CFaultyGraph::Wrap(IFilterGraph2* inner) {
  auto* graph = new CFaultyGraph();
  graph->m_pInner = inner;
  inner->AddRef();
  return graph;
}

CFaultyGraph::~CFaultyGraph() {
  if (m_pInner) m_pInner->Release();
}

STDMETHODIMP_(ULONG) CFaultyGraph::Release() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) delete this;
  return ULONG(n);
}

STDMETHODIMP CFaultyGraph::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2) {
    *ppv = static_cast<IFilterGraph2*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == IID_IMediaEventEx && failEvents) {
    injected = true;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Other interfaces belong to the inner graph, so calls made through them bypass this object and
  // its counters.
  return m_pInner->QueryInterface(riid, ppv);
}

STDMETHODIMP CFaultyGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  // Counts before comparing: 3 fails the third call alone, and 0 never matches.
  if (++addFilterCalls == failAddFilterAt) {
    injected = true;
    return failure;
  }
  return m_pInner->AddFilter(filter, name);
}

STDMETHODIMP CFaultyGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) {
  std::pair<IBaseFilter*, IBaseFilter*> pair(FilterOf(out), FilterOf(in));
  auto found = std::find(connectPairs.begin(), connectPairs.end(), pair);
  // For a new pair found is end(), so with two pairs known it becomes number 3. A known pair keeps
  // its number, so a retry with other pins or another type fails too. Computed before push_back,
  // which may invalidate found.
  int index = int(found - connectPairs.begin()) + 1;
  if (found == connectPairs.end()) connectPairs.push_back(pair);
  if (index == failConnectPairAt) {
    injected = true;
    return failure;
  }
  return m_pInner->ConnectDirect(out, in, pmt);
}
