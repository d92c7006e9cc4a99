// The demultiplexer filter without a graph: creation and its registry values, the interfaces it
// answers, the named pin table, the PID and stream-id maps with their enumerators, the input
// pin's media types and strides, persistence, and pins deleted while enumerated.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <bdaiface.h>
#include <bdatypes.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "demux/win/demux_input_pin.h"
#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/com_scope.h"

using Microsoft::WRL::ComPtr;

namespace {

// The registry test also writes "Clock" in a "Transport" subkey below this key.
const char kRoot[] = "SOFTWARE\\Quillon\\MPEG2Demultiplexer";

// Deletes the key with its subkeys, so "Transport" goes too. The result is ignored because the key
// is often absent, which is no failure here.
void ClearRegistry() { RegDeleteTreeA(HKEY_CURRENT_USER, kRoot); }

// Creates the key, with missing parents, or opens it when it exists. Nothing is checked, so a
// failed write shows up as a wrong value in the test that relies on it.
void SetValue(const char* key, const char* name, DWORD value) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

// Gives false when the value is missing and also when it exists with a type other than REG_DWORD,
// because the flag restricts what RegGetValueA accepts.
bool ReadValue(const char* key, const char* name, DWORD* value) {
  DWORD size = sizeof *value;
  return RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
}

// The key is cleared on both sides of a test: before, so that values left by an interrupted run do
// not shape the filter, and after, so that nothing stays in the user's registry.
class DemuxFilter : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistry(); }
  void TearDown() override { ClearRegistry(); }

  // Builds a filter through its class factory function, without CoCreateInstance. The reference
  // taken by the query is the one the returned pointer owns; when no object was made the result is
  // empty. Tests that set registry values do so before calling this.
  ComPtr<IBaseFilter> Create() {
    HRESULT hr = E_FAIL;
    CUnknown* object = CMPEG2Demultiplexer::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> filter;
    if (object) object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    return filter;
  }
  // Unchecked downcast in two steps, from the interface to the base class and then to the
  // implementation. It is valid only for filters of this class, and it adds no reference, so the
  // caller must keep the filter alive while using the pointer.
  static CMPEG2Demultiplexer* Impl(IBaseFilter* filter) {
    return static_cast<CMPEG2Demultiplexer*>(static_cast<CBaseFilter*>(filter));
  }
  static ComPtr<IMpeg2Demultiplexer> Demux(IBaseFilter* filter) {
    ComPtr<IMpeg2Demultiplexer> demux;
    filter->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(demux.GetAddressOf()));
    return demux;
  }
  // Creates an output pin from a type that has a major type and zeros elsewhere. The result of the
  // call is not reported; a caller that cares tests the returned pointer. The const_cast is needed
  // because the interface takes a non-const string.
  static ComPtr<IPin> NewPin(IBaseFilter* filter, const wchar_t* name, const GUID& major = MEDIATYPE_Video) {
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    ComPtr<IPin> pin;
    Demux(filter)->CreateOutputPin(&type, const_cast<LPWSTR>(name), pin.GetAddressOf());
    return pin;
  }
  // An index without a pin gives an empty name, so a wrong index fails the comparison instead of
  // dereferencing null.
  static std::wstring PinName(IBaseFilter* filter, int n) {
    CBasePin* pin = Impl(filter)->GetPin(n);
    return pin ? pin->Name() : L"";
  }
  // As a fixture member this outlives the local interface pointers of a test body, which are
  // released before the fixture is destroyed.
  ComScope com_;
};

