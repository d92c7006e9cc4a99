/*
 * Checks the text format in which a persistent object stores its numbers in a stream. A small
 * class with two numbers is saved to a memory stream, compared character by character and loaded
 * into a second object, with the dirty flag followed along the way. A table of short texts then
 * shows which endings, lengths and values the number reader accepts.
 */
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dshow/persist_stream.h"
#include "tests/doubles/com_scope.h"

namespace {

// Persists two numbers after the version text.
class TwoNumbers : public CPersistStream {
 public:
  TwoNumbers() : CPersistStream(nullptr, nullptr) {}
  // The objects live on the test's stack, so nothing is counted or deleted.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  // Assigning a or b directly would leave the object clean; only this path marks it as needing a
  // save.
  void Change(LONG x, LONG y) {
    a = x;
    b = y;
    SetDirty(TRUE);
  }
  LONG a = 0, b = 0;

 protected:
  // ReadFromStream must read in this same order, as the fields carry no names. A failed first
  // number stops the second.
  HRESULT WriteToStream(IStream* s) override {
    HRESULT hr = WriteInt(s, a);
    return SUCCEEDED(hr) ? WriteInt(s, b) : hr;
  }
  HRESULT ReadFromStream(IStream* s) override {
    HRESULT hr = ReadInt(s, &a);
    return SUCCEEDED(hr) ? ReadInt(s, &b) : hr;
  }
  // Covers only the two numbers; the base class adds the version field, giving three fields in
  // GetSizeMax.
  int SizeMax() override { return 2 * kIntTextBytes; }
};

// Writes the text without a terminating null, so the stream ends right after the last character,
// and rewinds it for reading. The caller releases the stream, which frees its memory.
IStream* StreamOf(const std::wstring& text) {
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ULONG written = 0;
  s->Write(text.data(), static_cast<ULONG>(text.size() * sizeof(wchar_t)), &written);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

TEST(PersistStream, SavesVersionTextThenDataAndLoadsItBack) {
  ComScope com;
  TwoNumbers saved;
  EXPECT_EQ(saved.IsDirty(), S_FALSE);
  saved.Change(42, -7);
  EXPECT_EQ(saved.IsDirty(), S_OK);
  ULARGE_INTEGER max{};
  ASSERT_EQ(saved.GetSizeMax(&max), S_OK);
  // Each field is 11 characters and a space, 12 wide characters or 24 bytes; version, a and b make
  // 72.
  EXPECT_EQ(max.QuadPart, 3u * 24u);

  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ASSERT_EQ(saved.Save(s, TRUE), S_OK);
  EXPECT_EQ(saved.IsDirty(), S_FALSE);
  STATSTG stat{};
  s->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, max.QuadPart);
  HGLOBAL memory = nullptr;
  GetHGlobalFromStream(s, &memory);
  auto* text = static_cast<const wchar_t*>(GlobalLock(memory));
  // The three fields are 36 characters. A minus sign uses one of the 11 places, so -7 has ten
  // digits.
  EXPECT_EQ(std::wstring(text, 36), L"00000000000 00000000042 -0000000007 ");
  GlobalUnlock(memory);

  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  TwoNumbers loaded;
  // Made dirty first, so that the S_FALSE below shows Load clearing the flag.
  loaded.SetDirty(TRUE);
  ASSERT_EQ(loaded.Load(s), S_OK);
  EXPECT_EQ(loaded.a, 42);
  EXPECT_EQ(loaded.b, -7);
  EXPECT_EQ(loaded.IsDirty(), S_FALSE);
  s->Release();
}

TEST(PersistStream, ReadIntAcceptsItsTerminatorsAndRefusesAnythingElse) {
  ComScope com;
  // The limits come in pairs: 2147483647 is the largest LONG and passes, one more is refused.
  // Twelve zeros are refused for their length, although eleven are a valid 0.
  struct Case {
    std::wstring text;
    HRESULT result;
    LONG value;
  } cases[] = {
      {L"00000000000 ", S_OK, 0},
      {L"-12\t", S_OK, -12},
      {L"7\n", S_OK, 7},
      {L"8\r", S_OK, 8},
      {std::wstring(L"9") + L'\0', S_OK, 9},
      {L"2147483647 ", S_OK, 2147483647},
      {L"abc ", VFW_E_INVALID_FILE_FORMAT, 0},
      {L"- ", VFW_E_INVALID_FILE_FORMAT, 0},
      {L"12x", VFW_E_INVALID_FILE_FORMAT, 0},
      {L"2147483648 ", VFW_E_INVALID_FILE_FORMAT, 0},
      {L"000000000000 ", VFW_E_INVALID_FILE_FORMAT, 0},
      {L"123", STG_E_READFAULT, 0},  // the stream ends inside the number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text.begin(), c.text.end())));
    IStream* s = StreamOf(c.text);
    // Starts at a value no successful case expects, so an untouched output is noticed.
    LONG value = -1;
    EXPECT_EQ(ReadInt(s, &value), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(value, c.value);
    }
    s->Release();
  }
}

}  // namespace
