#pragma once
#include <windows.h>
#include <objidl.h>

#include "dshow/unknown.h"

// IPersistStream for a filter: the version as text (12 UTF-16 characters, "00000000000 "),
// then the filter's own data. The dirty flag is set by the filter (SetDirty) and cleared by
// a Save that asks for it.
class CPersistStream : public IPersistStream {
 public:
  CPersistStream(IUnknown* owner, HRESULT* phr);
  virtual ~CPersistStream() = default;

  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  // GetClassID comes from the filter (IPersist through CBaseFilter).

  HRESULT SetDirty(BOOL dirty) {
    m_bDirty = dirty;
    return S_OK;
  }

 protected:
  // The version written before the data; Load keeps the one it read in mPS_dwFileVersion.
  virtual DWORD GetSoftwareVersion() { return 0; }
  virtual HRESULT WriteToStream(IStream*) { return S_OK; }
  virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
  // Bytes WriteToStream writes at most (without the version).
  virtual int SizeMax() { return 0; }

  LONG mPS_dwFileVersion = 0;  // the version Load read
  BOOL m_bDirty = FALSE;
};

// A number as UTF-16 text: 11 digits with leading zeros (a sign for negatives) and a space.
HRESULT WriteInt(IStream* stream, LONG value);
// Reads an optional "-", decimal digits and one terminating space, tab, line feed, carriage
// return or NUL; anything else is VFW_E_INVALID_FILE_FORMAT.
HRESULT ReadInt(IStream* stream, LONG* value);
constexpr ULONG kIntTextBytes = 12 * sizeof(WCHAR);

// Reads or writes exactly n bytes; a short stream is an error.
HRESULT WriteStreamBytes(IStream* stream, const void* data, ULONG n);
HRESULT ReadStreamBytes(IStream* stream, void* data, ULONG n);
