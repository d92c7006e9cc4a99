#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/unknown.h"

class CMediaSample;

// Pool of samples behind IMemAllocator. GetBuffer waits for a free sample unless
// AM_GBF_NOWAIT is given; Decommit wakes every waiter. Each sample lent out holds a
// reference on the allocator, so samples released after Decommit (or after the last
// outside reference went) still find it and free their memory.
class CBaseAllocator : public CUnknown, public IMemAllocator {
 public:
  CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* buffer) override;

  BOOL IsCommitted() const { return m_bCommitted; }
  LONG FreeCount();
  LONG AllocatedCount() const { return m_lAllocated; }

 protected:
  // Creates m_lCount samples of m_lSize bytes and puts them on the free list.
  virtual HRESULT Alloc() = 0;
  // Deletes every sample; called with all of them back on the free list.
  virtual void Free() = 0;

  void PushFree(CMediaSample* sample);
  CMediaSample* PopFree();

  CCritSec m_Lock;
  CMediaSample* m_pFreeList = nullptr;
  LONG m_lFree = 0;
  HANDLE m_hSem;  // signalled once per sample returned while someone waits
  LONG m_lWaiting = 0;
  LONG m_lCount = 0;  // the properties agreed
  LONG m_lAllocated = 0;
  LONG m_lSize = 0;
  LONG m_lAlignment = 1;
  LONG m_lPrefix = 0;
  BOOL m_bChanged = FALSE;
  BOOL m_bCommitted = FALSE;
  BOOL m_bDecommitInProgress = FALSE;
};
