// The frame of the network provider's graph tests: a Wine filter graph holding a new provider
// under its name, and a teardown that checks nothing outlives the graph.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "filters/network_provider.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/test_graph.h"

class ProviderTestGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(graph.Init());
    HRESULT hr = E_FAIL;
    CUnknown* unknown = CNetworkProvider::CreateInstance(nullptr, &hr);
    ASSERT_HRESULT_SUCCEEDED(hr);
    ASSERT_HRESULT_SUCCEEDED(
        unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&provider)));
    ASSERT_HRESULT_SUCCEEDED(provider->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(&np)));
    ASSERT_HRESULT_SUCCEEDED(graph.Add(provider, L"Tolvane Works Network Provider"));
  }

  // Once the graph is gone nothing holds on to anything, no registration included: each of the
  // test's last references (the provider's among them) is the last one.
  void TearDownChecking(std::initializer_list<IUnknown*> lastReferences) {
    graph.Teardown();
    if (np) np->Release();
    for (IUnknown* object : lastReferences) {
      if (object) {
        EXPECT_EQ(object->Release(), 0u);
      }
    }
    if (provider) {
      EXPECT_EQ(provider->Release(), 0u);
    }
  }

  static LONG RefCount(IUnknown* object) {
    object->AddRef();
    return LONG(object->Release());
  }

  ComScope com;
  CTestGraph graph;
  IBaseFilter* provider = nullptr;
  INetworkProvider* np = nullptr;
};
