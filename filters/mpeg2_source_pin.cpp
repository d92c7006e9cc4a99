#include "filters/mpeg2_source_pin.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "dshow/mem_allocator.h"
#include "filters/channel_info_type.h"
#include "filters/mpeg2_source.h"
#include "filters/mpeg2_source_seeking.h"

namespace {

// A sequence header (720 x 480, 4:3, 29.97 frames/s, with its intra quantiser matrix) and a
// sequence extension (Main profile at Main level), as decoders expect to find them in the type.
const uint8_t kSequenceHeader[86] = {
    0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x09, 0xC4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
    0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
    0x18, 0x19, 0x1A, 0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E,
    0x1E, 0x1F, 0x1F, 0x21, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};

void VideoType(CMediaType* type) {
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  type->SetFormatType(&FORMAT_MPEG2Video);
  const ULONG size = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof kSequenceHeader;  // 218
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(type->AllocFormatBuffer(size));
  if (!info) return;
  std::memset(info, 0, size);
  info->hdr.rcSource = {0, 0, 720, 480};
  info->hdr.dwBitRate = 4000000;
  info->hdr.AvgTimePerFrame = 333667;
  info->hdr.dwPictAspectRatioX = 4;
  info->hdr.dwPictAspectRatioY = 3;
  BITMAPINFOHEADER& bitmap = info->hdr.bmiHeader;
  bitmap.biSize = sizeof bitmap;
  bitmap.biWidth = 720;
  bitmap.biHeight = 480;
  bitmap.biCompression = 0x4745504D;  // 'MPEG'
  bitmap.biXPelsPerMeter = 2000;
  bitmap.biYPelsPerMeter = 53031;
  info->dwStartTimeCode = 455832;
  info->cbSequenceHeader = sizeof kSequenceHeader;
  info->dwProfile = 2;  // Main
  info->dwLevel = 2;    // Main
  std::memcpy(info->dwSequenceHeader, kSequenceHeader, sizeof kSequenceHeader);
}

void AudioType(CMediaType* type) {
  type->SetType(&MEDIATYPE_Audio);
  type->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  type->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wave = reinterpret_cast<MPEG1WAVEFORMAT*>(type->AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT)));
  if (!wave) return;
  std::memset(wave, 0, sizeof *wave);
  wave->wfx.wFormatTag = WAVE_FORMAT_MPEG;
  wave->wfx.nChannels = 2;
  wave->wfx.nSamplesPerSec = 48000;
  wave->wfx.nAvgBytesPerSec = 32000;
  wave->wfx.nBlockAlign = 768;
  wave->wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);  // 22
  wave->fwHeadLayer = ACM_MPEG_LAYER2;
  wave->dwHeadBitrate = 256000;
  wave->fwHeadMode = ACM_MPEG_STEREO;
  wave->fwHeadModeExt = 1;
  wave->wHeadEmphasis = 1;
  wave->fwHeadFlags = 0x1C;
}

}  // namespace

CPin::CPin(CMPEG2Source* source, HRESULT* phr, LPCWSTR name, Kind kind)
    : CSourcePin(source, phr, name), CSourceSeekingForwarder(source->Seeking()), m_Kind(kind) {
  m_Type.InitMediaType();
  if (kind == kVideo) {
    VideoType(&m_Type);
  } else if (kind == kAudio) {
    AudioType(&m_Type);
  } else {
    m_Type.SetType(&MEDIATYPE_ChannelInfo);
    m_Type.SetSubtype(&MEDIASUBTYPE_None);
    m_Type.SetFormatType(&FORMAT_None);
  }
  m_Type.SetTemporalCompression(FALSE);
  m_Type.SetSampleSize(kBufferBytes);
  if (kind != kText && !m_Type.Format() && phr) *phr = E_OUTOFMEMORY;
}

STDMETHODIMP CPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CSourcePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPin::GetMediaType(CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  *pmt = m_Type;
  return S_OK;
}

HRESULT CPin::GetMediaType(int position, CMediaType* pmt) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pmt);
}

HRESULT CPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return *pmt == m_Type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Always an allocator of our own, sized for the stream.
HRESULT CPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
  if (!pin || !ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  ALLOCATOR_PROPERTIES request = {};
  pin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;
  HRESULT hr = S_OK;
  auto* allocator = new (std::nothrow) CMemAllocator(L"CMyAllocator", nullptr, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  allocator->AddRef();
  if (SUCCEEDED(hr)) hr = DecideBufferSize(allocator, &request);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(allocator, FALSE);
  if (FAILED(hr)) {
    allocator->Release();
    return hr;
  }
  *ppAllocator = allocator;
  return S_OK;
}

HRESULT CPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = m_Kind == kVideo ? 1600 : m_Kind == kAudio ? 800 : 32;
  request->cbBuffer = kBufferBytes;
  ALLOCATOR_PROPERTIES actual = {};
  return allocator->SetProperties(request, &actual);
}

CQueuedOutputPin::QueueSettings CPin::GetQueueSettings() {
  QueueSettings settings;
  settings.listSize = kQueueListSize;
  return settings;
}

HRESULT CPin::Deliver(IMediaSample* sample) {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  return CSourcePin::Deliver(sample);
}

STDMETHODIMP CPin::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
          AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;  // 55
  return S_OK;
}

// Only the first pin moves the filter: the others would repeat the same seek.
STDMETHODIMP CPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  if (m_Kind != kVideo) return S_OK;
  return CSourceSeekingForwarder::SetPositions(current, currentFlags, stop, stopFlags);
}
