// A graph fixture whose engine tunes with the BDA tuner double: the double is registered for
// the suite's run, as a card's driver is installed, and is the engine's configured tuner.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/device_enum.h"
#include "filters/inetwork_provider.h"
#include "tests/app/graph_test_support.h"
#include "tests/doubles/files_in.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_registration.h"

namespace graph_test {

class TunerDoubleFixture : public WithTunerDouble<GraphFixture> {
 protected:
  // A folder of that name in the temporary folder, made when missing.
  static std::wstring TempFolderPath(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name;
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }
  // Deletes a folder with its files, or a file left where it should be.
  static void RemoveFolder(const std::wstring& folder) {
    EmptyFolder(folder);
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(folder.c_str());
  }
  // A path into one of the options' folder fields, cut to fit and NUL-filled.
  static void SetPath(char16_t (&field)[260], const std::wstring& path) {
    std::fill(std::begin(field), std::end(field), u'\0');
    for (size_t i = 0; i < path.size() && i < 259; ++i) field[i] = char16_t(path[i]);
  }
  // Every tune of the double streams this file of tests/fixtures; null: the double's default.
  static void StreamFixture(const char* name) {
    if (!name) {
      SetEnvironmentVariableW(L"QUILLON_TUNER_FILE", nullptr);
      return;
    }
    const std::string stream = std::string(QUILLON_FIXTURES) + "/" + name;
    SetEnvironmentVariableW(L"QUILLON_TUNER_FILE", std::wstring(stream.begin(), stream.end()).c_str());
  }

  // GraphFixture's set-up, then the double found by the device enumerator as the tuner.
  void SetUp() override {
    ASSERT_TRUE(TunerDoubleRegistered());
    GraphFixture::SetUp();
    TunerEntry* tuners = nullptr;
    UINT count = 0;
    ASSERT_EQ(EnumTuners(&tuners, &count), S_OK);
    for (UINT i = 0; i < count; ++i)
      if (std::u16string(tuners[i].FriendlyName) == U16(kTunerDoubleName))
        for (size_t k = 0; k < 256; ++k) graph->displayName[k] = wchar_t(tuners[i].DisplayName[k]);
    CoTaskMemFree(tuners);
    ASSERT_NE(graph->displayName[0], L'\0') << "the tuner double is not registered";
  }

  // Tunes the network provider and sets the fixture's program PIDs (video 0x100, AC-3 0x101),
  // with or without the whole stream for the "TS Sink".
  void TuneFixture(BOOLEAN wholeStream = FALSE) {
    ComPtr<INetworkProvider> provider;
    ASSERT_EQ(
        graph->networkProvider->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(provider.GetAddressOf())),
        S_OK);
    ASSERT_EQ(provider->SelectChannel(30, 1, 4), S_OK);
    ASSERT_EQ(provider->SetStreamPids(2, 0x81, 0x100, 0x101, 0x100, wholeStream), S_OK);
  }
};

}  // namespace graph_test
