#include "dshow/mem_allocator.h"

#include <vfwmsgs.h>

#include <new>

#include "dshow/media_sample.h"

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  Decommit();
  CAutoLock lock(&m_Lock);
  if (m_lAllocated) Free();
}

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  auto* allocator = new (std::nothrow) CMemAllocator(L"CMemAllocator", nullptr, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete allocator;
    return hr;
  }
  return allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
}

CUnknown* CALLBACK CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* allocator = new (std::nothrow) CMemAllocator(L"CMemAllocator", outer, phr);
  if (!allocator && phr) *phr = E_OUTOFMEMORY;
  return allocator;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  LONG align = request->cbAlign > 0 ? request->cbAlign : 1;
  if (align & (align - 1)) return VFW_E_BADALIGN;
  ALLOCATOR_PROPERTIES adjusted = *request;
  adjusted.cbAlign = align;
  if (adjusted.cbBuffer < 0 || adjusted.cbPrefix < 0 || adjusted.cBuffers < 0) return E_INVALIDARG;
  // Prefix plus data make a whole number of alignment units, so the data of every sample
  // starts on the alignment; the data size grows to fit.
  LONGLONG whole = static_cast<LONGLONG>(adjusted.cbBuffer) + adjusted.cbPrefix;
  LONGLONG rounded = (whole + align - 1) / align * align;
  if (rounded > 0x7FFFFFFF || rounded * adjusted.cBuffers > 0x7FFFFFFF) return E_OUTOFMEMORY;
  adjusted.cbBuffer = static_cast<LONG>(rounded - adjusted.cbPrefix);
  return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CMemAllocator::Alloc() {
  LONG stride = m_lSize + m_lPrefix;  // already a multiple of the alignment
  SIZE_T total = static_cast<SIZE_T>(stride) * m_lCount + m_lPrefix + m_lAlignment;
  // VirtualAlloc gives page alignment; the data of each sample (not its prefix) starts on the
  // alignment, and the prefix sits in the bytes before it.
  m_pBuffer = static_cast<BYTE*>(VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!m_pBuffer) return E_OUTOFMEMORY;
  auto first = reinterpret_cast<ULONG_PTR>(m_pBuffer) + static_cast<ULONG_PTR>(m_lPrefix);
  first = (first + m_lAlignment - 1) & ~static_cast<ULONG_PTR>(m_lAlignment - 1);
  BYTE* data = reinterpret_cast<BYTE*>(first);
  for (LONG i = 0; i < m_lCount; ++i, data += stride) {
    HRESULT hr = S_OK;
    auto* sample = new (std::nothrow) CMediaSample(L"CMediaSample", this, &hr, data, m_lSize);
    if (!sample) return E_OUTOFMEMORY;
    PushFree(sample);
    ++m_lAllocated;
  }
  return S_OK;
}

void CMemAllocator::Free() {
  while (CMediaSample* sample = PopFree()) {
    delete sample;
    --m_lAllocated;
  }
  if (m_pBuffer) VirtualFree(m_pBuffer, 0, MEM_RELEASE);
  m_pBuffer = nullptr;
  m_lAllocated = 0;
}
