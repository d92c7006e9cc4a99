// Plinth.dll in a Wine filter graph: loaded by file name as quillon loads it, fed by a source
// that replays a fixture stream with its per-picture times, recorded by a sink.
#include <gtest/gtest.h>
#include <windows.h>
#include <control.h>
#include <ocidl.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <string>
#include <thread>
#include <vector>

#include "dshow/mem_allocator.h"
#include "plinth/filter.h"
#include "plinth/input_pin.h"
#include "plinth/iplinth.h"
#include "plinth/output_pin.h"
#include "plinth/plinth_guids.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"
#include "tests/plinth/pes_source.h"
#include "tests/plinth/scc_reader.h"
#include "tests/plinth/ts_pes_reader.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(QUILLON_CAPTION_FIXTURES) + "/" + name; }

// Widens each char by itself, so the result is right only for ASCII text.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Plinth.dll, loaded by file name with no registration.
class PlinthLibrary {
 public:
  PlinthLibrary() { module_ = LoadLibraryW(Wide(QUILLON_PLINTH_DLL).c_str()); }
  ~PlinthLibrary() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE Module() const { return module_; }
  template <typename T>
  T Export(const char* name) const {
    // The step through void* avoids a direct cast between unrelated function types. A missing
    // export comes out as null, which callers can test.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  // Does by hand what CoCreateInstance does for a registered class: asks the DLL for its class
  // factory, then the factory for the object. The factory can go at once, since the object holds
  // its own reference.
  HRESULT Create(REFCLSID clsid, REFIID iid, void** out) const {
    auto get = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    if (!get) return E_NOINTERFACE;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, iid, out);
    factory->Release();
    return hr;
  }
  // The result code is dropped; a failed creation shows as a null pointer, so callers check that.
  IBaseFilter* CreateFilter() const {
    IBaseFilter* filter = nullptr;
    Create(CLSID_TolvaneWorksPlinth, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
  }

 private:
  HMODULE module_ = nullptr;
};

CMediaType VideoType(const GUID& subtype) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  return type;
}

// Follows the DLL's object count from outside: DllCanUnloadNow says S_OK before the filter exists,
// S_FALSE while it lives and S_OK again after its last release. A reference leaked in between
// would break the final two checks.
TEST(Plinth, ExportsAndObjects) {
  ComScope com;
  PlinthLibrary dll;
  ASSERT_NE(dll.Module(), nullptr);
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(dll.Export<FARPROC>(name), nullptr) << name;
  auto canUnload = dll.Export<HRESULT(WINAPI*)()>("DllCanUnloadNow");
  EXPECT_EQ(canUnload(), S_OK);

  IBaseFilter* filter = dll.CreateFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(CTestGraph::PinNames(filter), (std::vector<std::wstring>{L"MPEG-2 Video ES", L"Line 21"}));
  CLSID clsid;
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TolvaneWorksPlinth);

  // Each successful query adds a reference, which is given back at once so that the final Release
  // can reach 0.
  for (const IID* iid :
       {&IID_IPlinth, &IID_ISpecifyPropertyPages, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup}) {
    IUnknown* unk = nullptr;
    EXPECT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void**>(&unk)), S_OK);
    if (unk) unk->Release();
  }
  // Interfaces the filter must decline, with exactly E_NOINTERFACE.
  for (const IID* iid : {&IID_IMediaSeeking, &IID_IReferenceClock}) {
    IUnknown* unk = nullptr;
    EXPECT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void**>(&unk)), E_NOINTERFACE);
  }

  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID list{};
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_EQ(list.pElems[0], CLSID_TolvaneWorksPlinthProperties);
  // The page array comes from the COM task allocator and belongs to the caller.
  CoTaskMemFree(list.pElems);
  pages->Release();

  // GetParams writes nothing.
  IPlinth* plinth = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IPlinth, reinterpret_cast<void**>(&plinth)), S_OK);
  // Two different nonzero start values, so that clearing, copying or swapping them would show.
  INT32 params[2] = {7, 9};
  EXPECT_EQ(plinth->GetParams(params), S_OK);
  EXPECT_EQ(params[0], 7);
  EXPECT_EQ(params[1], 9);
  EXPECT_EQ(plinth->SetParams(0x100000002LL), S_OK);
  plinth->Release();

  EXPECT_EQ(filter->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
}