// Goes through four registry states with a new filter for each: no key, stream type 1, the clock
// switched off, and a stream type stored as text.
TEST_F(DemuxFilter, RegistryStreamTypeAndClockDecideWhatTheFilterAnswers) {
  ComPtr<IBaseFilter> filter = Create();
  // 99 is not an expected value, so reading 0 afterwards proves that the value was really written
  // back.
  DWORD stored = 99;
  ASSERT_TRUE(ReadValue(kRoot, "StreamType", &stored));  // written back with its default
  EXPECT_EQ(stored, 0u);
  ComPtr<IMpeg2DemultiplexerTesting> testing;
  ASSERT_EQ(filter->QueryInterface(IID_IMpeg2DemultiplexerTesting, reinterpret_cast<void**>(testing.GetAddressOf())),
            S_OK);
  DWORD type = 9;
  EXPECT_EQ(testing->GetStreamType(&type), S_OK);
  EXPECT_EQ(type, 0u);
  // With stream type 0 the filter refuses to pause, and just below it offers no clock and a single
  // property page.
  EXPECT_EQ(filter->Pause(), E_FAIL);
  ComPtr<IUnknown> any;
  EXPECT_EQ(filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(any.GetAddressOf())), E_NOINTERFACE);
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(pages.GetAddressOf())), S_OK);
  CAUUID uuids{};
  ASSERT_EQ(pages->GetPages(&uuids), S_OK);
  EXPECT_EQ(uuids.cElems, 1u);
  // The caller owns the page array that GetPages allocates; it is freed before the structure is
  // filled again further down.
  CoTaskMemFree(uuids.pElems);
  EXPECT_EQ(filter->QueryInterface(IID_IBDA_DeviceControl, reinterpret_cast<void**>(any.GetAddressOf())),
            E_NOINTERFACE);

  // A stream type from the registry; its clock exposed.
  SetValue(kRoot, "StreamType", 1);
  filter = Create();
  // GetAddressOf does not release what the pointer already holds. Without this reset the old
  // interface, and with it the previous filter, would leak.
  testing.Reset();
  filter->QueryInterface(IID_IMpeg2DemultiplexerTesting, reinterpret_cast<void**>(testing.GetAddressOf()));
  testing->GetStreamType(&type);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(any.GetAddressOf())), S_OK);
  ComPtr<IAMFilterMiscFlags> flags;
  ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(flags.GetAddressOf())), S_OK);
  EXPECT_EQ(flags->GetMiscFlags(), ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE));
  pages.Reset();
  filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(pages.GetAddressOf()));
  ASSERT_EQ(pages->GetPages(&uuids), S_OK);
  EXPECT_EQ(uuids.cElems, 2u);
  CoTaskMemFree(uuids.pElems);

  // "Clock" 0 hides the clock; a value of another registry type is no value.
  SetValue((std::string(kRoot) + "\\Transport").c_str(), "Clock", 0);
  // The stream type in the registry is still 1, so the clock and the filter flags disappear
  // because of "Clock" alone.
  filter = Create();
  any.Reset();
  EXPECT_EQ(filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(any.GetAddressOf())), E_NOINTERFACE);
  EXPECT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(any.GetAddressOf())),
            E_NOINTERFACE);
  HKEY root = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr);
  // SetValue writes DWORDs only, hence the direct call. The size 2 covers the digit and its
  // terminator. The text replaces the earlier DWORD 1, and the filter then reports 0: neither the
  // old number nor the 2 in the text.
  RegSetValueExA(root, "StreamType", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
  RegCloseKey(root);
  filter = Create();
  testing.Reset();
  filter->QueryInterface(IID_IMpeg2DemultiplexerTesting, reinterpret_cast<void**>(testing.GetAddressOf()));
  testing->GetStreamType(&type);
  EXPECT_EQ(type, 0u);
}

// Type 0 still allows a choice. The refused 3 does not use up that choice, since 1 is accepted
// right after it. Once 1 is set, repeating it succeeds, while 2 and a return to 0 are refused.
TEST_F(DemuxFilter, StreamTypeIsSetOnce) {
  ComPtr<IBaseFilter> filter = Create();
  CMPEG2Demultiplexer* demux = Impl(filter.Get());
  EXPECT_EQ(demux->SetStreamType(0), S_OK);  // the type it has
  EXPECT_EQ(demux->SetStreamType(3), E_NOTIMPL);
  EXPECT_EQ(demux->SetStreamType(1), S_OK);
  EXPECT_EQ(demux->SetStreamType(1), S_OK);
  EXPECT_EQ(demux->SetStreamType(2), E_NOTIMPL);
  EXPECT_EQ(demux->SetStreamType(0), E_NOTIMPL);
}

