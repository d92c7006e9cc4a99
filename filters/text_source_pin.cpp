#include "filters/text_source_pin.h"

#include <evcode.h>
#include <uuids.h>

#include "filters/channel_info_type.h"
#include "filters/text_source.h"

CTextSourcePin::CTextSourcePin(HRESULT* phr, CTextSource* filter)
    : CSourceStream(L"Text Source pin", phr, filter, L"Out"), m_pText(filter) {}

HRESULT CTextSourcePin::GetMediaType(CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_ChannelInfo);
  pmt->SetSubtype(&MEDIASUBTYPE_None);
  pmt->SetFormatType(&FORMAT_None);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(CTextSource::kSampleBytes);
  return S_OK;
}

HRESULT CTextSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  if (request->cBuffers == 0) request->cBuffers = 16;
  request->cbBuffer = CTextSource::kSampleBytes;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < CTextSource::kSampleBytes ? E_FAIL : S_OK;
}

HRESULT CTextSourcePin::FillBuffer(IMediaSample* sample) {
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  sample->SetActualDataLength(m_pText->CopySample(data, sample->GetSize()));
  CRefTime now;
  if (FAILED(m_pFilter->StreamTime(now))) now = 0;
  REFERENCE_TIME start = now, stop = start + kUnitsPerSecond;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

bool CTextSourcePin::WaitForCommand(DWORD ms) {
  HANDLE request = GetRequestHandle();
  if (WaitForSingleObject(request, ms) != WAIT_OBJECT_0) return false;
  SetEvent(request);  // the auto-reset event was taken by the wait: the command stays pending
  return true;
}

// The base loop with a pause (a second) between samples. Every wait, also the one after a buffer that
// could not be had (Stop decommits before it sends its command), ends early for a command.
HRESULT CTextSourcePin::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  for (;;) {
    while (!WaitForCommand(m_pText->RepeatInterval())) {
      IMediaSample* sample = nullptr;
      if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) continue;
      HRESULT hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        if (hr != S_OK) return S_OK;
        continue;
      }
      sample->Release();
      DeliverEndOfStream();
      if (hr == S_FALSE) return S_OK;
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
    Command command = CMD_INIT;
    CheckRequest(&command);
    if (command == CMD_STOP) return S_FALSE;  // the thread answers it
    Reply(command == CMD_RUN || command == CMD_PAUSE ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
  }
}
