/*
 * Builds the fixed media types of the three demultiplexer output pins. MakeDemultiplexerPinType
 * clears the caller's type, sets the GUIDs for the chosen pin and, for video and audio, lets a
 * helper attach the format block. That block belongs to the CMediaType, and failing to get it is
 * reported as E_OUTOFMEMORY. Picture size, bit rates and sequence header are constants; nothing is
 * read from the stream.
 */
#include "filters/network_provider_media_types.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <cstddef>
#include <cstring>

#include "dshow/sdk/bda_guids.h"

namespace {

// A 720x480 main-profile sequence header, 86 bytes, carried at the end of the video format.
const BYTE kSequenceHeader[86] = {
    0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x09, 0xC4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
    0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
    0x18, 0x19, 0x1A, 0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E,
    0x1E, 0x1F, 0x1F, 0x21, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};

// The structure ends in a one-element array where the sequence header begins, so sizeof would
// count those bytes twice. The fields before it take 132 bytes, and 132 + 86 = 218.
constexpr ULONG kVideoFormatSize = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof(kSequenceHeader);
static_assert(kVideoFormatSize == 218);

HRESULT VideoFormat(CMediaType* type) {
  BYTE* block = type->AllocFormatBuffer(kVideoFormatSize);
  if (!block) return E_OUTOFMEMORY;
  // Fields not assigned below, such as rcTarget, the interlace flags and dwFlags, are zero only
  // because of this.
  std::memset(block, 0, kVideoFormatSize);
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
  VIDEOINFOHEADER2& header = info->hdr;
  header.rcSource = {0, 0, 720, 480};
  header.dwBitRate = 4000000;
  // In units of 100 ns: 10,000,000 / 333,667 is about 29.97 frames per second.
  header.AvgTimePerFrame = 333667;
  header.dwPictAspectRatioX = 4;
  header.dwPictAspectRatioY = 3;
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 720;
  header.bmiHeader.biHeight = 480;
  header.bmiHeader.biXPelsPerMeter = 2000;
  header.bmiHeader.biYPelsPerMeter = 53031;
  info->dwStartTimeCode = 455832;
  info->cbSequenceHeader = sizeof(kSequenceHeader);
  info->dwProfile = 2;  // main profile
  info->dwLevel = 2;    // main level
  std::memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), kSequenceHeader, sizeof(kSequenceHeader));
  return S_OK;
}

HRESULT AudioFormat(CMediaType* type) {
  WAVEFORMATEX format{};
  format.wFormatTag = 0x2000;  // AC-3
  format.nChannels = 6;
  format.nSamplesPerSec = 48000;
  // An AC-3 frame holds 1536 samples, 32 ms at 48 kHz, so 24000 bytes per second gives the
  // 768-byte block below.
  format.nAvgBytesPerSec = 24000;
  format.nBlockAlign = 768;
  return type->SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT MakeDemultiplexerPinType(DemultiplexerPin pin, CMediaType* type) {
  if (!type) return E_POINTER;
  // The caller's type may still hold a format block; it is freed before InitMediaType resets the
  // fields that refer to it.
  type->ResetFormatBuffer();
  type->InitMediaType();
  switch (pin) {
    case DemultiplexerPin::Sections:
      type->SetType(&KSDATAFORMAT_TYPE_MPEG2_SECTIONS);
      type->SetSubtype(&MEDIASUBTYPE_None);
      type->SetFormatType(&GUID_NULL);
      type->bFixedSizeSamples = FALSE;
      type->lSampleSize = 0;
      return S_OK;
    case DemultiplexerPin::Video:
      type->SetType(&MEDIATYPE_Video);
      type->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
      type->SetFormatType(&FORMAT_MPEG2Video);
      type->SetSampleSize(65536);
      type->SetTemporalCompression(FALSE);
      return VideoFormat(type);
    case DemultiplexerPin::Audio:
      type->SetType(&MEDIATYPE_Audio);
      type->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
      type->SetFormatType(&FORMAT_WaveFormatEx);
      type->bFixedSizeSamples = TRUE;
      type->lSampleSize = 0;
      type->SetTemporalCompression(FALSE);
      return AudioFormat(type);
  }
  // Reached only by a value outside the enumeration; the caller's type has already been reset by
  // then.
  return E_INVALIDARG;
}