TEST_F(DemuxFilter, NamedPins) {
  ComPtr<IBaseFilter> filter = Create();
  ComPtr<IMpeg2Demultiplexer> demux = Demux(filter.Get());
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  ComPtr<IPin> pin;
  EXPECT_EQ(demux->CreateOutputPin(&type, const_cast<LPWSTR>(L""), pin.GetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(demux->CreateOutputPin(&type, nullptr, pin.GetAddressOf()), E_INVALIDARG);
  // 127 characters and a terminator make 128, the longest name accepted; the 128 characters of the
  // next name are one too many.
  std::wstring longest(127, L'x');
  EXPECT_EQ(demux->CreateOutputPin(&type, longest.data(), pin.ReleaseAndGetAddressOf()), S_OK);
  std::wstring tooLong(128, L'y');
  EXPECT_EQ(demux->CreateOutputPin(&type, tooLong.data(), pin.ReleaseAndGetAddressOf()), E_INVALIDARG);
  // This pin must go, or it would be counted in the pin total checked below.
  EXPECT_EQ(demux->DeleteOutputPin(longest.data()), S_OK);
  // Created as 3, 1, 2 but found below at indexes 1, 2, 3 in name order, so an index does not
  // follow the order of creation.
  for (const wchar_t* name : {L"3", L"1", L"2"}) EXPECT_TRUE(NewPin(filter.Get(), name));
  // Names are compared without regard to case: "VIDEO" collides with the "Video" made here.
  EXPECT_EQ(demux->CreateOutputPin(&type, const_cast<LPWSTR>(L"Video"), pin.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(demux->CreateOutputPin(&type, const_cast<LPWSTR>(L"VIDEO"), pin.ReleaseAndGetAddressOf()),
            VFW_E_DUPLICATE_NAME);
  EXPECT_EQ(PinName(filter.Get(), 0), L"MPEG-2 Stream");
  EXPECT_EQ(PinName(filter.Get(), 1), L"1");
  EXPECT_EQ(PinName(filter.Get(), 2), L"2");
  EXPECT_EQ(PinName(filter.Get(), 3), L"3");
  EXPECT_EQ(Impl(filter.Get())->GetPin(5), nullptr);
  // The input pin at index 0 plus "1", "2", "3" and "Video" make 5, so index 4 is the last valid
  // one and 5 gives null.
  EXPECT_EQ(Impl(filter.Get())->GetPinCount(), 5);
  // Buffer counts below 513 become 512 for audio and video only.
  CMPEG2Demultiplexer::PinRecord* record = nullptr;
  AM_MEDIA_TYPE audio{};
  audio.majortype = MEDIATYPE_Audio;
  ASSERT_EQ(Impl(filter.Get())->CreatePin(L"A", 1, &audio, 1, FALSE, 8192, 100, &record), S_OK);
  EXPECT_EQ(record->pin->BufferCount(), 512);
  // CreatePin hands back a record that the caller has to release.
  record->Release();
  AM_MEDIA_TYPE sections{};
  sections.majortype = MEDIATYPE_MPEG2_SECTIONS;
  ASSERT_EQ(Impl(filter.Get())->CreatePin(L"S", 1, &sections, 1, FALSE, 8192, 100, &record), S_OK);
  EXPECT_EQ(record->pin->BufferCount(), 100);
  EXPECT_EQ(record->pin->ThreadPriority(), CMPEG2DemuxOutputPin::kDefaultThreadPriority);
  record->Release();
}

// Entries of a PID-map enumerator.
std::vector<PID_MAP> PidEntries(IPin* pin) {
  ComPtr<IMPEG2PIDMap> map;
  pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf()));
  ComPtr<IEnumPIDMap> entries;
  EXPECT_EQ(map->EnumPIDMap(entries.GetAddressOf()), S_OK);
  ULONG count = 0;
  // A request for 0 entries with a null array is a count query. It does not advance the
  // enumerator, so the read below still starts at the first entry.
  EXPECT_EQ(entries->Next(0, nullptr, &count), S_OK);
  std::vector<PID_MAP> list(count);
  ULONG got = 0;
  // For an empty map the second call would again be a request for 0 entries, so it is skipped.
  if (count) {
    EXPECT_EQ(entries->Next(count, list.data(), &got), S_OK);
  }
  return list;
}

TEST_F(DemuxFilter, PidMapsAndTheirEnumerator) {
  ComPtr<IBaseFilter> filter = Create();
  ComPtr<IPin> pin = NewPin(filter.Get(), L"1", MEDIATYPE_MPEG2_SECTIONS);
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf())), S_OK);
  ComPtr<IUnknown> other;
  EXPECT_EQ(pin->QueryInterface(IID_IMPEG2StreamIdMap, reinterpret_cast<void**>(other.GetAddressOf())), E_NOINTERFACE);
  // Out of order and with one value above 13 bits. 0x2011 & 0x1FFF is 0x0011, so the entries come
  // back as 0x0000, 0x0011, 0x1FFB, sorted by the masked value; sorted by the raw value, 0x1FFB
  // would be second.
  ULONG pids[] = {0x2011, 0x0000, 0x1FFB};
  EXPECT_EQ(map->MapPID(1, pids, MEDIA_SAMPLE_CONTENT(4)), E_INVALIDARG);
  EXPECT_EQ(map->MapPID(0, pids, MEDIA_MPEG2_PSI), E_INVALIDARG);
  ASSERT_EQ(map->MapPID(3, pids, MEDIA_MPEG2_PSI), S_OK);
  std::vector<PID_MAP> entries = PidEntries(pin.Get());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].ulPID, 0x0000u);
  EXPECT_EQ(entries[1].ulPID, 0x0011u);  // masked to 13 bits
  EXPECT_EQ(entries[2].MediaSampleContent, MEDIA_MPEG2_PSI);
  ComPtr<IEnumPIDMap> e;
  map->EnumPIDMap(e.GetAddressOf());
  EXPECT_EQ(e->Skip(3), S_FALSE);  // not fewer than the remaining: nothing skipped
  // Two of three entries are passed, which leaves 0x1FFB for the Next call after the clone has
  // been checked.
  EXPECT_EQ(e->Skip(2), S_OK);
  ComPtr<IEnumPIDMap> clone;
  ASSERT_EQ(e->Clone(clone.GetAddressOf()), S_OK);
  ULONG count = 0;
  clone->Next(0, nullptr, &count);
  EXPECT_EQ(count, 3u);  // a clone starts at the first entry
  PID_MAP one{};
  EXPECT_EQ(e->Next(1, &one, &count), S_OK);
  EXPECT_EQ(one.ulPID, 0x1FFBu);
  EXPECT_EQ(e->Next(1, &one, &count), S_FALSE);
  // A null array is allowed only together with a count of 0.
  EXPECT_EQ(e->Next(1, nullptr, &count), E_INVALIDARG);
  // pids + 1 points at 0x0000, so 0x0011 and 0x1FFB remain.
  ASSERT_EQ(map->UnmapPID(1, pids + 1), S_OK);
  EXPECT_EQ(PidEntries(pin.Get()).size(), 2u);
  // Deleting a pin removes its mappings; the result is that removal's.
  ComPtr<IPin> video = NewPin(filter.Get(), L"2");
  ComPtr<IMPEG2PIDMap> videoMap;
  video->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(videoMap.GetAddressOf()));
  ULONG pid = 0x100;
  ASSERT_EQ(videoMap->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
  EXPECT_EQ(Demux(filter.Get())->DeleteOutputPin(const_cast<LPWSTR>(L"2")), S_OK);
  // The two mappings left are those of pin "1"; PID 0x100 went with pin "2", although the test
  // still holds references to that pin and its map.
  EXPECT_EQ(Impl(filter.Get())->Controller()->MappingCount(), 2u);
  EXPECT_EQ(Demux(filter.Get())->DeleteOutputPin(const_cast<LPWSTR>(L"2")), E_FAIL);
}

