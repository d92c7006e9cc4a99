// The tuner graph's time-shift side for the sink's tests (a feed standing in for the
// demultiplexer, the video analyzer and the sink), with what those tests share: reading the
// recording list, holding a file as another program does, feeding while the list is held.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/recording_list.h"
#include "filters/time_shift_sink.h"
#include "filters/time_shift_writer.h"
#include "filters/video_analyzer.h"
#include "tests/doubles/files_in.h"
#include "tests/doubles/read_all.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/feed_source.h"
#include "tests/filters/playback_graph.h"

namespace timeshift {

using namespace playback;
using feed::CFeedSource;

inline bool ReadList(const std::wstring& name, RecordingList* list) {
  Bytes bytes = ReadAll(name);
  return ParseRecordingList(bytes.data(), bytes.size(), list);
}

inline std::wstring NameOf(const RecordingList& list, int32_t index) {
  const char16_t* name = list.NameOf(index);
  return std::wstring(name, name + std::char_traits<char16_t>::length(name));
}

inline constexpr REFERENCE_TIME kPass = 19 * 400000;  // one pass over the video fixture in 40 ms units

// The tuner graph's time-shift side: feed -> analyzer -> sink, feed audio and text -> sink.
struct TunerSide {
  ComScope com;
  CTestGraph graph;
  CFeedSource* feed = nullptr;
  IBaseFilter* analyzer = nullptr;
  CTimeShiftSink* sink = nullptr;
  IFileSinkFilter* file = nullptr;

  TunerSide() {
    EXPECT_EQ(graph.Init(), S_OK);
    feed = new CFeedSource();
    feed->AddRef();
    HRESULT hr = E_FAIL;
    CUnknown* unknown = CVideoAnalyzer::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&analyzer));
    sink = static_cast<CTimeShiftSink*>(CTimeShiftSink::CreateInstance(nullptr, &hr));
    EXPECT_EQ(hr, S_OK);
    sink->NonDelegatingAddRef();
    EXPECT_EQ(sink->NonDelegatingQueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(graph.Add(feed, L"Demux"), S_OK);
    EXPECT_EQ(graph.Add(analyzer, L"Video Analyzer"), S_OK);
    EXPECT_EQ(graph.Add(sink, L"Time Shift Sink"), S_OK);
  }
  ~TunerSide() {
    graph.Teardown();
    file->Release();
    sink->NonDelegatingRelease();
    analyzer->Release();
    feed->Release();
  }
  // In the order the tuner graph connects them.
  void Connect(const std::wstring& list, REFERENCE_TIME segment) {
    EXPECT_EQ(graph.Connect(feed, L"1", analyzer, L"Input"), S_OK);
    EXPECT_EQ(graph.Connect(analyzer, L"Output", sink, L"Video"), S_OK);
    EXPECT_EQ(graph.Connect(feed, L"2", sink, L"Audio"), S_OK);
    EXPECT_EQ(graph.Connect(feed, L"3", sink, L"Text"), S_OK);
    sink->SetSegmentDuration(segment);
    EXPECT_EQ(file->SetFileName(list.c_str(), nullptr), S_OK);
  }
  // Feeds the units and waits until the sink has written them.
  bool Feed(std::vector<feed::Unit> units) {
    feed->Feed(std::move(units));
    return WaitUntil([&] { return feed->Delivered() == feed->Count(); }, 10000) &&
           sink->Writer()->WaitUntilWritten(10000);
  }
};

// Another program's hold on a file (a scanner, a backup, a copy): reading, without sharing its
// deletion, so that the file can be neither replaced nor deleted meanwhile.
inline HANDLE HoldWithoutSharingDeletion(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline std::wstring EmptyTempDir(const wchar_t* leaf) {
  std::wstring dir = TempDir(leaf);
  EmptyFolder(dir);
  return dir;
}

// The files of the folder that the list there does not name, the list itself aside.
inline std::vector<std::wstring> Unnamed(const std::wstring& dir, const std::wstring& list) {
  RecordingList ring;
  if (!ReadList(list, &ring)) ring = RecordingList();
  std::vector<std::wstring> unnamed;
  for (const std::wstring& name : FilesIn(dir)) {
    bool named = dir + name == list;
    for (int32_t index = ring.oldest; ring.count > 0 && index <= ring.newest; ++index)
      named = named || NameOf(ring, index) == dir + name;
    if (!named) unnamed.push_back(name);
  }
  return unnamed;
}

// `ms` of the ring turning over (a pass of the fixtures every quarter second cuts a file or two
// of 0.3 s), `tick` called in between; then until all is written.
template <typename Tick>
void FeedFor(TunerSide& tuner, int* pass, DWORD ms, Tick tick) {
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  const DWORD start = GetTickCount();
  DWORD fed = start - 1000;
  while (GetTickCount() - start < ms) {
    if (GetTickCount() - fed >= 250) {
      tuner.feed->Feed(feed::Interleave(video, ac3, {}, 1, (*pass)++ * kPass));
      fed = GetTickCount();
    }
    tick();
    Sleep(20);
  }
  ASSERT_TRUE(WaitUntil([&] { return tuner.feed->Delivered() == tuner.feed->Count(); }, 10000));
  ASSERT_TRUE(tuner.sink->Writer()->WaitUntilWritten(10000));
}

// Three seconds of a list held by another program while the ring turns over.
template <typename Tick>
void FeedWhileHeld(TunerSide& tuner, int* pass, Tick tick) {
  FeedFor(tuner, pass, 3000, tick);
}

}  // namespace timeshift
