// The section buffer in a Wine filter graph: a source feeding section samples, a stand-in for
// the network provider answering the tuned channel.
#include "filters/psi_parser_filter.h"

#include <uuids.h>

#include <gtest/gtest.h>

#include <vector>

#include "dshow/mem_allocator.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"
#include "tests/tables/section_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the network provider: a pinless filter with its class id and INetworkProvider.
class CFakeProvider : public CBaseFilter, public INetworkProvider {
 public:
  // The base class is built before m_Lock, which is fine because it only stores the lock's address
  // at this point.
  CFakeProvider() : CBaseFilter(TEXT("fake provider"), nullptr, &m_Lock, CLSID_TolvaneWorksNetworkProvider) {}
  // Both base classes declare the IUnknown methods. The macro defines one set that forwards to the
  // owner, which is this object itself as no outer unknown is passed.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // GetInterface adds the reference the caller must release. Other interfaces fall through to
    // the base filter.
    if (IsEqualIID(riid, IID_INetworkProvider)) return GetInterface(static_cast<INetworkProvider*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  STDMETHODIMP GetParameters(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParameters(LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetStreamPids(LONG, LONG, LONG, LONG, LONG, BOOLEAN) override { return E_NOTIMPL; }
  STDMETHODIMP MapPsiPids(const ULONG*, ULONG, BOOLEAN) override { return E_NOTIMPL; }
  STDMETHODIMP ClearPidMaps() override { return E_NOTIMPL; }
  STDMETHODIMP SelectChannel(LONG, LONG, LONG) override { return E_NOTIMPL; }
  // The outputs are written even when channelResult is a failure, so a test can change the values
  // and the result independently between two deliveries.
  STDMETHODIMP GetCurrentChannel(LONG* map, LONG* physical, LONG* modulation) override {
    *map = channelMap;
    *physical = physicalChannel;
    *modulation = modulationValue;
    return channelResult;
  }
  STDMETHODIMP GetModulationCaps(LONG* mask) override {
    *mask = 1;
    return S_OK;
  }
  // The defaults describe a tuned channel, and tests expect these same three numbers as the stamps
  // on popped sections. A physical channel of 0 plays the part of nothing being tuned.
  LONG channelMap = 1, physicalChannel = 30, modulationValue = 4;
  HRESULT channelResult = S_OK;

 private:
  CCritSec m_Lock;
};

// The payload counts 0, 1, 2 and so on. Equal arguments give equal bytes, so tests build a section
// again to compare it with what was popped, and vary the extension or the payload length to tell
// sections apart.
Bytes Section(uint8_t tableId, uint16_t extension = 1, int payload = 4) {
  SectionBuilder b;
  b.tableId = tableId;
  b.extension = extension;
  for (int i = 0; i < payload; ++i) b.Bytes({i});
  return b.Build();
}

// Most tests hand samples to the section buffer themselves through Deliver and read them back with
// Pop. The push source is there to make the connection, and only the streaming test gives it data.
class SectionBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(graph.Init());
    HRESULT hr = E_FAIL;
    CUnknown* unknown = CPsiParserFilter::CreateInstance(nullptr, &hr);
    ASSERT_HRESULT_SUCCEEDED(hr);
    ASSERT_HRESULT_SUCCEEDED(unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPacketBuffer, reinterpret_cast<void**>(&buffer)));
    provider = new CFakeProvider();
    // A new base-class object starts with a count of zero. This reference keeps the provider alive
    // after the graph lets go of it, until TearDown gives it back.
    provider->NonDelegatingAddRef();
    PushSourceConfig config;
    config.type.InitMediaType();
    config.type.SetType(&MEDIATYPE_Mpeg2Sections);
    config.type.SetSubtype(&MEDIASUBTYPE_None);
    source = CPushSource::Create(config);
    source->Filter()->AddRef();
    allocator = new CMemAllocator(TEXT("test allocator"), nullptr, &hr);
    allocator->AddRef();
    // Four buffers are enough for hundreds of deliveries only because each sample comes back after
    // Receive. Should the filter hold on to samples, GetBuffer would wait for ever on the fifth.
    ALLOCATOR_PROPERTIES want = {4, 65536, 1, 0}, got;
    allocator->SetProperties(&want, &got);
    // GetBuffer fails on an allocator that is not committed, so this has to come before the first
    // Deliver.
    allocator->Commit();
  }
  void TearDown() override {
    graph.Teardown();
    allocator->Decommit();
    allocator->Release();
    if (buffer) buffer->Release();
    if (filter) filter->Release();
    provider->NonDelegatingRelease();
    source->Filter()->Release();
  }
  // The provider must be in the graph before Connect, which fails without one. A failed assertion
  // leaves only this function, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  void BuildGraph() {
    ASSERT_HRESULT_SUCCEEDED(graph.Add(static_cast<IBaseFilter*>(provider), L"Tolvane Works Network Provider"));
    ASSERT_HRESULT_SUCCEEDED(graph.Add(source->Filter(), L"source"));
    ASSERT_HRESULT_SUCCEEDED(graph.Add(filter, L"Tolvane Works Section Buffer"));
    ASSERT_HRESULT_SUCCEEDED(graph.Connect(source->Filter(), L"Out", filter, L"Input"));
    // Deliver needs the graph out of the stopped state, and the input pointer that is fetched
    // below.
    ASSERT_HRESULT_SUCCEEDED(graph.Pause());
    IPin* pin = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CTestGraph::FindPin(filter, L"Input", &pin));
    pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    pin->Release();
  }
  // Delivers one section sample with the PID in the type-specific flags, as the demultiplexer's
  // section pin does; the sample's length is the bytes' unless given.
  HRESULT Deliver(const Bytes& bytes, uint16_t pid, long length = -1) {
    IMediaSample* sample = nullptr;
    if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return E_FAIL;
    BYTE* p;
    sample->GetPointer(&p);
    // The bytes are copied whole even when a shorter length is given, so the rest of the section
    // stays in the buffer behind the sample's end. They must fit the 65,536 bytes of one buffer.
    memcpy(p, bytes.data(), bytes.size());
    sample->SetActualDataLength(length < 0 ? long(bytes.size()) : length);
    IMediaSample2* s2;
    sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2));
    AM_SAMPLE2_PROPERTIES props = {};
    // The properties are read first so that only the flags change when the structure is written
    // back. It also carries the data length, so the length has to be set before this read.
    s2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
    props.dwTypeSpecificFlags = pid;
    s2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
    s2->Release();
    // The call goes straight into the filter on the test's thread. When it returns, the section
    // has been queued or dropped, and a test can pop without waiting.
    HRESULT hr = input->Receive(sample);
    sample->Release();
    return hr;
  }
  struct Popped {
    Bytes bytes;
    LONG map, physical, modulation, tsid;
    WORD pid;
  };
  // The filter hands over a block from the COM task allocator that the caller owns, so the bytes
  // are copied out and the block is freed here. Any result but S_OK counts as an empty queue.
  bool Pop(Popped& out) {
    BYTE* data = nullptr;
    LONG length = 0;
    HRESULT hr = buffer->GetNextSection(&data, &length, &out.map, &out.physical, &out.modulation, &out.tsid, &out.pid);
    if (hr != S_OK) return false;
    out.bytes.assign(data, data + length);
    CoTaskMemFree(data);
    return true;
  }
  std::vector<Popped> PopAll() {
    std::vector<Popped> all;
    Popped p;
    while (Pop(p)) all.push_back(p);
    return all;
  }

  ComScope com;
  CTestGraph graph;
  IBaseFilter* filter = nullptr;
  IPacketBuffer* buffer = nullptr;
  CFakeProvider* provider = nullptr;
  CPushSource* source = nullptr;
  CMemAllocator* allocator = nullptr;
  IMemInputPin* input = nullptr;
};