TEST_F(DemuxFilter, StreamIdMaps) {
  ComPtr<IBaseFilter> filter = Create();
  ComPtr<IPin> pin = NewPin(filter.Get(), L"Audio", MEDIATYPE_Audio);
  ComPtr<IMPEG2StreamIdMap> map;
  ASSERT_EQ(pin->QueryInterface(IID_IMPEG2StreamIdMap, reinterpret_cast<void**>(map.GetAddressOf())), S_OK);
  // Four refused requests: a filter value and offset with a directory packet, an unknown content
  // type, a negative data offset, and a program stream map, which gets E_NOTIMPL instead of
  // E_INVALIDARG.
  EXPECT_EQ(map->MapStreamId(0xBD, MPEG2_PROGRAM_DIRECTORY_PES_PACKET, 0x80, 3), E_INVALIDARG);
  EXPECT_EQ(map->MapStreamId(0xBD, 6, 0, 0), E_INVALIDARG);
  EXPECT_EQ(map->MapStreamId(0xBD, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x80, -1), E_INVALIDARG);
  EXPECT_EQ(map->MapStreamId(0xBC, MPEG2_PROGRAM_STREAM_MAP, 0, 0), E_NOTIMPL);
  // The filter value 0x80 given for 0xC0 is not kept: the entry reads back as
  // SUBSTREAM_FILTER_VAL_NONE. For 0xBD both 0x80 and the offset 4 are kept. 0xBD is mapped second
  // but enumerated first, so entries are ordered by id.
  ASSERT_EQ(map->MapStreamId(0xC0, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x80, 0), S_OK);
  ASSERT_EQ(map->MapStreamId(0xBD, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x80, 4), S_OK);
  ComPtr<IEnumStreamIdMap> e;
  ASSERT_EQ(map->EnumStreamIdMap(e.GetAddressOf()), S_OK);
  STREAM_ID_MAP entries[2] = {};
  ULONG got = 0;
  ASSERT_EQ(e->Next(2, entries, &got), S_OK);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(entries[0].stream_id, 0xBDu);
  EXPECT_EQ(entries[0].ulSubstreamFilterValue, 0x80u);
  EXPECT_EQ(entries[0].iDataOffset, 4);
  EXPECT_EQ(entries[1].stream_id, 0xC0u);
  EXPECT_EQ(entries[1].dwMediaSampleContent, DWORD(MPEG2_PROGRAM_ELEMENTARY_STREAM));
  EXPECT_EQ(entries[1].ulSubstreamFilterValue, DWORD(SUBSTREAM_FILTER_VAL_NONE));
  EXPECT_EQ(entries[1].iDataOffset, 0);
  // Ids are not masked, and one the controller would refuse is refused.
  ULONG ids[] = {0x1C0};
  EXPECT_EQ(map->UnmapStreamId(1, ids), E_INVALIDARG);
  // 0x1C0 cut to 8 bits would be 0xC0, which is mapped; its refusal above shows that nothing is
  // cut, unlike with PIDs. The exact id is then removed.
  ids[0] = 0xC0;
  EXPECT_EQ(map->UnmapStreamId(1, ids), S_OK);
}