// Uses the CFilter class linked into the test instead of the DLL, because the pin methods called
// here are not part of IBaseFilter.
TEST(Plinth, PinsAndTypes) {
  ComScope com;
  HRESULT hr = E_FAIL;
  CFilter* plinth = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  IBaseFilter* filter = plinth;
  // A new filter starts with no references. This takes the first, so the single Release at the end
  // brings the count to 0 and destroys it.
  filter->AddRef();
  EXPECT_EQ(plinth->GetPin(2), nullptr);
  EXPECT_EQ(plinth->GetPin(-1), nullptr);
  CMediaType type;
  COutputPin* out = plinth->OutputPin();
  EXPECT_EQ(out->GetMediaType(-1, &type), E_INVALIDARG);
  // Running past the last type is a success code, so a plain FAILED test would miss it; the value
  // itself has to be compared.
  EXPECT_EQ(out->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  ASSERT_EQ(out->GetMediaType(0, &type), S_OK);
  EXPECT_EQ(*type.Type(), MEDIATYPE_AUXLine21Data);
  EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_Line21_BytePair);
  EXPECT_EQ(type.GetSampleSize(), 256u);
  // The output refuses to work before the input is connected.
  EXPECT_EQ(out->CheckMediaType(&type), S_FALSE);
  EXPECT_EQ(out->QueryAccept(&type), S_FALSE);
  EXPECT_EQ(out->QueryAccept(nullptr), E_POINTER);
  ALLOCATOR_PROPERTIES request{};
  // The null allocator shows that the missing input is reported before the allocator is touched.
  EXPECT_EQ(out->DecideBufferSize(nullptr, &request), E_UNEXPECTED);

  CMediaType mpeg2 = VideoType(MEDIASUBTYPE_MPEG2_VIDEO), h264 = VideoType(kMediaSubtypeH264),
             mpeg1 = VideoType(MEDIASUBTYPE_MPEG1Payload);
  IPin* in = plinth->InputPin();
  // H.264 is accepted although it yields no captions, which H264ConnectsAndYieldsNothing relies
  // on; MPEG-1 payload is turned away.
  EXPECT_EQ(in->QueryAccept(&mpeg2), S_OK);
  EXPECT_EQ(in->QueryAccept(&h264), S_OK);
  EXPECT_EQ(in->QueryAccept(&mpeg1), S_FALSE);
  EXPECT_EQ(filter->Release(), 0u);
}

// An allocator that never grants more than ten buffers.
class CTenBufferAllocator : public CMemAllocator {
 public:
  CTenBufferAllocator(HRESULT* phr) : CMemAllocator(L"Ten", nullptr, phr) {}
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    // The cap is applied to a copy, so the caller's request stays as it was. The call still
    // succeeds with ten buffers, and only the actual properties reveal the shortfall.
    ALLOCATOR_PROPERTIES capped = *request;
    if (capped.cBuffers > 10) capped.cBuffers = 10;
    return CMemAllocator::SetProperties(&capped, actual);
  }
};

// Source, plinth and sink in one graph, added but not connected, so that each test picks the order
// of connection. Members are destroyed in reverse order: the graph goes before the DLL whose code
// its filters run, and COM closes last.
struct PlinthGraph {
  ComScope com;
  PlinthLibrary dll;
  CTestGraph graph;
  IBaseFilter* plinth = nullptr;
  CPesSource* source = nullptr;
  CRecordingSink* sink = nullptr;

