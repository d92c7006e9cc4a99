// Test helpers for the recording playback source: fixtures and temporary files, channel info
// samples, and a player graph whose three pins end in recording sinks.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/channel_info_codec.h"
#include "filters/mpeg2_source.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/tools/program_stream_writer.h"

namespace playback {

using Bytes = std::vector<uint8_t>;

// Each char becomes one wchar_t with no code page conversion, so only ASCII paths come through
// unchanged.
inline std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline Bytes Fixture(const char* name) {
  std::vector<BYTE> data;
  CPushSource::LoadFile(Widen(std::string(QUILLON_FIXTURES) + "/" + name).c_str(), &data);
  return data;
}

// CreateDirectoryW makes one level at a time, hence the parent first. A directory that already
// exists makes the call fail harmlessly, and its files from earlier runs stay. The result ends in
// a backslash, so a file name can be appended directly.
inline std::wstring TempDir(const wchar_t* leaf) {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  std::wstring dir = std::wstring(path) + L"quillon-filter-tests\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  dir += leaf;
  dir += L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// A failed ASSERT returns from this helper only; the calling test goes on unless it checks for the
// fatal failure itself.
inline void WriteAll(const std::wstring& name, const Bytes& bytes) {
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // For empty input the write is skipped and written stays 0, so the size check below still holds
  // and an empty file is left.
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

inline Bytes Channel(const char16_t* title, int physical) {
  ChannelInfoRecord r = {};
  r.physicalChannel = physical;
  r.major = 9;
  r.minor = physical;
  // The copy stops after 127 units, and the zeroed record supplies the terminator for a shorter
  // title.
  for (int i = 0; title[i] && i < 127; ++i) r.title[i] = title[i];
  r.signalQuality = 50;
  // The encoder needs room for the largest record; its return value then trims the buffer to the
  // bytes really used.
  Bytes out(kChannelInfoMaxBytes);
  out.resize(EncodeChannelInfo(r, out.data()));
  return out;
}

inline RecordingMaterial Material(int texts) {
  RecordingMaterial m;
  m.video = Fixture("demux/video.m2v");
  m.ac3 = Fixture("demux/audio.ac3");
  m.seconds = 3.0;
  // Titles alternate and channel numbers rise, so neighbouring samples differ: texts = 3 gives
  // Even 20, Odd 21, Even 22.
  for (int i = 0; i < texts; ++i) m.texts.push_back(Channel(i % 2 ? u"Odd" : u"Even \x4E2D", 20 + i));
  return m;
}

// Sample boundaries are lost on purpose of comparison with a whole elementary stream; order of
// arrival is kept.
inline Bytes Join(const std::vector<SinkEvent>& samples) {
  Bytes out;
  for (const SinkEvent& e : samples) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

// The recording playback source in a graph of its own, each pin into a recording sink.
struct SourceGraph {
  // Declared first, so it is constructed before the graph and destroyed after it.
  ComScope com;
  CTestGraph graph;
  // Holds no reference of its own: the base class starts the count at zero, and the references in
  // filter and file keep the object alive.
  CUnknown* source = nullptr;
  IBaseFilter* filter = nullptr;
  IFileSourceFilter* file = nullptr;
  CRecordingSink* sinks[3] = {};

  // ASSERT macros cannot be used in a constructor, so a failed step is only recorded and the later
  // ones still run.
  explicit SourceGraph(const RecordingSinkConfig& config = {}) {
    EXPECT_EQ(graph.Init(), S_OK);
    HRESULT hr = E_FAIL;
    source = CMPEG2Source::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(graph.Add(filter, L"MPEG-2 Source"), S_OK);
    const wchar_t* names[3] = {L"video sink", L"audio sink", L"text sink"};
    for (int k = 0; k < 3; ++k) {
      sinks[k] = CRecordingSink::Create(config);
      // This reference belongs to the fixture and is paired with the Release in the destructor.
      sinks[k]->AddRef();
      EXPECT_EQ(graph.Add(sinks[k], names[k]), S_OK);
    }
  }
  ~SourceGraph() {
    // The graph is torn down while the fixture's references still keep the filter and sinks alive.
    graph.Teardown();
    for (CRecordingSink* sink : sinks) sink->Release();
    file->Release();
    filter->Release();
  }
  // Pins are found by their number: "1" video, "2" audio, "3" text.
  void ConnectAll() {
    EXPECT_EQ(graph.Connect(filter, L"1", sinks[0], L"In"), S_OK);
    EXPECT_EQ(graph.Connect(filter, L"2", sinks[1], L"In"), S_OK);
    EXPECT_EQ(graph.Connect(filter, L"3", sinks[2], L"In"), S_OK);
  }
  // The pin's IMediaSeeking (the filter offers none of its own).
  IMediaSeeking* PinSeeking(const wchar_t* name) {
    IPin* pin = nullptr;
    EXPECT_EQ(CTestGraph::FindPin(filter, name, &pin), S_OK);
    IMediaSeeking* seeking = nullptr;
    EXPECT_EQ(pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    pin->Release();
    return seeking;
  }
  // The timeout applies to each sink in turn, so the default can add up to 30 seconds; the first
  // sink to time out ends the wait.
  bool WaitForEnd(DWORD ms = 10000) {
    for (CRecordingSink* sink : sinks)
      if (!sink->WaitForEndOfStream(ms)) return false;
    return true;
  }
  void Clear() {
    for (CRecordingSink* sink : sinks) sink->Clear();
  }
};

}  // namespace playback
