// Stands in for the stream buffer engine's configuration object (CLSID_StreamBufferConfig):
// like the real one it keeps its settings under the registry key SetHKEY hands it
// ("Directory", "BackingFileCountMin", "BackingFileCountMax", "BackingFileDuration",
// "Namespace"), where a test reads them back.
#pragma once

#include "dshow/sdk/stream_buffer.h"
#include "dshow/unknown.h"

class CSbeConfigDouble : public CUnknown, public IStreamBufferConfigure3, public IStreamBufferInitialize {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CSbeConfigDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IStreamBufferInitialize
  STDMETHODIMP SetHKEY(HKEY root) override;
  STDMETHODIMP SetSIDs(DWORD, PSID*) override { return S_OK; }
  // IStreamBufferConfigure
  STDMETHODIMP SetDirectory(LPCWSTR directory) override;
  STDMETHODIMP GetDirectory(LPWSTR* directory) override;
  STDMETHODIMP SetBackingFileCount(DWORD minFiles, DWORD maxFiles) override;
  STDMETHODIMP GetBackingFileCount(DWORD* minFiles, DWORD* maxFiles) override;
  STDMETHODIMP SetBackingFileDuration(DWORD seconds) override;
  STDMETHODIMP GetBackingFileDuration(DWORD* seconds) override;
  // IStreamBufferConfigure2
  STDMETHODIMP SetMultiplexedPacketSize(DWORD) override { return S_OK; }
  STDMETHODIMP GetMultiplexedPacketSize(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetFFTransitionRates(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFFTransitionRates(DWORD*, DWORD*) override { return E_NOTIMPL; }
  // IStreamBufferConfigure3
  STDMETHODIMP SetStartRecConfig(BOOL) override { return S_OK; }
  STDMETHODIMP GetStartRecConfig(BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP SetNamespace(LPWSTR name) override;
  STDMETHODIMP GetNamespace(LPWSTR*) override { return E_NOTIMPL; }

 private:
  CSbeConfigDouble(LPUNKNOWN outer, HRESULT* phr);
  HRESULT Put(const wchar_t* name, DWORD value);
  HRESULT Put(const wchar_t* name, const wchar_t* value);
  HRESULT Get(const wchar_t* name, DWORD* value);

  HKEY m_Key = nullptr;  // our own handle on the key we were given
};
