// A filter graph that fails where a test tells it to, for failure injection into code that
// builds graphs: the k-th AddFilter, every ConnectDirect between the k-th pair of filters it is
// asked to connect, or the query for IMediaEventEx. Everything else goes to a real Wine graph.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <utility>
#include <vector>

class CFaultyGraph : public IFilterGraph2 {
 public:
  // With one reference; null when no graph can be made.
  static CFaultyGraph* Create();
  // With one reference, in front of a graph that exists (it takes a reference of its own).
  static CFaultyGraph* Wrap(IFilterGraph2* inner);

  int failAddFilterAt = 0;    // 1-based; 0 never
  int failConnectPairAt = 0;  // 1-based index of the distinct (upstream, downstream) filter pairs
  bool failEvents = false;
  HRESULT failure = E_FAIL;  // what a failed call answers
  // Calls seen so far: AddFilter calls, and the filter pairs ConnectDirect was asked for.
  int addFilterCalls = 0;
  std::vector<std::pair<IBaseFilter*, IBaseFilter*>> connectPairs;
  // True once a failure was injected.
  bool injected = false;
  // RemoveFilter calls without a filter.
  int nullRemovals = 0;
  void Reset() {
    failAddFilterAt = failConnectPairAt = 0;
    failEvents = injected = false;
    addFilterCalls = nullRemovals = 0;
    connectPairs.clear();
  }
  IFilterGraph2* Inner() const { return m_pInner; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override;
  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override {
    if (!filter) ++nullRemovals;
    return m_pInner->RemoveFilter(filter);
  }
  STDMETHODIMP EnumFilters(IEnumFilters** e) override { return m_pInner->EnumFilters(e); }
  STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** f) override { return m_pInner->FindFilterByName(name, f); }
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Reconnect(IPin* pin) override { return m_pInner->Reconnect(pin); }
  STDMETHODIMP Disconnect(IPin* pin) override { return m_pInner->Disconnect(pin); }
  STDMETHODIMP SetDefaultSyncSource() override { return m_pInner->SetDefaultSyncSource(); }
  // IGraphBuilder
  STDMETHODIMP Connect(IPin* out, IPin* in) override { return m_pInner->Connect(out, in); }
  STDMETHODIMP Render(IPin* out) override { return m_pInner->Render(out); }
  STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR list) override { return m_pInner->RenderFile(file, list); }
  STDMETHODIMP AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** f) override {
    return m_pInner->AddSourceFilter(file, name, f);
  }
  STDMETHODIMP SetLogFile(DWORD_PTR file) override { return m_pInner->SetLogFile(file); }
  STDMETHODIMP Abort() override { return m_pInner->Abort(); }
  STDMETHODIMP ShouldOperationContinue() override { return m_pInner->ShouldOperationContinue(); }
  // IFilterGraph2
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker* m, IBindCtx* c, LPCWSTR name, IBaseFilter** f) override {
    return m_pInner->AddSourceFilterForMoniker(m, c, name, f);
  }
  STDMETHODIMP ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* pmt) override { return m_pInner->ReconnectEx(pin, pmt); }
  STDMETHODIMP RenderEx(IPin* pin, DWORD flags, DWORD* context) override {
    return m_pInner->RenderEx(pin, flags, context);
  }

 private:
  CFaultyGraph() = default;
  virtual ~CFaultyGraph();
  volatile LONG m_cRef = 1;
  IFilterGraph2* m_pInner = nullptr;
};
