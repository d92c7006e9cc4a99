// What tests see of the BDA tuner double (QuillonTunerDouble.dll): its class identifiers and
// its private interface, answered by the tuner and by the receiver component double.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

// {9429D9E0-5F99-4907-90E1-2AC1B08305F5}: registered under KSCATEGORY_BDA_NETWORK_TUNER.
inline constexpr CLSID CLSID_QuillonTunerDouble = {
    0x9429d9e0, 0x5f99, 0x4907, {0x90, 0xe1, 0x2a, 0xc1, 0xb0, 0x83, 0x05, 0xf5}};
// {C5C3109B-0F5D-4790-8EFA-8264B78B0B79}: a COM class only; tests insert it themselves.
inline constexpr CLSID CLSID_QuillonReceiverDouble = {
    0xc5c3109b, 0x0f5d, 0x4790, {0x8e, 0xfa, 0x82, 0x64, 0xb7, 0x8b, 0x0b, 0x79}};
// {46AD76A9-DDAF-43D3-AE85-A1F2CFB06DCC}
inline constexpr IID IID_ITunerDouble = {0x46ad76a9, 0xddaf, 0x43d3, {0xae, 0x85, 0xa1, 0xf2, 0xcf, 0xb0, 0x6d, 0xcc}};

inline constexpr wchar_t kTunerDoubleName[] = L"Quillon Test Tuner";
inline constexpr wchar_t kReceiverDoubleName[] = L"Quillon Test Receiver";

struct ITunerDouble : public IUnknown {
  // Every call made on the double's control nodes, device control and topology, and what its
  // stream did, one line each, oldest first; a CoTaskMemAlloc'd text the caller frees.
  virtual HRESULT STDMETHODCALLTYPE GetLog(LPWSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearLog() = 0;
  // Changes one setting (the names of tests/doubles/README.md) from now on.
  virtual HRESULT STDMETHODCALLTYPE SetConfig(LPCWSTR name, LPCWSTR value) = 0;
  // Whether the committed frequency has signal, and the bytes delivered so far.
  virtual HRESULT STDMETHODCALLTYPE GetStreamState(BOOL* locked, LONGLONG* bytesDelivered) = 0;
};

__CRT_UUID_DECL(ITunerDouble, 0x46ad76a9, 0xddaf, 0x43d3, 0xae, 0x85, 0xa1, 0xf2, 0xcf, 0xb0, 0x6d, 0xcc)

// The log of a double as lines (narrow: the log is ASCII apart from file names).
inline std::vector<std::string> TunerDoubleLog(IUnknown* doubleFilter) {
  std::vector<std::string> lines;
  ITunerDouble* tuner = nullptr;
  if (!doubleFilter || FAILED(doubleFilter->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&tuner))))
    return lines;
  LPWSTR text = nullptr;
  if (SUCCEEDED(tuner->GetLog(&text)) && text) {
    std::string line;
    for (const wchar_t* p = text; *p; ++p) {
      if (*p == L'\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += char(*p < 0x80 ? *p : '?');
      }
    }
    if (!line.empty()) lines.push_back(line);
    CoTaskMemFree(text);
  }
  tuner->Release();
  return lines;
}
