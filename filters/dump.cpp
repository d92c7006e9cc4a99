#include "filters/dump.h"

#include <cwchar>
#include <new>

#include "dshow/finish_create.h"
#include "dshow/pos_pass_thru.h"
#include "filters/dump_filter.h"
#include "filters/dump_input_pin.h"
#include "filters/sink_events.h"
#include "filters/sink_write.h"

namespace {

// The HRESULT of a Win32 error; a failure without an error code is still a failure.
HRESULT FromWin32(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

}  // namespace

CUnknown* WINAPI CDump::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CDump(outer, &hr), hr, phr);
}

CDump::CDump(LPUNKNOWN outer, HRESULT* phr) : CUnknown(L"CDump", outer, phr) {
  m_pFilter = new (std::nothrow) CDumpFilter(this, GetOwner(), &m_Lock, phr);
  if (!m_pFilter) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_pPin = new (std::nothrow) CDumpInputPin(this, m_pFilter, &m_Lock, &m_ReceiveLock, phr);
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

CDump::~CDump() {
  CloseFile();
  delete m_pPin;
  delete m_pFilter;
  if (m_pPosition) m_pPosition->Release();
  delete[] m_pFileName;
}

STDMETHODIMP CDump::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  CAutoLock lock(&m_Lock);
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return m_pFilter->NonDelegatingQueryInterface(riid, ppv);
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    if (!m_pPosition) {
      HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, m_pPin, &m_pPosition);
      if (FAILED(hr)) {
        m_pPosition = nullptr;
        *ppv = nullptr;
        return hr;
      }
    }
    return m_pPosition->QueryInterface(riid, ppv);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDump::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  CAutoLock lock(&m_Lock);
  CAutoLock receive(&m_ReceiveLock);
  if (name && wcsnlen(name, kMaxNameChars + 1) > kMaxNameChars) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  delete[] m_pFileName;
  m_pFileName = nullptr;
  CloseFile();
  m_bDiskFull = false;
  if (!name) return S_OK;
  size_t length = wcslen(name);
  m_pFileName = new (std::nothrow) WCHAR[length + 1];
  if (!m_pFileName) return E_OUTOFMEMORY;
  wmemcpy(m_pFileName, name, length + 1);
  return OpenFile(CREATE_ALWAYS);
}

STDMETHODIMP CDump::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* pmt) {
  if (!name) return E_POINTER;
  CAutoLock lock(&m_Lock);
  *name = nullptr;
  if (m_pFileName) {
    size_t bytes = (wcslen(m_pFileName) + 1) * sizeof(WCHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name) memcpy(*name, m_pFileName, bytes);
  }
  if (pmt) ZeroMemory(pmt, sizeof *pmt);
  return S_OK;
}

// Wide names go to the file system as they are.
HRESULT CDump::OpenFile(DWORD disposition) {
  if (m_hFile != INVALID_HANDLE_VALUE) return S_OK;
  if (!m_pFileName || !m_pFileName[0]) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  m_hFile =
      CreateFileW(m_pFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) return FromWin32(GetLastError());
  if (disposition == OPEN_ALWAYS) SetFilePointer(m_hFile, 0, nullptr, FILE_END);
  return S_OK;
}

void CDump::CloseFile() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

HRESULT CDump::Write(const BYTE* data, LONG length) {
  if (m_hFile == INVALID_HANDLE_VALUE) return S_FALSE;
  DWORD written = 0;
  if (g_SinkWriteFile(m_hFile, data, DWORD(length), &written, nullptr)) {
    if (written == DWORD(length)) return S_OK;
    return HandleWriteError(ERROR_DISK_FULL);  // a short write: no room for the rest
  }
  return HandleWriteError(GetLastError());
}

// A full disk must not stop the graph: the tee that feeds this sink also feeds the live view,
// and a failure here would end its fan-out. The file is closed with what it holds, later samples
// are dropped, and the UI thread is told once through a graph event.
HRESULT CDump::HandleWriteError(DWORD error) {
  if (!IsDiskFullError(error)) return FromWin32(error);
  CloseFile();
  if (!m_bDiskFull) {
    m_bDiskFull = true;
    m_pFilter->NotifyEvent(EC_DUMP_DISK_FULL, HRESULT_FROM_WIN32(error), 0);
  }
  return S_OK;
}

void CDump::ResumeAfterDiskFull() {
  CAutoLock receive(&m_ReceiveLock);
  if (m_bDiskFull && SUCCEEDED(OpenFile(OPEN_ALWAYS))) m_bDiskFull = false;
}
