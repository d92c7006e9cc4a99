/*
 * Keeps stream buffer settings as named values directly under one registry key, which the caller
 * supplies through SetHKEY. The setters check their arguments and write through the two Put
 * overloads; the number getters share Get, while GetDirectory reads its string itself. SetHKEY has
 * to succeed first: without a key an otherwise valid call ends in E_UNEXPECTED. DoubleSwitch is
 * asked by name before creation and at the top of the setters here, so a test can force a failure
 * before anything is stored.
 */
#include "tests/doubles/sbe_config_double.h"

#include <cwchar>
#include "tests/doubles/double_switches.h"

CUnknown* WINAPI CSbeConfigDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // To the caller a refusal looks just like a failed allocation: a null object and E_OUTOFMEMORY.
  if (DoubleSwitch(kRefuseVariable, L"StreamBufferConfig")) {
    if (phr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  auto* object = new (std::nothrow) CSbeConfigDouble(outer, phr);
  if (!object && phr) *phr = E_OUTOFMEMORY;
  return object;
}

CSbeConfigDouble::CSbeConfigDouble(LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(TEXT("stream buffer configuration double"), outer, phr) {}

CSbeConfigDouble::~CSbeConfigDouble() {
  if (m_Key) RegCloseKey(m_Key);
}

STDMETHODIMP CSbeConfigDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IStreamBufferConfigure) return GetInterface(static_cast<IStreamBufferConfigure*>(this), ppv);
  if (riid == IID_IStreamBufferConfigure2) return GetInterface(static_cast<IStreamBufferConfigure2*>(this), ppv);
  if (riid == IID_IStreamBufferConfigure3) return GetInterface(static_cast<IStreamBufferConfigure3*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSbeConfigDouble::SetHKEY(HKEY root) {
  if (DoubleSwitch(kFailVariable, L"SetHKEY")) return E_FAIL;
  if (!root) return E_INVALIDARG;
  // One key serves for the object's whole life; a second call would overwrite the open handle and
  // leak it.
  if (m_Key) return E_UNEXPECTED;
  // A null subkey name opens root itself. Both rights are requested because Put writes and Get
  // reads through the same handle.
  LONG rc = RegOpenKeyExW(root, nullptr, 0, KEY_READ | KEY_WRITE, &m_Key);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT CSbeConfigDouble::Put(const wchar_t* name, DWORD value) {
  if (!m_Key) return E_UNEXPECTED;  // the real object wants its key first
  return HRESULT_FROM_WIN32(
      RegSetValueExW(m_Key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
}

HRESULT CSbeConfigDouble::Put(const wchar_t* name, const wchar_t* value) {
  if (!m_Key) return E_UNEXPECTED;
  // SetNamespace passes its argument on unchecked, so a null name is stored as an empty string;
  // SetDirectory has already refused null by itself.
  if (!value) value = L"";
  // REG_SZ sizes are in bytes and include the terminator: "abc" gives (3 + 1) * 2 = 8.
  DWORD bytes = DWORD((wcslen(value) + 1) * sizeof(wchar_t));
  return HRESULT_FROM_WIN32(RegSetValueExW(m_Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
}

HRESULT CSbeConfigDouble::Get(const wchar_t* name, DWORD* value) {
  if (!value) return E_POINTER;
  if (!m_Key) return E_UNEXPECTED;
  DWORD type = 0, bytes = sizeof *value;
  LONG rc = RegQueryValueExW(m_Key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  // Size alone does not prove a number: a one-character REG_SZ with its terminator also fills four
  // bytes, so the type is checked too.
  if (rc == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof *value)) return E_FAIL;
  return HRESULT_FROM_WIN32(rc);
}

STDMETHODIMP CSbeConfigDouble::SetDirectory(LPCWSTR directory) {
  if (DoubleSwitch(kFailVariable, L"SetDirectory")) return E_FAIL;
  if (!directory) return E_POINTER;
  DWORD attributes = GetFileAttributesW(directory);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path must
  // be ruled out separately.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  return Put(L"Directory", directory);
}

STDMETHODIMP CSbeConfigDouble::GetDirectory(LPWSTR* directory) {
  if (!directory) return E_POINTER;
  *directory = nullptr;
  if (!m_Key) return E_UNEXPECTED;
  wchar_t value[MAX_PATH] = L"";
  // Holding back one character of the zeroed array keeps the text terminated even if the stored
  // data has no terminator. A value too long for the rest comes back as the registry's error.
  DWORD type = 0, bytes = sizeof value - sizeof(wchar_t);
  LONG rc = RegQueryValueExW(m_Key, L"Directory", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // Counts the terminator as well; the caller frees the copy with CoTaskMemFree.
  size_t n = (wcsnlen(value, MAX_PATH - 1) + 1) * sizeof(wchar_t);
  *directory = static_cast<LPWSTR>(CoTaskMemAlloc(n));
  if (!*directory) return E_OUTOFMEMORY;
  memcpy(*directory, value, n);
  return S_OK;
}

// The smallest accepted pair is (4, 5); (4, 4) is refused because the maximum must be strictly
// greater. Neither value is written until both have passed.
STDMETHODIMP CSbeConfigDouble::SetBackingFileCount(DWORD minFiles, DWORD maxFiles) {
  if (DoubleSwitch(kFailVariable, L"SetBackingFileCount")) return E_FAIL;
  // The real object's bounds: at least 4 files, the maximum above the minimum, at most 100.
  if (minFiles < 4 || maxFiles <= minFiles || maxFiles > 100) return E_INVALIDARG;
  HRESULT hr = Put(L"BackingFileCountMin", minFiles);
  return SUCCEEDED(hr) ? Put(L"BackingFileCountMax", maxFiles) : hr;
}

STDMETHODIMP CSbeConfigDouble::GetBackingFileCount(DWORD* minFiles, DWORD* maxFiles) {
  HRESULT hr = Get(L"BackingFileCountMin", minFiles);
  return SUCCEEDED(hr) ? Get(L"BackingFileCountMax", maxFiles) : hr;
}

STDMETHODIMP CSbeConfigDouble::SetBackingFileDuration(DWORD seconds) {
  if (DoubleSwitch(kFailVariable, L"SetBackingFileDuration")) return E_FAIL;
  if (seconds < 15) return E_INVALIDARG;
  return Put(L"BackingFileDuration", seconds);
}

STDMETHODIMP CSbeConfigDouble::GetBackingFileDuration(DWORD* seconds) { return Get(L"BackingFileDuration", seconds); }

STDMETHODIMP CSbeConfigDouble::SetNamespace(LPWSTR name) {
  if (DoubleSwitch(kFailVariable, L"SetNamespace")) return E_FAIL;
  return Put(L"Namespace", name);
}
