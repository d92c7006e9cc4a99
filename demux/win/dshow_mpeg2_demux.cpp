/*
 * Exposes the filter's pin and stream-type operations as COM interfaces. Methods check some of
 * their arguments and pass the work to the filter, which does its own locking. No state is kept
 * here, so answers follow the filter's current stream type.
 */
#include "demux/win/dshow_mpeg2_demux.h"

#include <cwchar>

#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "dshow/property_pages.h"

STDMETHODIMP CDShowMPEG2Demux::CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) {
  // The name may have at most 127 characters, which with the terminator fills 128. On this path
  // *pin is not written.
  if (!type || !pin || !name || !name[0] || std::wcslen(name) >= 128) return E_INVALIDARG;
  CMPEG2Demultiplexer::PinRecord* record = nullptr;
  HRESULT hr = filter_->CreatePin(name, CMPEG2Demultiplexer::kOutputPin, type, 1, FALSE,
                                  CMPEG2Demultiplexer::kBufferSize, CMPEG2Demultiplexer::kBufferCount, &record);
  if (FAILED(hr)) {
    *pin = nullptr;
    return hr;
  }
  *pin = record->pin;
  (*pin)->AddRef();
  record->Release();
  return S_OK;
}

STDMETHODIMP CDShowMPEG2Demux::SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) {
  return filter_->SetOutputPinMediaType(name, type);
}

STDMETHODIMP CDShowMPEG2Demux::DeleteOutputPin(LPWSTR name) {
  if (!name) return E_INVALIDARG;
  return filter_->DeleteOutputPin(name);
}

STDMETHODIMP CDShowMPEG2Demux::GetPages(CAUUID* pages) {
  // The page for transport or program settings appears only once that stream type is set; before
  // that only the general page is offered.
  switch (filter_->GetStreamType()) {
    case 1:
      return FillPropertyPages(pages, {CLSID_DemuxGeneralPage, CLSID_DemuxTransportPage});
    case 2:
      return FillPropertyPages(pages, {CLSID_DemuxGeneralPage, CLSID_DemuxProgramPage});
    default:
      return FillPropertyPages(pages, {CLSID_DemuxGeneralPage});
  }
}

STDMETHODIMP CDShowMPEG2Demux::GetStreamType(DWORD* type) {
  if (!type) return E_POINTER;
  *type = filter_->GetStreamType();
  return S_OK;
}
