/*
 * Creates a memory allocator directly and returns its IMemAllocator interface, or an error if
 * allocation or construction fails.
 */
#include "plinth/mem_allocator_factory.h"

#include <new>

#include "dshow/mem_allocator.h"

HRESULT CreatePlinthAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  HRESULT hr = S_OK;
  CMemAllocator* allocator = new (std::nothrow) CMemAllocator(L"CMemAllocator", nullptr, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete allocator;
    return hr;
  }
  // The query takes the reference that the caller receives and must release.
  return allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
}