// Both the table id and the PID decide: 0xC7 is kept on 0x1FFB and dropped on 0x0100. The stream
// id stamp stays -1 even though a table 0x00 section on PID 0 is among those delivered.
TEST_F(SectionBuffer, KeepsTheTablesOfItsFilterWithTheirStamps) {
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  struct Case {
    uint8_t tableId;
    uint16_t pid;
    bool kept;
  };
  const Case cases[] = {
      {0x00, 0x0000, true},  {0x00, 0x0010, false}, {0x01, 0x0000, true},  {0x02, 0x0123, true},  {0x42, 0x0011, true},
      {0x4E, 0x0012, true},  {0x6F, 0x0012, true},  {0x70, 0x0014, false}, {0xC2, 0x1FFC, true},  {0xC6, 0x1FFB, false},
      {0xC7, 0x1FFB, true},  {0xC7, 0x0100, false}, {0xC8, 0x1FFB, true},  {0xC9, 0x0031, false}, {0xCA, 0x1FFB, true},
      {0xCB, 0x1D00, true},  {0xCC, 0x1E00, true},  {0xCD, 0x1FFB, true},  {0xCD, 0x0100, false}, {0xD3, 0x0200, true},
      {0xD7, 0x0200, false}, {0x03, 0x0000, false},
  };
  // A dropped section still answers S_OK, so only the queue shows what was kept. All 22 cases go
  // in before the first pop, which checks the order too.
  for (const Case& c : cases) ASSERT_EQ(Deliver(Section(c.tableId), c.pid), S_OK);
  std::vector<Popped> popped = PopAll();
  size_t at = 0;
  for (const Case& c : cases) {
    // The position moves on only for kept cases: the second case is dropped, so position 1 is
    // compared with the third. It ends at 14.
    if (!c.kept) continue;
    ASSERT_LT(at, popped.size()) << int(c.tableId);
    EXPECT_EQ(popped[at].bytes, Section(c.tableId)) << int(c.tableId);
    EXPECT_EQ(popped[at].pid, c.pid);
    EXPECT_EQ(popped[at].map, 1);
    EXPECT_EQ(popped[at].physical, 30);
    EXPECT_EQ(popped[at].modulation, 4);
    EXPECT_EQ(popped[at].tsid, -1);
    ++at;
  }
  // Catches sections left over in the queue, which the loop alone would not notice.
  EXPECT_EQ(at, popped.size());
}