TEST_F(DemuxFilter, InputMediaTypesAndStrides) {
  struct Case {
    const GUID* major;
    const GUID* subtype;
    HRESULT program;  // when the stream type is 2 already
    HRESULT fresh;    // on a new filter
  };
  // E_NOTIMPL marks a known type that conflicts with the stream type already chosen, S_FALSE a
  // type the pin does not take at all. S_FALSE is a success code, so the exact value is compared,
  // not SUCCEEDED.
  const Case cases[] = {
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT, E_NOTIMPL, S_OK},
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, E_NOTIMPL, S_OK},
      {&MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, E_NOTIMPL, S_OK},
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM, S_OK, S_OK},
      {&MEDIATYPE_Stream, &GUID_NULL, S_OK, S_OK},
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO, S_FALSE, S_FALSE},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_TRANSPORT, S_FALSE, S_FALSE},
  };
  SetValue(kRoot, "StreamType", 2);
  for (const Case& c : cases) {
    CMediaType type;
    type.majortype = *c.major;
    type.subtype = *c.subtype;
    // A filter for each case keeps one check from influencing the next.
    ComPtr<IBaseFilter> program = Create();
    EXPECT_EQ(Impl(program.Get())->GetPin(0)->CheckMediaType(&type), c.program);
  }
  SetValue(kRoot, "StreamType", 0);
  for (const Case& c : cases) {
    CMediaType type;
    type.majortype = *c.major;
    type.subtype = *c.subtype;
    ComPtr<IBaseFilter> fresh = Create();
    EXPECT_EQ(Impl(fresh.Get())->GetPin(0)->CheckMediaType(&type), c.fresh);
  }
  // The first four fields are the input, a format length and the contents of the format block; the
  // rest is the expected outcome. The block always exists in memory, so only the length tells the
  // code how much of it counts.
  struct Stride {
    ULONG length;
    DWORD offset, packet, stride;
    HRESULT result;
    DWORD prefix, trailer;
  };
  // The trailer is stride - packet - offset: 192 - 188 - 4 = 0 and 204 - 188 - 0 = 16. With offset
  // 8 the sum 8 + 188 = 196 exceeds 192 and is refused. Length 8 is shorter than the 12 bytes of
  // the structure, while length 0 means no format and gives 0 and 0.
  const Stride strides[] = {
      {12, 4, 188, 192, S_OK, 4, 0},         {12, 0, 188, 204, S_OK, 0, 16}, {8, 4, 188, 192, E_INVALIDARG, 0, 0},
      {12, 8, 188, 192, E_INVALIDARG, 0, 0}, {0, 0, 0, 0, S_OK, 0, 0},
  };
  for (const Stride& s : strides) {
    MPEG2_TRANSPORT_STRIDE format{s.offset, s.packet, s.stride};
    AM_MEDIA_TYPE type{};
    type.cbFormat = s.length;
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    // Starting at 99 shows that a successful call writes both outputs, even when they are 0.
    DWORD prefix = 99, trailer = 99;
    EXPECT_EQ(CMPEG2DemuxInputPin::StrideFromFormat(type, &prefix, &trailer), s.result) << s.length << " " << s.offset;
    if (s.result == S_OK) {
      EXPECT_EQ(prefix, s.prefix);
      EXPECT_EQ(trailer, s.trailer);
    }
  }
}