  PlinthGraph(const CMediaType& type, std::vector<PesUnit> units, RecordingSinkConfig config = {}, bool loop = false) {
    // EXPECT is used throughout because the ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(graph.Init(), S_OK);
    plinth = dll.CreateFilter();
    EXPECT_NE(plinth, nullptr);
    source = CPesSource::Create(type, std::move(units), loop);
    // The fixture keeps its own reference to the source and to the sink, so tests can still read
    // them whatever the graph releases.
    source->AddRef();
    sink = CRecordingSink::Create(config);
    sink->AddRef();
    EXPECT_EQ(graph.Add(source, L"Source"), S_OK);
    EXPECT_EQ(graph.Add(plinth, L"CCParser"), S_OK);
    EXPECT_EQ(graph.Add(sink, L"Sink"), S_OK);
  }
  ~PlinthGraph() {
    // The graph lets go of the filters first, then the fixture drops its own references. The DLL
    // is still loaded here, since members are destroyed after this body.
    graph.Teardown();
    sink->Release();
    source->Release();
    if (plinth) plinth->Release();
  }
  HRESULT ConnectInput() { return graph.Connect(source, L"Out", plinth, L"MPEG-2 Video ES"); }
  HRESULT ConnectOutput() { return graph.Connect(plinth, L"Line 21", sink, L"In"); }
};

std::vector<PesUnit> FixtureUnits(const char* name) {
  return ReadVideoPes(ReadFileBytes(Fixture(std::string(name) + ".ts")));
}

// Both queue modes: the sink's Receive may block (queue thread) or not (streaming thread).
class PlinthQueueMode : public ::testing::TestWithParam<bool> {};

// Compares the delivered samples with the SCC file one by one: same count, same bytes, matching
// time steps and the expected delivering thread.
TEST_P(PlinthQueueMode, DeliversTheOracleCaptionsWithPictureTimes) {
  bool canBlock = GetParam();
  auto scc = ReadFileBytes(Fixture("mixed.scc"));
  std::vector<SccLine> oracle = ParseScc(std::string(scc.begin(), scc.end()));
  RecordingSinkConfig config;
  config.receiveCanBlock = canBlock;
  PlinthGraph g(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("mixed"), config);

  // The output pin connects only after the input.
  EXPECT_TRUE(FAILED(g.ConnectOutput()));
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(g.sink->WaitForEndOfStream(10000));

  std::vector<SinkEvent> samples = g.sink->Samples();
  // Stops the test on a mismatch, because the loop indexes the oracle by sample number.
  ASSERT_EQ(samples.size(), oracle.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].bytes, oracle[i].bytes) << i;
    EXPECT_TRUE(samples[i].hasTime && samples[i].hasStop);
    EXPECT_EQ(samples[i].stop, samples[i].start + 1);
    EXPECT_TRUE(samples[i].syncPoint);
    EXPECT_FALSE(samples[i].discontinuity);
    // Times are in units of 100 ns, so a frame lasts about 333666.7. Lines two frames apart should
    // differ by 667333.4, and the tolerance of 1.5 absorbs the rounding of both stamps to whole
    // units. The first sample has no predecessor to compare with.
    if (i > 0 && i + 1 < samples.size()) {
      // Display order (the SCC writer stamps its last line one frame early): each displayed frame 1001/30000 s after
      // the one before.
      EXPECT_NEAR(double(samples[i].start - samples[i - 1].start), (oracle[i].frame - oracle[i - 1].frame) * 333666.7,
                  1.5)
          << i;
    }
    // The id that the source stored when its worker started. Equality means that captions were
    // delivered inside the source's own call; a different id means that they passed through the
    // queue's thread.
    DWORD worker = g.source->OutputPin()->WorkerThreadId();
    if (canBlock) {
      EXPECT_NE(samples[i].threadId, worker);
    } else {
      EXPECT_EQ(samples[i].threadId, worker);
    }
  }
  // The last oracle line carries the SCC writer's own rounding; the sample times are exact.
  EXPECT_EQ(samples.front().start, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlinthQueueMode, ::testing::Values(false, true));