TEST_F(SectionBuffer, DropsBadCrcShortSamplesAndSectionsWhileNothingIsTuned) {
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  Bytes bad = Section(0xCB);
  // One flipped bit in the last byte, which is part of the CRC, leaves the rest of the section
  // intact.
  bad.back() ^= 1;
  EXPECT_EQ(Deliver(bad, 0x1D00), S_OK);
  EXPECT_EQ(Deliver(Bytes{0xCB, 0xF0, 0x00}, 0x1D00), S_OK);  // shorter than a CRC
  // Shorter than a CRC, though the bytes behind its end make a whole section whose CRC passes.
  for (long length = 0; length < 4; ++length) EXPECT_EQ(Deliver(Section(0xCB), 0x1D00, length), S_OK);
  // With no channel tuned the section is dropped quietly with S_OK, while a failure of the channel
  // query below comes back to the sender as it is.
  provider->physicalChannel = 0;
  EXPECT_EQ(Deliver(Section(0xCB), 0x1D00), S_OK);
  provider->physicalChannel = 30;
  provider->channelResult = E_UNEXPECTED;
  EXPECT_EQ(Deliver(Section(0xCB), 0x1D00), E_UNEXPECTED);
  provider->channelResult = S_OK;
  // Eight payload bytes instead of four make this section differ from those before it, so the
  // single survivor is known to be this one.
  EXPECT_EQ(Deliver(Section(0xCB, 8), 0x1D00), S_OK);
  std::vector<Popped> popped = PopAll();
  ASSERT_EQ(popped.size(), 1u);
  EXPECT_EQ(popped[0].bytes, Section(0xCB, 8));
}

TEST_F(SectionBuffer, HoldsAtMost256SectionsInArrivalOrder) {
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  // Extensions 0 to 256 are sent. The queue is full after 255, and the last one is dropped
  // although Receive still answers S_OK. Popping 0 then leaves 255 sections, and 999 takes the
  // free place at the end.
  for (int i = 0; i < 257; ++i) ASSERT_EQ(Deliver(Section(0xCB, uint16_t(i)), 0x1D00), S_OK);
  Popped first;
  ASSERT_TRUE(Pop(first));
  EXPECT_EQ(first.bytes, Section(0xCB, 0));
  ASSERT_EQ(Deliver(Section(0xCB, 999), 0x1D00), S_OK);  // room again after a pop
  std::vector<Popped> rest = PopAll();
  ASSERT_EQ(rest.size(), 256u);
  EXPECT_EQ(rest[0].bytes, Section(0xCB, 1));
  EXPECT_EQ(rest[254].bytes, Section(0xCB, 255));
  EXPECT_EQ(rest[255].bytes, Section(0xCB, 999));  // the 257th was dropped

  // Empty: E_FAIL, outputs untouched.
  BYTE* data = reinterpret_cast<BYTE*>(0x1234);
  LONG length = 7, map = 7, physical = 7, modulation = 7, tsid = 7;
  WORD pid = 7;
  EXPECT_EQ(buffer->GetNextSection(&data, &length, &map, &physical, &modulation, &tsid, &pid), E_FAIL);
  EXPECT_EQ(data, reinterpret_cast<BYTE*>(0x1234));
  // Six outputs of 7 add up to 42, so a change to one of them shows in the sum.
  EXPECT_EQ(length + map + physical + modulation + tsid + pid, 42);
  // The queue is still empty, so E_POINTER instead of E_FAIL shows that the null check comes
  // first.
  EXPECT_EQ(buffer->GetNextSection(nullptr, &length, &map, &physical, &modulation, &tsid, &pid), E_POINTER);
}