// --- persistence

std::vector<uint8_t> Saved(IBaseFilter* filter, BOOL clearDirty = TRUE) {
  ComPtr<IPersistStream> persist;
  filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.GetAddressOf()));
  ComPtr<IStream> stream;
  // TRUE ties the memory block to the stream, which frees it on its last release.
  CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf());
  EXPECT_EQ(persist->Save(stream.Get(), clearDirty), S_OK);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<uint8_t> bytes(size_t(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  // Save leaves the position at the end. Without going back, Read would return nothing and the
  // vector would stay all zeros.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

// Returns the filter's own result unchecked, so that the test of damaged streams can compare the
// exact error.
HRESULT Load(IBaseFilter* filter, const std::vector<uint8_t>& bytes) {
  ComPtr<IPersistStream> persist;
  filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.GetAddressOf()));
  ComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf());
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Load reads from the current position, which is the end after the write.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return persist->Load(stream.Get());
}

// Overwrites four bytes in little-endian order: 0x12345678 becomes 78 56 34 12. There is no bounds
// check; at + 4 must not exceed the size.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST_F(DemuxFilter, PersistenceRoundTripIsByteExact) {
  ComPtr<IBaseFilter> filter = Create();
  ComPtr<IPin> sections = NewPin(filter.Get(), L"1", MEDIATYPE_MPEG2_SECTIONS);
  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  video.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
  video.formattype = FORMAT_MPEG2Video;
  // Distinct byte values, so a shifted or shortened format block would change the saved bytes.
  BYTE format[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  video.cbFormat = sizeof format;
  video.pbFormat = format;
  ComPtr<IPin> videoPin;
  ASSERT_EQ(Demux(filter.Get())->CreateOutputPin(&video, const_cast<LPWSTR>(L"2"), videoPin.GetAddressOf()), S_OK);
  ComPtr<IMPEG2PIDMap> map;
  sections->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf()));
  ULONG pids[] = {0x0000, 0x1FFB};
  ASSERT_EQ(map->MapPID(2, pids, MEDIA_MPEG2_PSI), S_OK);
  // Emptied before it is filled again, so that the map of the first pin is released.
  map.Reset();
  videoPin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf()));
  ULONG pid = 0x31;
  ASSERT_EQ(map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
  ComPtr<IPersistStream> persist;
  filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.GetAddressOf()));
  EXPECT_EQ(persist->IsDirty(), S_OK);
  std::vector<uint8_t> bytes = Saved(filter.Get());
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  Saved(filter.Get(), FALSE);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);  // a Save that keeps the flag does not set it
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  // The reported maximum is the exact size here, not just an upper bound.
  EXPECT_EQ(size.QuadPart, bytes.size());
  // version, pull 0, type 1, 2 pins; pin "1": L = 2, name, marker, 2 PIDs.
  ASSERT_GE(bytes.size(), 36u + 112);
  // 24 bytes are 12 UTF-16 characters: eleven zeros and a space. Each \000 takes three octal
  // digits, so the 0 after it is a character of its own. The explicit length is needed because the
  // constructor would otherwise stop at the first null byte.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 24),
            std::string("0\0000\0000\0000\0000\0000\0000\0000\0000\0000\0000\0 \0", 24));
  EXPECT_EQ(bytes[24], 0);
  EXPECT_EQ(bytes[28], 1);
  EXPECT_EQ(bytes[32], 2);
  // L counts the terminator: the name "1" is 2 characters, or 4 bytes.
  EXPECT_EQ(bytes[36], 2);  // L
  // The record starts at 36 with 112 fixed bytes, followed by 4 bytes of name and 4 of marker. The
  // marker is therefore at 152 and the PID count at 156.
  const size_t afterFirst = 36 + 112 + 4 + 4;
  EXPECT_EQ(bytes[afterFirst - 4], 0xBE);  // the marker, little-endian
  EXPECT_EQ(bytes[afterFirst], 2);         // two PIDs
  // Loading re-creates both pins with their mappings, and saving again gives the same bytes.
  ComPtr<IBaseFilter> copy = Create();
  ASSERT_EQ(Load(copy.Get(), bytes), S_OK);
  // Comparing whole streams also covers what is not checked field by field: the second pin, its
  // format block and its mapping.
  EXPECT_EQ(Saved(copy.Get()), bytes);
  // Index 0 is the input pin and 1 is pin "1", so 2 is the restored video pin.
  CBasePin* restored = Impl(copy.Get())->GetPin(2);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(static_cast<CMPEG2DemuxOutputPin*>(restored)->BufferSize(), 8192);
  EXPECT_EQ(static_cast<CMPEG2DemuxOutputPin*>(restored)->BufferCount(), 512);
}

