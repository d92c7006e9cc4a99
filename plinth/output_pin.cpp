#include "plinth/output_pin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "plinth/filter.h"
#include "plinth/input_pin.h"
#include "dshow/mem_allocator.h"

COutputPin::COutputPin(CFilter* filter, HRESULT* phr)
    : CQueuedOutputPin(L"Line 21", filter, filter->FilterLock(), phr, L"Line 21"), m_pPlinth(filter) {}

COutputPin::~COutputPin() = default;

// The output connects only after the input.
HRESULT COutputPin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() == MEDIATYPE_AUXLine21Data && *pmt->Subtype() == MEDIASUBTYPE_Line21_BytePair &&
      m_pPlinth->InputPin()->IsConnected())
    return S_OK;
  // A refusal is S_FALSE, which SUCCEEDED would take for a yes, so callers have to compare with
  // S_OK.
  return S_FALSE;
}

HRESULT COutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  // Position 0 is the only entry in the list.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_AUXLine21Data);
  pmt->SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  pmt->SetFormatType(&GUID_NULL);
  pmt->SetSampleSize(kBufferSize);
  return S_OK;
}

STDMETHODIMP COutputPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  FILTER_STATE state;
  m_pPlinth->GetState(0, &state);
  CMediaType type;
  if (FAILED(type.Set(*pmt))) return S_FALSE;
  HRESULT hr = CheckMediaType(&type);
  // Failure codes become S_FALSE, so for a non-null type the caller gets a plain yes or no.
  return FAILED(hr) ? S_FALSE : hr;
}

HRESULT COutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!m_pPlinth->InputPin()->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = kBufferCount;
  request->cbBuffer = kBufferSize;
  request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant something else. More is fine, such as 32 buffers of
  // 512 bytes; 20 buffers of 128 bytes are refused, since a full caption sample would not fit.
  if (actual.cBuffers < kBufferCount || actual.cbBuffer < kBufferSize) return E_FAIL;
  return S_OK;
}

HRESULT COutputPin::InitAllocator(IMemAllocator** ppAllocator) { return CMemAllocator::Create(ppAllocator); }

// Quality messages are accepted and dropped; the caption output is not adjusted to them.
STDMETHODIMP COutputPin::Notify(IBaseFilter*, Quality) { return S_OK; }
