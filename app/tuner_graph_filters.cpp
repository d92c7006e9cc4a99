// The tuner graph's building blocks: each adds one filter (made by its own creation function, or
// by COM for the platform's), keeps it in its slot, and takes it back again when a step of its
// own fails, so a slot never holds a filter its graph does not; the removers and the tuner.
#include <windows.h>
#include <oleauto.h>
#include <uuids.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/own_filters.h"
#include "common/format_text.h"
#include "dshow/sdk/bda_guids.h"

using Microsoft::WRL::ComPtr;

namespace {

// Makes one of the application's filters, or reports the creation message.
HRESULT MakeOwn(LPFNNewCOMObject create, IBaseFilter** filter) {
  // Shows nothing itself: the callers put up the message when the result is a failure.
  return CreateFilterInstance(create, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Adds a filter kept in a slot; on failure the slot is emptied (the graph does not hold it).
HRESULT AddKept(IGraphBuilder* graph, IBaseFilter*& field, const wchar_t* name) {
  // The graph takes a reference of its own, so the one in field remains ours to release. field is
  // a reference to the caller's member, which is how a failure leaves that member null.
  HRESULT hr = graph->AddFilter(field, name);
  if (FAILED(hr)) ReleaseAndNull(field);
  return hr;
}

// Reads the filter from the slot, so SetSlotFilter has to come before this call.
HRESULT AddSlot(IGraphBuilder* graph, CBDAFilterGraph& owner, int slot, const wchar_t* name) {
  HRESULT hr = graph->AddFilter(SlotFilter(owner, slot), name);
  if (FAILED(hr)) ReleaseSlot(owner, slot);
  return hr;
}

// Empties the slot whatever the graph answers, unlike RemoveReported, which keeps a filter that
// could not be removed. The graph call comes first because it still needs the slot's pointer.
void RemoveSlot(IGraphBuilder* graph, CBDAFilterGraph& owner, int slot) {
  if (graph && SlotFilter(owner, slot)) graph->RemoveFilter(SlotFilter(owner, slot));
  ReleaseSlot(owner, slot);
}

// Removes a filter of a slot; a failed removal shows its message and leaves it in its slot.
HRESULT RemoveReported(IGraphBuilder* graph, CBDAFilterGraph& owner, int slot, const char* message) {
  IBaseFilter* filter = SlotFilter(owner, slot);
  // An empty slot counts as success, so the removers can run after a build that stopped halfway.
  if (!filter) return S_OK;
  // Without a graph the filter counts as not removed: the message is shown and the slot stays
  // filled. message needs one %s for the error name.
  HRESULT hr = graph ? graph->RemoveFilter(filter) : E_POINTER;
  if (FAILED(hr)) {
    ShowErrorBox(message, GetHResultName(hr));
    return hr;
  }
  ReleaseSlot(owner, slot);
  return S_OK;
}

}  // namespace

HRESULT CBDAFilterGraph::AddNetworkProvider() {
  // Drops a filter left from an earlier build before the creation call writes over the pointer.
  ReleaseAndNull(networkProvider);
  HRESULT hr = MakeOwn(g_OwnFilters.networkProvider, &networkProvider);
  if (FAILED(hr)) {
    ShowErrorBox("Can't create network provider filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  // The provider is only added here; AddTuner makes its connection once there is a tuner filter to
  // connect to.
  hr = AddKept(tunerGraph, networkProvider, L"Tolvane Works Network Provider");
  if (FAILED(hr)) ShowErrorBox("Can't add network provider filter to graph. Error: %s", GetHResultName(hr));
  return hr;
}

// Adds the tee unconnected. BuildTunerGraph then joins its input to the end of the tuner chain and
// its outputs to the stream sink and the demux.
HRESULT CBDAFilterGraph::AddSmartTee() {
  ReleaseAndNull(smartTee);
  if (FAILED(MakeOwn(g_OwnFilters.tee, &smartTee))) {
    ShowErrorBox("Could not CoCreateInstance CLSID_TolvaneWorksTee\n");
    return E_FAIL;
  }
  HRESULT hr = AddKept(tunerGraph, smartTee, L"Smart Tee");
  if (FAILED(hr)) ShowErrorBox("Unable to add tee filter to graph\n");
  return hr;
}

HRESULT CBDAFilterGraph::AddTsSink() {
  // A local pointer takes the new filter, so a failed creation does not touch the slot. From
  // SetSlotFilter on, the slot holds it, and AddSlot empties the slot if the graph refuses the
  // filter.
  IBaseFilter* sink = nullptr;
  if (FAILED(MakeOwn(g_OwnFilters.streamSink, &sink))) {
    ShowErrorBox("Could not CoCreateInstance CLSID_Dump\n");
    return E_FAIL;
  }
  SetSlotFilter(*this, kSlotStreamSink, sink);
  HRESULT hr = AddSlot(tunerGraph, *this, kSlotStreamSink, L"TS Sink");
  if (FAILED(hr)) ShowErrorBox("Unable to add sink filter to graph\n");
  return hr;
}

// Leaves the demux unconnected, because its upstream differs: the end of the tuner chain for live
// viewing, the tee for time-shift.
HRESULT CBDAFilterGraph::AddDemux() {
  IBaseFilter* demux = nullptr;
  HRESULT hr = MakeOwn(g_OwnFilters.demux, &demux);
  if (FAILED(hr)) {
    ShowErrorBox("Can not create demultiplexer. Error %s", GetHResultName(hr));
    return E_FAIL;
  }
  SetSlotFilter(*this, kSlotDemux, demux);
  hr = AddSlot(tunerGraph, *this, kSlotDemux, L"Demux");
  if (FAILED(hr)) ShowErrorBox("Unable to add demultiplexer filter to graph\n");
  return hr;
}

HRESULT CBDAFilterGraph::AddSectionBuffer() {
  // packetBuffer is an interface of the section buffer filter, so the two are dropped together and
  // neither can refer to an older filter than the other.
  ReleaseAndNull(packetBuffer);
  ReleaseAndNull(sectionBuffer);
  HRESULT hr = MakeOwn(g_OwnFilters.sectionBuffer, &sectionBuffer);
  if (FAILED(hr)) {
    ShowErrorBox("Can't create Section Buffer. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  hr = AddKept(tunerGraph, sectionBuffer, L"Tolvane Works Section Buffer");
  // Returns at once because AddKept has already released the filter; the failures further down
  // still have it in the graph and share the cleanup at the end.
  if (FAILED(hr)) {
    ShowErrorBox("Can't add Section Buffer to graph. Error: %s\n", GetHResultName(hr));
    return hr;
  }
  // The demux must already be in its slot, which is why both build paths call AddDemux first.
  hr = ConnectFilters(SlotFilter(*this, kSlotDemux), sectionBuffer);
  if (FAILED(hr)) {
    ShowErrorBox("Can't connect Section Buffer to Demux.  Error: %s", GetHResultName(hr));
  } else {
    // A section buffer without this interface is treated as a failed step, so after success both
    // members are set.
    hr = sectionBuffer->QueryInterface(IID_IPacketBuffer, reinterpret_cast<void**>(&packetBuffer));
    if (FAILED(hr)) packetBuffer = nullptr;
  }
  if (FAILED(hr)) {
    // Reached when either the connection or the interface query failed. packetBuffer is null in
    // both cases, leaving just the filter to take out.
    tunerGraph->RemoveFilter(sectionBuffer);
    ReleaseAndNull(sectionBuffer);
  }
  return hr;
}

// Works on the graph it is given rather than on tunerGraph, so RemoveTextSource must be given the
// same one. The source is added but not connected here.
HRESULT CBDAFilterGraph::AddTextSource(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  IBaseFilter* source = nullptr;
  HRESULT hr = MakeOwn(g_OwnFilters.textSource, &source);
  if (FAILED(hr)) {
    ShowErrorBox("Can not create text source filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  SetSlotFilter(*this, kSlotTextSource, source);
  hr = AddSlot(graph, *this, kSlotTextSource, L"Text Source");
  if (FAILED(hr)) ShowErrorBox("Can not add text source filter to graph. Error: %s", GetHResultName(hr));
  return hr;
}

namespace {

// A time-shift sink with the video analyzer in front of it: how each is made and named.
struct SinkPair {
  // Both makers follow one contract: on success they hand over a reference that AddSinkPair puts
  // in a slot. The two messages are format strings with one %s for the error name.
  HRESULT (*makeAnalyzer)(IBaseFilter**);
  HRESULT (*makeSink)(IBaseFilter**);
  int sinkSlot;
  const wchar_t* sinkName;
  const char* sinkCreateMessage;
  const char* sinkAddMessage;
};

HRESULT MakeCom(const CLSID& clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Adds the analyzer (slot 12) and the sink; a failure takes the analyzer back.
HRESULT AddSinkPair(CBDAFilterGraph& g, const SinkPair& pair) {
  IBaseFilter* analyzer = nullptr;
  // The analyzer goes into the graph before the sink is created. This function connects neither of
  // them.
  HRESULT hr = pair.makeAnalyzer(&analyzer);
  if (FAILED(hr)) {
    ShowErrorBox("Can't create mpeg-2 video stream analyzer filter. Error %s", GetHResultName(hr));
    return hr;
  }
  SetSlotFilter(g, kSlotVideoAnalyzer, analyzer);
  hr = AddSlot(g.tunerGraph, g, kSlotVideoAnalyzer, L"Video Analyzer");
  // AddSlot has emptied the analyzer's slot and no sink exists yet, so there is nothing to take
  // back.
  if (FAILED(hr)) {
    ShowErrorBox("Can't add video analyzer filter graph. Error %s", GetHResultName(hr));
    return hr;
  }
  IBaseFilter* sink = nullptr;
  hr = pair.makeSink(&sink);
  if (FAILED(hr)) {
    ShowErrorBox(pair.sinkCreateMessage, GetHResultName(hr));
  } else {
    SetSlotFilter(g, pair.sinkSlot, sink);
    hr = AddSlot(g.tunerGraph, g, pair.sinkSlot, pair.sinkName);
    if (FAILED(hr)) ShowErrorBox(pair.sinkAddMessage, GetHResultName(hr));
  }
  // Covers a sink that could not be made as well as one the graph refused. In the second case
  // AddSlot has already emptied the sink's slot, so the analyzer alone remains to be removed.
  if (FAILED(hr)) RemoveSlot(g.tunerGraph, g, kSlotVideoAnalyzer);
  return hr;
}

}  // namespace

HRESULT CBDAFilterGraph::AddStreamBufferSink() {
  static const SinkPair kStreamBuffer = {[](IBaseFilter** f) { return MakeCom(CLSID_Mpeg2VideoStreamAnalyzer, f); },
                                         [](IBaseFilter** f) { return MakeCom(CLSID_StreamBufferSink, f); },
                                         kSlotStreamBufferSink,
                                         L"SB Sink",
                                         "Can't create stream buffer sink filter. Error %s",
                                         "can't add stream buffer sink filter to graph. Error %s"};
  // The lambdas capture nothing, which lets them convert to the plain function pointers of
  // SinkPair.
  return AddSinkPair(*this, kStreamBuffer);
}

HRESULT CBDAFilterGraph::AddTimeShiftSink() {
  // The own sink of recording format 0 and its video analyzer, made and named like the stream
  // buffer engine's pair.
  static const SinkPair kOwn = {[](IBaseFilter** f) { return MakeOwn(g_OwnFilters.videoAnalyzer, f); },
                                [](IBaseFilter** f) { return MakeOwn(g_OwnFilters.timeShiftSink, f); },
                                kSlotTimeShiftSink,
                                L"Time Shift Sink",
                                "Can not create time-shift sink filter. Error: %s",
                                "Can not add time-shift sink filter to graph. Error: %s"};
  // Both kinds of pair use the same analyzer slot, so a graph can hold one kind at a time;
  // timeShiftSinkKind records which. The makers read g_OwnFilters when they are called, not when
  // the static table is set up.
  return AddSinkPair(*this, kOwn);
}

// Reports success even if the graph refuses the removal, since the slot is emptied regardless.
HRESULT CBDAFilterGraph::RemoveDemux() {
  RemoveSlot(tunerGraph, *this, kSlotDemux);
  return S_OK;
}

HRESULT CBDAFilterGraph::RemoveSectionBuffer() {
  if (tunerGraph && sectionBuffer) tunerGraph->RemoveFilter(sectionBuffer);
  // Both pointers hold references to the filter, so each is released, after the graph has let go
  // of it.
  ReleaseAndNull(packetBuffer);
  ReleaseAndNull(sectionBuffer);
  return S_OK;
}

HRESULT CBDAFilterGraph::RemoveTsSink() {
  return RemoveReported(tunerGraph, *this, kSlotStreamSink, "Can't remove TS sink filter from graph. Error %s");
}

// With a null graph this just empties the slot.
HRESULT CBDAFilterGraph::RemoveTextSource(IGraphBuilder* graph) {
  RemoveSlot(graph, *this, kSlotTextSource);
  return S_OK;
}

HRESULT CBDAFilterGraph::RemoveStreamBufferSink() {
  HRESULT hr =
      RemoveReported(tunerGraph, *this, kSlotVideoAnalyzer, "Can not remove analyzer filter from graph. Error: %s");
  // A failure ends the removal here, with the sink still in its slot and the registry key open, so
  // a later call can go on from this point.
  if (FAILED(hr)) return hr;
  hr = RemoveReported(tunerGraph, *this, kSlotStreamBufferSink,
                      "Unable to remove stream buffer sink filter from graph. Error: %s");
  if (FAILED(hr)) return hr;
  // The key is closed after both filters are out, or when their slots were already empty. Nulling
  // it keeps a second call from closing it again.
  if (registryKey) {
    RegCloseKey(registryKey);
    registryKey = nullptr;
  }
  return S_OK;
}

// The counterpart of RemoveStreamBufferSink for the own sink. Callers choose between the two by
// timeShiftSinkKind, because the shared analyzer slot does not tell which sink is present.
HRESULT CBDAFilterGraph::RemoveBufferSink() {
  HRESULT hr =
      RemoveReported(tunerGraph, *this, kSlotVideoAnalyzer, "Can not remove analyzer filter from graph. Error: %s");
  if (FAILED(hr)) return hr;
  return RemoveReported(tunerGraph, *this, kSlotTimeShiftSink,
                        "Unable to remove MPEG-2 sink filter from graph. Error: %s");
}

// Turns the stored display name back into a moniker, binds the device's filter and connects it
// behind the network provider. Failures go to Trace rather than to an error box, and each one
// leaves tunerChain[0] empty once binding has been tried.
HRESULT CBDAFilterGraph::AddTuner() {
  ComPtr<IBindCtx> context;
  ComPtr<IMoniker> moniker;
  ULONG eaten = 0;
  HRESULT hr = CreateBindCtx(0, &context);
  if (SUCCEEDED(hr)) hr = MkParseDisplayName(context.Get(), displayName, &eaten, &moniker);
  if (FAILED(hr)) {
    Trace("Can not parse tuner display name. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  ReleaseAndNull(tunerChain[0]);
  hr = moniker->BindToObject(context.Get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&tunerChain[0]));
  if (FAILED(hr)) {
    // Keeps a later ReleaseAndNull from acting on whatever the failed call left there.
    tunerChain[0] = nullptr;
    Trace("Can not create tuner filter. Error: %s", GetHResultName(hr));
    return E_FAIL;
  }
  ComPtr<IPropertyBag> bag;
  hr = moniker->BindToStorage(context.Get(), nullptr, IID_PPV_ARGS(&bag));
  if (FAILED(hr)) {
    Trace("pIMoniker::BindToStorage() returned: %s", GetHResultName(hr));
    ReleaseAndNull(tunerChain[0]);
    return E_FAIL;
  }
  VARIANT name;
  VariantInit(&name);
  // The preset type asks the property bag for a string; the type is tested again after the read
  // because the text is used as a BSTR below.
  name.vt = VT_BSTR;
  hr = bag->Read(L"FriendlyName", &name, nullptr);
  if (FAILED(hr) || name.vt != VT_BSTR) {
    Trace("IPropertyBag::Read() returned: %s", GetHResultName(hr));
    VariantClear(&name);
    ReleaseAndNull(tunerChain[0]);
    return E_FAIL;
  }
  Trace("FriendlyName: %ls\n", name.bstrVal);
  hr = tunerGraph->AddFilter(tunerChain[0], name.bstrVal);
  // Cleared only now, because AddFilter still needed the string as the filter's name in the graph.
  VariantClear(&name);
  if (FAILED(hr)) {
    Trace("Can not add tuner filter to graph. Error: %s", GetHResultName(hr));
    ReleaseAndNull(tunerChain[0]);
    return E_FAIL;
  }
  hr = ConnectFilters(networkProvider, tunerChain[0]);
  if (FAILED(hr)) {
    Trace("ConnectFilters(0x%08X, 0x%08X) returned: %s\n", unsigned(reinterpret_cast<uintptr_t>(networkProvider)),
          unsigned(reinterpret_cast<uintptr_t>(tunerChain[0])), GetHResultName(hr));
    // The filter is in the graph by this point, so it has to be removed there before its reference
    // is dropped.
    tunerGraph->RemoveFilter(tunerChain[0]);
    ReleaseAndNull(tunerChain[0]);
    return E_FAIL;
  }
  tunerChainLength = 1;
  // Receiver components are optional: each one that connects extends the chain.
  if (SUCCEEDED(LoadFilter(KSCATEGORY_BDA_RECEIVER_COMPONENT, &tunerChain[1], tunerChain[0]))) {
    tunerChainLength = 2;
    // Tried only when the first component connected, and connected behind it. With none, one or
    // two components the chain length is 1, 2 or 3, which LastOfChain uses to find the end.
    if (SUCCEEDED(LoadFilter(KSCATEGORY_BDA_RECEIVER_COMPONENT, &tunerChain[2], tunerChain[1]))) tunerChainLength = 3;
  }
  return S_OK;
}

HRESULT CBDAFilterGraph::RemoveTuner() {
  // Every entry of the chain that holds a filter goes, whatever the state says: a failed build
  // of a reused graph comes here with TunerState 0.
  for (IBaseFilter*& filter : tunerChain) {
    // filter is a reference to the array entry, so ReleaseAndNull clears the entry itself and a
    // second call finds nothing to remove.
    if (tunerGraph && filter) tunerGraph->RemoveFilter(filter);
    ReleaseAndNull(filter);
  }
  tunerChainLength = 0;
  // Callers that still need the old state must test it before this call, as DestroyTunerGraph
  // does.
  tunerState = 0;
  return S_OK;
}

// Tries the devices of a category in turn and keeps the first whose filter connects to upstream.
// On success *slot owns a reference and the filter is in tunerGraph.
HRESULT CBDAFilterGraph::LoadFilter(REFGUID category, IBaseFilter** slot, IBaseFilter* upstream) {
  if (!slot) return E_POINTER;
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) {
    ShowErrorBox("LoadFilter(): Cannot CoCreate ICreateDevEnum");
    return hr;
  }
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(category, &monikers, 0);
  if (FAILED(hr)) {
    ShowErrorBox("LoadFilter(): Cannot CreateClassEnumerator");
    return hr;
  }
  // An empty category returns S_FALSE with a null enumerator, which the FAILED test above lets
  // through.
  if (hr != S_OK || !monikers) return E_FAIL;  // an empty category
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) {
      OutputDebugStringA("LoadFilter(): Cannot BindToStorage");
      moniker.Reset();
      continue;
    }
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    ComPtr<IBaseFilter> filter;
    // The conditions run left to right, so a device without a readable name is never bound.
    bool made = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter)));
    if (made) {
      hr = tunerGraph->AddFilter(filter.Get(), name.bstrVal);
      VariantClear(&name);
      // A graph that refuses the filter ends the whole search, whereas a filter that merely does
      // not connect lets it move on to the next device.
      if (FAILED(hr)) {
        OutputDebugStringA("Cannot add filter\n");
        return hr;
      }
      if (SUCCEEDED(ConnectFilters(upstream, filter.Get()))) {
        // What the slot held before is released first; Detach then hands over the local reference
        // without releasing it.
        ReleaseAndNull(*slot);
        *slot = filter.Detach();
        return S_OK;
      }
      // A filter that did not connect must leave the graph before the next is tried, or rejected
      // filters would pile up in it. If it cannot be removed, the search stops.
      hr = tunerGraph->RemoveFilter(filter.Get());
      if (FAILED(hr)) {
        OutputDebugStringA("Failed unloading Filter\n");
        return hr;
      }
    }
    // Frees the name of a device that could not be made. After a completed attempt the variant is
    // already empty and this does nothing.
    VariantClear(&name);
    moniker.Reset();
  }
  // No device connected. AddTuner takes this as the end of the chain, not as an error.
  return E_FAIL;
}