TEST_F(DemuxFilter, DamagedPersistedStreams) {
  ComPtr<IBaseFilter> original = Create();
  ComPtr<IPin> sections = NewPin(original.Get(), L"1", MEDIATYPE_MPEG2_SECTIONS);
  ComPtr<IPin> second = NewPin(original.Get(), L"2", MEDIATYPE_MPEG2_SECTIONS);
  ComPtr<IMPEG2PIDMap> map;
  sections->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf()));
  ULONG pid = 0x10;
  map->MapPID(1, &pid, MEDIA_MPEG2_PSI);
  const std::vector<uint8_t> good = Saved(original.Get());
  const size_t first = 36;  // the first pin record
  // The first record is 112 fixed bytes, 4 of name, 4 of marker, 4 of PID count and 8 for its
  // single PID entry, so the second starts at 168.
  const size_t secondPin = 36 + 112 + 4 + 4 + 4 + 8;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    HRESULT result;
    // Output pins present after the failed load; the input pin is not counted.
    int pinsLeft;
  };
  std::vector<Case> cases;
  // 40 bytes hold the 36-byte header and the name length of the first pin, so reading fails inside
  // the record.
  cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 40), STG_E_READFAULT, 0});
  // Works on a copy of the good stream, so each case carries a single change.
  auto withU32 = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    PutU32(b, at, value);
    return b;
  };
  cases.push_back({"name length 0", withU32(first, 0), E_FAIL, 0});
  cases.push_back({"name length 129", withU32(first, 129), E_FAIL, 0});
  cases.push_back({"huge format", withU32(first + 80, 0x7FFFFFFF), VFW_E_INVALID_FILE_FORMAT, 0});
  // A plausible size, unlike the one before, but still more than the stream holds; it must be
  // refused as well.
  cases.push_back({"format beyond the stream", withU32(first + 80, 60000), VFW_E_INVALID_FILE_FORMAT, 0});
  std::vector<uint8_t> empty = good;
  // Clears the low byte of the UTF-16 "1", which makes the first character a terminator while the
  // stored length stays 2.
  empty[first + 112] = 0;  // the name's first character: an empty name
  cases.push_back({"empty name", empty, E_INVALIDARG, 0});
  cases.push_back({"bad marker", withU32(first + 112 + 4, 0x12345678), E_FAIL, 0});
  // Both real pins are loaded before the stream runs out, and they stay.
  cases.push_back({"huge pin count", withU32(32, 0xFFFFFFFF), STG_E_READFAULT, 2});
  // The next pin's record is read as PID entries until one has no valid content type.
  cases.push_back({"huge PID count", withU32(first + 112 + 8, 0x10000000), E_INVALIDARG, 1});
  cases.push_back({"second pin damaged", withU32(secondPin, 200), E_FAIL, 1});
  cases.push_back({"other stream type", withU32(28, 2), E_NOTIMPL, 0});
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> filter = Create();
    // A new filter has not chosen a type yet, so the 2 in the stream needs a 1 set beforehand to
    // conflict with.
    if (std::string(c.name) == "other stream type") Impl(filter.Get())->SetStreamType(1);
    EXPECT_EQ(Load(filter.Get(), c.bytes), c.result) << c.name;
    EXPECT_EQ(Impl(filter.Get())->GetPinCount() - 1, c.pinsLeft) << c.name;  // what came before the damage
  }
}

