/*
 * Keeps a free list of samples and lends them out under one lock. SetProperties records the sizes,
 * Commit has the derived class build the pool, and GetBuffer and ReleaseBuffer move samples off
 * and onto the list. Decommit frees the pool at once or, with samples still out, leaves that to
 * the ReleaseBuffer that brings the last one back.
 */
#include "dshow/base_allocator.h"

#include <vfwmsgs.h>

#include "dshow/media_sample.h"

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CUnknown(name, outer, phr) {
  m_hSem = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
  if (!m_hSem && phr) *phr = E_OUTOFMEMORY;
}

CBaseAllocator::~CBaseAllocator() {
  if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

LONG CBaseAllocator::FreeCount() {
  CAutoLock lock(&m_Lock);
  return m_lFree;
}

// The caller holds m_Lock; the list is last in, first out.
void CBaseAllocator::PushFree(CMediaSample* sample) {
  sample->m_pNext = m_pFreeList;
  m_pFreeList = sample;
  ++m_lFree;
}

CMediaSample* CBaseAllocator::PopFree() {
  CMediaSample* sample = m_pFreeList;
  if (sample) {
    m_pFreeList = sample->m_pNext;
    sample->m_pNext = nullptr;
    --m_lFree;
  }
  return sample;
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&m_Lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Samples still lent out were made with the old sizes, so the properties stay fixed until they
  // are back.
  if (m_lAllocated != m_lFree) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  m_lCount = request->cBuffers;
  m_lSize = request->cbBuffer;
  m_lAlignment = request->cbAlign > 0 ? request->cbAlign : 1;
  m_lPrefix = request->cbPrefix;
  // Makes the next Commit rebuild a pool that already exists.
  m_bChanged = TRUE;
  actual->cBuffers = m_lCount;
  actual->cbBuffer = m_lSize;
  actual->cbAlign = m_lAlignment;
  actual->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  CAutoLock lock(&m_Lock);
  props->cBuffers = m_lCount;
  props->cbBuffer = m_lSize;
  props->cbAlign = m_lAlignment;
  props->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(&m_Lock);
  if (m_bCommitted) return S_OK;
  // SetProperties accepts zero for count and size, but a pool cannot be built from them.
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  if (m_bDecommitInProgress) {
    // Samples from the last run are still out; they come back to a live pool.
    m_bDecommitInProgress = FALSE;
  } else if (m_lAllocated == 0 || m_bChanged) {
    if (m_lAllocated) Free();
    HRESULT hr = Alloc();
    if (FAILED(hr)) {
      // Clears away whatever Alloc made before it failed.
      Free();
      return hr;
    }
    m_bChanged = FALSE;
  }
  m_bCommitted = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  CAutoLock lock(&m_Lock);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = FALSE;
  if (m_lFree == m_lAllocated) {
    Free();
  } else {
    m_bDecommitInProgress = TRUE;  // the last sample returned frees the pool
  }
  // Waiters in GetBuffer wake up and see the allocator decommitted.
  if (m_lWaiting > 0) {
    ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
    // These waiters have been signalled, so a later ReleaseBuffer must not count them again.
    m_lWaiting = 0;
  }
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                       DWORD flags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  CMediaSample* sample = nullptr;
  for (;;) {
    {
      CAutoLock lock(&m_Lock);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      sample = PopFree();
      if (sample) break;
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      // Counted under the lock, before the wait: a sample returned in between leaves the semaphore
      // signalled, so the wake-up is not lost.
      ++m_lWaiting;
    }
    // Waits outside the lock so that ReleaseBuffer can get in. Waking promises nothing: another
    // caller may have taken the sample, so the loop looks again.
    WaitForSingleObject(m_hSem, INFINITE);
  }
  // The lent sample keeps the allocator alive until it comes back.
  NonDelegatingAddRef();
  sample->AddRef();
  if (start) sample->SetTime(start, end);
  *ppBuffer = sample;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* buffer) {
  if (!buffer) return E_POINTER;
  {
    CAutoLock lock(&m_Lock);
    PushFree(static_cast<CMediaSample*>(buffer));
    if (m_lWaiting > 0) {
      ReleaseSemaphore(m_hSem, 1, nullptr);
      --m_lWaiting;
    }
    // With three samples and two out, Decommit finds one free. The first return makes two, and the
    // second makes three and frees the pool.
    if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
    }
  }
  NonDelegatingRelease();  // last: this may destroy the allocator
  return S_OK;
}