// Ten buffers are too few: the pin refuses the allocator (and the base negotiation then
// falls back to the pin's own).
TEST(Plinth, TenBufferAllocatorIsRefused) {
  ComScope com;
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  HRESULT hr = E_FAIL;
  CFilter* plinth = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  IBaseFilter* filter = plinth;
  filter->AddRef();
  CPesSource* source = CPesSource::Create(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("bf2"));
  source->AddRef();
  ASSERT_EQ(graph.Add(source, L"Source"), S_OK);
  ASSERT_EQ(graph.Add(filter, L"CCParser"), S_OK);
  // Needed before the direct calls below, as DecideBufferSize answers E_UNEXPECTED while the input
  // is unconnected.
  ASSERT_EQ(graph.Connect(source, L"Out", filter, L"MPEG-2 Video ES"), S_OK);

  // A new allocator has no references; the query takes the first one, so the single Release below
  // destroys it.
  IMemAllocator* ten = nullptr;
  (new CTenBufferAllocator(&hr))->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&ten));
  // All zero, so the 20 buffers of 256 bytes found below come from the pin and not from a demand
  // of the other side.
  ALLOCATOR_PROPERTIES request{};
  // The allocator reports success with ten buffers, so E_FAIL shows that the pin compares the
  // granted count with its need.
  EXPECT_EQ(plinth->OutputPin()->DecideBufferSize(ten, &request), E_FAIL);
  ten->Release();
  IMemAllocator* enough = nullptr;
  (new CMemAllocator(L"Enough", nullptr, &hr))
      ->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&enough));
  EXPECT_EQ(plinth->OutputPin()->DecideBufferSize(enough, &request), S_OK);
  ALLOCATOR_PROPERTIES actual{};
  enough->GetProperties(&actual);
  EXPECT_EQ(actual.cBuffers, 20);
  EXPECT_EQ(actual.cbBuffer, 256);
  enough->Release();

  graph.Teardown();
  source->Release();
  filter->Release();
}

// An allocator that cannot be committed fails the activation instead of passing for success.
TEST(Plinth, ActivationFailureIsReported) {
  PlinthGraph g(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("bf2"));
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(), S_OK);
  IMemAllocator* allocator = g.sink->NotifiedAllocator();
  ASSERT_NE(allocator, nullptr);
  ALLOCATOR_PROPERTIES none{}, actual{}, was{};
  // Kept so that the same connection can be repaired afterwards without reconnecting.
  allocator->GetProperties(&was);
  // Zero buffers of zero bytes are accepted here; the error appears only when the allocator is
  // committed during activation.
  ASSERT_EQ(allocator->SetProperties(&none, &actual), S_OK);
  // Pauses plinth alone, so the code comes straight from the filter and not through the graph.
  EXPECT_EQ(g.plinth->Pause(), VFW_E_SIZENOTSET);
  // Stop must succeed after the failed Pause and leave the filter able to start again; the full
  // run below, with its 30 samples, proves it.
  EXPECT_EQ(g.plinth->Stop(), S_OK);
  ASSERT_EQ(allocator->SetProperties(&was, &actual), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  EXPECT_TRUE(g.sink->WaitForEndOfStream(10000));
  EXPECT_EQ(g.sink->SampleCount(), 30u);
}

TEST(Plinth, H264ConnectsAndYieldsNothing) {
  PlinthGraph g(VideoType(kMediaSubtypeH264), FixtureUnits("h264"));
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(g.sink->WaitForEndOfStream(10000));
  // Shows that the stream really flowed. Without this, a source stalled at the start would also
  // give zero captions.
  EXPECT_GT(g.source->OutputPin()->Delivered(), 5);
  EXPECT_EQ(g.sink->SampleCount(), 0u);
}

