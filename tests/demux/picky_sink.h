// A sink that takes any media type but can be told to refuse the next connections after the
// type was agreed (QueryAccept still says yes), or to hand out an allocator that cannot be
// committed, so the pin feeding it cannot become active. It stands in for a decoder that fails
// late, which the recording sink never does.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/mem_allocator.h"

class CPickySink : public CBaseFilter {
 public:
  class CUncommittableAllocator : public CMemAllocator {
   public:
    CUncommittableAllocator(HRESULT* phr) : CMemAllocator(TEXT("uncommittable"), nullptr, phr) {}
    STDMETHODIMP Commit() override { return E_FAIL; }
  };

  class Pin : public CBaseInputPin {
   public:
    Pin(CPickySink* sink, HRESULT* phr)
        : CBaseInputPin(TEXT("picky pin"), sink, &sink->m_Lock, phr, L"In"), m_pSink(sink) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT CompleteConnect(IPin* peer) override {
      if (m_pSink->refuseConnections > 0) {
        --m_pSink->refuseConnections;
        return E_FAIL;
      }
      return CBaseInputPin::CompleteConnect(peer);
    }
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
      if (!m_pSink->uncommittable) return CBaseInputPin::GetAllocator(allocator);
      if (!allocator) return E_POINTER;
      HRESULT hr = S_OK;
      auto* made = new CUncommittableAllocator(&hr);
      made->NonDelegatingAddRef();
      *allocator = made;
      return hr;
    }

   private:
    CPickySink* m_pSink;
  };

  CPickySink() : CBaseFilter(TEXT("picky sink"), nullptr, &m_Lock, CLSID_NULL), m_Pin(this, nullptr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

  std::atomic<int> refuseConnections{0};
  std::atomic<bool> uncommittable{false};

 private:
  CCritSec m_Lock;
  Pin m_Pin;
};
