/*
 * Gives graph tests a base that builds a filter graph, adds sources and sinks to it and checks
 * their lifetimes. AddSource and AddSink take a reference through Hold, so the raw pointers they
 * return stay valid until TearDown, even when a test tears the graph down halfway.
 */
#pragma once
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"

inline CMediaType MakeMediaType(const GUID& major, const GUID& sub) {
  CMediaType mt(&major);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_None);
  return mt;
}

// A Wine graph with a push source and a recording sink. Tear-down releases the graph and
// our references and then checks that both filters were destroyed (the leak check).
class GraphFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(graph.Init(), S_OK); }

  void TearDown() override {
    graph.Teardown();
    for (IUnknown* object : held) object->Release();
    held.clear();
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_TRUE(flags[i]->destroyed) << "filter " << i << " leaked";
  }

  CPushSource* AddSource(const PushSourceConfig& config, LPCWSTR name = L"Source") {
    auto flag = MakeLifetimeFlag();
    CPushSource* source = CPushSource::Create(config, flag);
    // Hold comes before Add, so our reference exists before the graph takes or drops its own.
    Hold(source->Filter(), flag);
    EXPECT_EQ(graph.Add(source->Filter(), name), S_OK);
    return source;
  }

  CRecordingSink* AddSink(const RecordingSinkConfig& config = {}, LPCWSTR name = L"Sink") {
    auto flag = MakeLifetimeFlag();
    CRecordingSink* sink = CRecordingSink::Create(config, flag);
    Hold(sink->Filter(), flag);
    EXPECT_EQ(graph.Add(sink->Filter(), name), S_OK);
    return sink;
  }

  // An object passed with a null flag is released at tear-down but not checked for a leak.
  void Hold(IUnknown* object, LifetimeFlagPtr flag) {
    object->AddRef();
    held.push_back(object);
    if (flag) flags.push_back(flag);
  }

  // An unconnected pin yields a default type, so comparisons fail cleanly.
  static CMediaType ConnectionType(CBasePin* pin) {
    AM_MEDIA_TYPE mt{};
    CMediaType result;
    if (pin->ConnectionMediaType(&mt) == S_OK) {
      result = mt;
      FreeMediaType(mt);
    }
    return result;
  }

  // Gives 3, 10, 17 and so on, wrapping from 255 to 6 at index 37.
  static std::vector<BYTE> Pattern(size_t size) {
    std::vector<BYTE> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
    return data;
  }

  ComScope com;
  CTestGraph graph;
  std::vector<IUnknown*> held;
  std::vector<LifetimeFlagPtr> flags;
};
