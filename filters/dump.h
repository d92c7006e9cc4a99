// CDump ("TS Sink"): a renderer that writes the raw bytes of every sample it receives to one file,
// so the whole transport stream can be copied beside a recording. The outer object holds the
// file and answers IFileSinkFilter; its CDumpFilter and CDumpInputPin do the DirectShow side.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/unknown.h"

// {36A5F770-FE4C-11CE-A8ED-00AA002FEAB5}
inline constexpr GUID CLSID_Dump = {0x36A5F770, 0xFE4C, 0x11CE, {0xA8, 0xED, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};

class CDumpFilter;
class CDumpInputPin;

class CDump : public CUnknown, public IFileSinkFilter {
 public:
  // Names must fit a path: at most 259 characters.
  static constexpr size_t kMaxNameChars = MAX_PATH - 1;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CDump() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFileSinkFilter: a name opens (and truncates) the file at once; null closes it.
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* pmt) override;

 private:
  friend class CDumpFilter;
  friend class CDumpInputPin;
  CDump(LPUNKNOWN outer, HRESULT* phr);

  // Under the receive lock.
  HRESULT OpenFile(DWORD disposition);
  void CloseFile();
  HRESULT Write(const BYTE* data, LONG length);
  HRESULT HandleWriteError(DWORD error);
  // A restart after a full disk goes on writing the same file at its end.
  void ResumeAfterDiskFull();

  CCritSec m_Lock;         // the filter lock
  CCritSec m_ReceiveLock;  // the file while a sample is written
  CDumpFilter* m_pFilter = nullptr;
  CDumpInputPin* m_pPin = nullptr;
  IUnknown* m_pPosition = nullptr;  // the pass-through's inner IUnknown, made on first request
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  LPWSTR m_pFileName = nullptr;
  bool m_bDiskFull = false;  // the disk ran full: the file is closed and samples are dropped
};