// BeginFlush returns only once the Receive in progress has finished.
TEST(Plinth, FlushWaitsForReceive) {
  RecordingSinkConfig config;
  config.blockReceive = true;
  config.receiveCanBlock = true;  // plinth's queue thread waits in the sink's Receive
  // The source loops, so it cannot run out of units before plinth's buffers are used up.
  PlinthGraph g(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("bf2"), config, true);
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return g.sink->BlockedReceives() > 0; }));
  // The queued samples hold all twenty of plinth's buffers: its Receive waits for one.
  LONG delivered = 0;
  // Two readings 100 ms apart that agree mean that the source is stuck in its delivery call. The
  // later reading is kept for the comparison after the flush.
  ASSERT_TRUE(WaitUntil([&] {
    LONG now = g.source->OutputPin()->Delivered();
    Sleep(100);
    delivered = g.source->OutputPin()->Delivered();
    return now == delivered;
  }));
  IPin* in = nullptr;
  ASSERT_EQ(g.plinth->FindPin(L"MPEG-2 Video ES", &in), S_OK);
  // The flush frees the queued samples and the sink; the Receive waiting for a buffer wakes,
  // and BeginFlush comes back only after it has left.
  EXPECT_EQ(in->BeginFlush(), S_OK);
  // The count never falls during a run, since only activation resets it; it may rise if the woken
  // call returns success.
  EXPECT_GE(g.source->OutputPin()->Delivered(), delivered);
  EXPECT_TRUE(WaitUntil([&] { return g.sink->BlockedReceives() == 0; }));
  EXPECT_EQ(in->EndFlush(), S_OK);
  // Both halves of the flush must have reached the sink, not just have been handled inside plinth.
  std::vector<SinkEvent> events = g.sink->Events();
  bool begin = false, end = false;
  for (const SinkEvent& e : events) {
    begin |= e.kind == SinkEvent::BeginFlush;
    end |= e.kind == SinkEvent::EndFlush;
  }
  EXPECT_TRUE(begin && end);
  // Nothing is left wedged: the graph stops and streams again.
  g.sink->ReleaseReceive();
  ASSERT_EQ(g.graph.Stop(), S_OK);
  // Cleared after the stop and before the new run, so that the five samples awaited below can only
  // be new ones.
  g.sink->Clear();
  ASSERT_EQ(g.graph.Run(), S_OK);
  EXPECT_TRUE(g.sink->WaitForSamples(5));
  in->Release();
}

// Segments reach the Line 21 decoder.
TEST(Plinth, NewSegmentIsPassedOn) {
  PlinthGraph g(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("bf2"));
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(), S_OK);
  // The segment is sent with the pins active but the graph not yet running.
  ASSERT_EQ(g.graph.Pause(), S_OK);
  IPin* in = nullptr;
  ASSERT_EQ(g.plinth->FindPin(L"MPEG-2 Video ES", &in), S_OK);
  EXPECT_EQ(in->NewSegment(1000, 2000, 1.0), S_OK);
  in->Release();
  // Polls, as the segment may reach the sink after NewSegment has returned.
  ASSERT_TRUE(WaitUntil([&] { return g.sink->CountOf(SinkEvent::NewSegment) > 0; }));
  for (const SinkEvent& e : g.sink->Events()) {
    // Each recorded segment is checked, so an additional one with other limits would fail the test
    // too.
    if (e.kind == SinkEvent::NewSegment) {
      EXPECT_EQ(e.start, 1000);
      EXPECT_EQ(e.stop, 2000);
    }
  }
}