TEST_F(SectionBuffer, FlushDropsTheQueue) {
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  ASSERT_EQ(Deliver(Section(0xCB), 0x1D00), S_OK);
  IPin* pin = nullptr;
  CTestGraph::FindPin(filter, L"Input", &pin);
  // The flush is called on the input pin directly, as an upstream filter would do it. Both halves
  // are needed, since a pin left between them goes on refusing samples.
  pin->BeginFlush();
  pin->EndFlush();
  pin->Release();
  EXPECT_TRUE(PopAll().empty());
}

TEST_F(SectionBuffer, SectionsStreamedByASourceCarryThePidOfTheirSamples) {
  Bytes eit = Section(0xCB, 42, 20);
  // The source is set up before BuildGraph, because that pauses the graph and DirectShow sources
  // begin to stream on pause. Samples of exactly one section's size make the five copies arrive as
  // five sections.
  PushSourceConfig& config = source->Config();
  for (int i = 0; i < 5; ++i) config.data.insert(config.data.end(), eit.begin(), eit.end());
  config.sampleSize = long(eit.size());
  config.setTypeSpecificFlags = true;
  // The flags come to 0xFD02, and 0xFD02 & 0x1FFF gives 0x1D02.
  config.typeSpecificFlags = 0xE000 | 0x1D02;  // only the low 13 bits are the PID
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  // The pinless provider stand-in counts as a renderer that never completes: wait for delivery.
  ASSERT_TRUE(WaitUntil([&] { return source->OutputPin()->Delivered() == 5; }));
  // Stopping leaves the queue alone: the five sections are popped afterwards.
  ASSERT_HRESULT_SUCCEEDED(graph.Stop());
  std::vector<Popped> popped = PopAll();
  ASSERT_EQ(popped.size(), 5u);
  for (const Popped& p : popped) {
    EXPECT_EQ(p.bytes, eit);
    EXPECT_EQ(p.pid, 0x1D02);
  }
}

// Source, filter and pins are those of BuildGraph; only the provider is left out, so the refusal
// comes from its absence.
TEST_F(SectionBuffer, ConnectingWithoutANetworkProviderFails) {
  ASSERT_HRESULT_SUCCEEDED(graph.Add(source->Filter(), L"source"));
  ASSERT_HRESULT_SUCCEEDED(graph.Add(filter, L"Tolvane Works Section Buffer"));
  EXPECT_HRESULT_FAILED(graph.Connect(source->Filter(), L"Out", filter, L"Input"));
}

// The filter is in no graph here, so these calls must work without a connection or a provider.
TEST_F(SectionBuffer, ProgramQueriesAnswerAsForAnEmptyTable) {
  LONG tsid = 0, count = 5;
  WORD w = 0;
  BYTE b = 9;
  EXPECT_EQ(buffer->GetTransportStreamId(&tsid), S_OK);
  EXPECT_EQ(tsid, -1);
  EXPECT_EQ(buffer->GetPatVersion(&b), S_OK);
  // The version call succeeds but leaves its output alone, unlike the stream id and the count,
  // which are overwritten with -1 and 0. A caller cannot take S_OK as proof of a version.
  EXPECT_EQ(b, 9);
  EXPECT_EQ(buffer->DumpPat(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer->ResetPat(), S_OK);
  // With no programs even index 0 is out of range.
  EXPECT_EQ(buffer->GetProgramNumberAt(0, &w), E_INVALIDARG);
  EXPECT_EQ(buffer->GetStreamPid(1, 0, &w), E_INVALIDARG);
  EXPECT_EQ(buffer->GetPmtPid(1, nullptr), E_POINTER);
}

}  // namespace