// One thread walks the pins while another adds and removes them. The test is about surviving the
// overlap: no result inside the loop is checked, only the pin count at the end.
TEST_F(DemuxFilter, PinsDeletedWhileEnumerated) {
  ComPtr<IBaseFilter> filter = Create();
  std::atomic<bool> done{false};
  std::thread enumerating([&] {
    // COM is initialized per thread, so the fixture's scope does not cover this one.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!done) {
      ComPtr<IEnumPins> pins;
      filter->EnumPins(pins.GetAddressOf());
      IPin* pin = nullptr;
      // Next also stops returning S_OK once the pin set has changed under the enumerator. The
      // outer loop then starts over with a new one.
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo returns the filter with a reference the caller must release. The zeroed
        // structure makes the test for null meaningful when the call fills in nothing.
        if (info.pFilter) info.pFilter->Release();
        pin->Release();
      }
    }
    CoUninitialize();
  });
  // Seven names, p0 to p6, are used in turn, so a name comes back soon after its deletion. The
  // reference from NewPin is dropped at the end of its statement, which leaves the other thread as
  // the possible last holder of a deleted pin.
  for (int i = 0; i < 300; ++i) {
    std::wstring name = L"p" + std::to_wstring(i % 7);
    NewPin(filter.Get(), name.c_str());
    Demux(filter.Get())->DeleteOutputPin(name.data());
  }
  // Must come before join, or the loop would never end. An ASSERT between starting the thread and
  // joining it would return early and destroy a joinable std::thread, which terminates the
  // process.
  done = true;
  enumerating.join();
  EXPECT_EQ(Impl(filter.Get())->GetPinCount(), 1);
}

}  // namespace
