#pragma once
#include "dshow/base_allocator.h"

// Allocator over one block of process memory, cut into aligned samples with their prefix.
class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CMemAllocator() override;

  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  // The in-process allocator every pin makes for itself (named "CMemAllocator"), with one
  // reference, instead of going through COM.
  static HRESULT Create(IMemAllocator** ppAllocator);

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  BYTE* m_pBuffer = nullptr;
};