// Stop races the streaming thread: never a crash, a hang or a queue used after deletion.
TEST(Plinth, StopWhileStreaming) {
  // The two modes stop in different places: with false, delivery runs on the source's thread and
  // can starve for buffers; with true, it runs on the queue's thread.
  for (bool canBlock : {false, true}) {
    RecordingSinkConfig config;
    config.receiveCanBlock = canBlock;
    config.holdSamples = !canBlock;  // runs plinth's buffers dry, so Receive waits for one
    PlinthGraph g(VideoType(MEDIASUBTYPE_MPEG2_VIDEO), FixtureUnits("bf2"), config, true);
    ASSERT_EQ(g.ConnectInput(), S_OK);
    ASSERT_EQ(g.ConnectOutput(), S_OK);
    for (int round = 0; round < 150; ++round) {
      ASSERT_EQ(g.graph.Run(), S_OK);
      LONG before = g.source->OutputPin()->Delivered();
      // Varies the moment of the stop: round 0 waits for one more delivered unit, round 4 for
      // five, then the cycle repeats. The result is ignored on purpose, because with all buffers
      // held the source may not advance and the 100 ms limit ends the wait.
      WaitUntil([&] { return g.source->OutputPin()->Delivered() > before + (round % 5); }, 100);
      ASSERT_EQ(g.graph.Stop(), S_OK) << round;
      // Held buffers return only every tenth round, so stops happen both with samples flowing and
      // with the allocator empty.
      if (round % 10 == 0) g.sink->ReleaseHeldSamples();
    }
    g.sink->ReleaseHeldSamples();
    // Guards against passing all rounds without a single caption having been delivered.
    EXPECT_GT(g.sink->SampleCount(), 0u);
  }
}

// A null name reads the key's default value. A missing key or value, or text longer than the
// buffer, gives a marker that differs from an empty string.
std::wstring RegistryValue(const std::wstring& key, const wchar_t* name) {
  WCHAR value[MAX_PATH] = L"";
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
    return L"<none>";
  return value;
}

DWORD RunRegsvr32(const std::wstring& args) {
  std::wstring line = L"regsvr32.exe /s " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant. A process that cannot start returns DWORD(-1), which no caller takes for success.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return DWORD(-1);
  // If the minute runs out, the exit code read below is STILL_ACTIVE, which is not 0, so the
  // caller sees a failure.
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(Plinth, Regsvr32RegistersAndRemoves) {
  std::wstring path = Wide(QUILLON_PLINTH_DLL);
  // regsvr32 reads a slash as the start of a switch, so the path is given backslashes; the quotes
  // added later keep a path with spaces in one piece.
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  const std::wstring filterKey = L"CLSID\\{25C27591-171D-41EE-B715-B122D54550EF}";
  const std::wstring pageKey = L"CLSID\\{677BA5C4-231C-4A08-BFEB-6F86878B657B}";

  // A failed registration ends the test here, since every later check depends on it.
  ASSERT_EQ(RunRegsvr32(L"\"" + path + L"\""), 0u);
  EXPECT_EQ(RegistryValue(filterKey, nullptr), L"Tolvane Works MPEG-2 Video Decoder");
  EXPECT_EQ(RegistryValue(pageKey, nullptr), L"Tolvane Works MPEG-2 Video Decoder Properties");
  EXPECT_EQ(RegistryValue(filterKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  std::wstring server = RegistryValue(filterKey + L"\\InprocServer32", nullptr);
  EXPECT_NE(server.find(L"Plinth.dll"), std::wstring::npos) << std::string(server.begin(), server.end());
  // The filter mapper knows it under the DirectShow filters category.
  const std::wstring instance =
      L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{25C27591-171D-41EE-B715-B122D54550EF}";
  EXPECT_EQ(RegistryValue(instance, L"FriendlyName"), L"Tolvane Works Plinth");
  EXPECT_EQ(RegistryValue(instance, L"CLSID"), L"{25C27591-171D-41EE-B715-B122D54550EF}");

  {
    // Registered, the filter is also made through COM.
    ComScope com;
    // The inner scope ends COM before the unregistration below, and the filter is released before
    // that.
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TolvaneWorksPlinth, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              S_OK);
    if (filter) filter->Release();
  }

  ASSERT_EQ(RunRegsvr32(L"/u \"" + path + L"\""), 0u);
  // The same keys held names above, so the marker now shows that they were removed and not that
  // the lookup is wrong.
  EXPECT_EQ(RegistryValue(filterKey, nullptr), L"<none>");
  EXPECT_EQ(RegistryValue(pageKey, nullptr), L"<none>");
  EXPECT_EQ(RegistryValue(instance, L"FriendlyName"), L"<none>");
}

}  // namespace
