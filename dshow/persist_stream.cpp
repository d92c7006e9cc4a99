/*
 * Stores a filter's state in a stream as a version number in text followed by whatever the derived
 * class writes. Save and Load run the same order, version first and then the virtual data hook,
 * and both stop at the first failure. The free helpers turn short reads and writes into errors.
 */
#include "dshow/persist_stream.h"

#include <cwchar>
#include <vfwmsgs.h>

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

STDMETHODIMP CPersistStream::IsDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CPersistStream::Load(LPSTREAM stream) {
  if (!stream) return E_POINTER;
  LONG version = 0;
  HRESULT hr = ReadInt(stream, &version);
  if (FAILED(hr)) return hr;
  // Stored before ReadFromStream runs, so an override can choose its layout by the version in the
  // stream.
  mPS_dwFileVersion = version;
  hr = ReadFromStream(stream);
  if (SUCCEEDED(hr)) SetDirty(FALSE);
  return hr;
}

STDMETHODIMP CPersistStream::Save(LPSTREAM stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteInt(stream, static_cast<LONG>(GetSoftwareVersion()));
  if (FAILED(hr)) return hr;
  hr = WriteToStream(stream);
  if (FAILED(hr)) return hr;
  if (clearDirty) SetDirty(FALSE);
  return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  int data = SizeMax();
  if (data < 0) return E_UNEXPECTED;
  size->QuadPart = kIntTextBytes + static_cast<ULONGLONG>(data);
  return S_OK;
}

HRESULT WriteStreamBytes(IStream* stream, const void* data, ULONG n) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, n, &written);
  if (FAILED(hr)) return hr;
  return written == n ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadStreamBytes(IStream* stream, void* data, ULONG n) {
  ULONG read = 0;
  HRESULT hr = stream->Read(data, n, &read);
  if (FAILED(hr)) return hr;
  return read == n ? S_OK : STG_E_READFAULT;
}

HRESULT WriteInt(IStream* stream, LONG value) {
  WCHAR text[13];
  // The width of 11 includes the sign, so 5 gives "00000000005 " and -5 gives "-0000000005 ", 12
  // characters either way. The thirteenth element holds the terminator, which is not written.
  swprintf(text, 13, L"%011ld ", value);
  return WriteStreamBytes(stream, text, kIntTextBytes);
}

HRESULT ReadInt(IStream* stream, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  WCHAR c = 0;
  HRESULT hr = ReadStreamBytes(stream, &c, sizeof(c));
  if (FAILED(hr)) return hr;
  bool negative = c == L'-';
  if (negative) {
    hr = ReadStreamBytes(stream, &c, sizeof(c));
    if (FAILED(hr)) return hr;
  }
  LONGLONG n = 0;
  int digits = 0;
  while (c >= L'0' && c <= L'9') {
    // More digits than a 32-bit number holds is not a number we wrote.
    if (++digits > 11) return VFW_E_INVALID_FILE_FORMAT;
    n = n * 10 + (c - L'0');
    // Reading one character at a time leaves the stream just past the terminator, where the
    // filter's data begins.
    hr = ReadStreamBytes(stream, &c, sizeof(c));
    if (FAILED(hr)) return hr;
  }
  if (digits == 0 || n > 0x7FFFFFFF) return VFW_E_INVALID_FILE_FORMAT;
  if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\r' && c != L'\0') return VFW_E_INVALID_FILE_FORMAT;
  *value = static_cast<LONG>(negative ? -n : n);
  return S_OK;
}
