/*
 * Defines which transport-stream types a pin offers and accepts, and how large its buffers must
 * be, so that pins calling these functions agree on all three.
 */
#include "tests/doubles/transport_stream_type.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/sdk/bda_guids.h"

HRESULT GetTransportStreamType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  // The format block must be freed first, since InitMediaType clears the structure and would lose
  // the pointer to it.
  pmt->ResetFormatBuffer();
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(position == 0 ? &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT : &MEDIASUBTYPE_MPEG2_TRANSPORT);
  pmt->SetFormatType(&FORMAT_None);
  pmt->SetVariableSize();
  return S_OK;
}

HRESULT CheckTransportStreamType(const CMediaType* pmt) {
  if (!pmt || !IsEqualGUID(pmt->majortype, MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsEqualGUID(pmt->subtype, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT) ||
                 IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG2_TRANSPORT)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

// Raises the caller's request in place: 2 buffers of 4096 bytes become 8 of 12032 (188 * 64),
// while larger values stay.
HRESULT DecideTransportBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  if (request->cBuffers < 8) request->cBuffers = 8;
  if (request->cbBuffer < kTransportSampleSize) request->cbBuffer = kTransportSampleSize;
  if (request->cbAlign < 1) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed with less than was asked, so the actual size decides.
  return actual.cbBuffer < kTransportSampleSize ? E_FAIL : S_OK;
}
