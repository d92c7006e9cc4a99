// The pins of a program stream in pull mode: a media type built from the format the analyzer
// read, a pin named for it, and the stream id mapped onto it as an elementary stream.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <new>

#include "demux/win/mpeg2_demultiplexer.h"

namespace {

// Fills an MPEG2VIDEOINFO followed by the sequence header; fields not assigned here stay zero from
// the memset.
HRESULT BuildVideo(const VideoFormat& video, CMediaType* type) {
  type->majortype = MEDIATYPE_Video;
  type->subtype = MEDIASUBTYPE_MPEG2_VIDEO;
  type->formattype = FORMAT_MPEG2Video;
  ULONG copied = ULONG(video.sequenceHeader.size());
  // The sequence header starts at offset 132, so the block has to hold 132 + copied bytes. For 150
  // bytes, size is 140 + 148 = 288 and the copy ends at 282; rounding down loses at most 3 of the
  // 8 spare bytes.
  ULONG size = 140 + (copied & ~3u);
  BYTE* block = type->AllocFormatBuffer(size);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, size);
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
  info->hdr.rcSource.right = LONG(video.width);
  info->hdr.rcSource.bottom = LONG(video.height);
  info->hdr.dwBitRate = video.bitRate;
  info->hdr.AvgTimePerFrame = video.avgTimePerFrame;
  info->hdr.dwPictAspectRatioX = video.aspectX;
  info->hdr.dwPictAspectRatioY = video.aspectY;
  info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->hdr.bmiHeader.biWidth = LONG(video.width);
  info->hdr.bmiHeader.biHeight = LONG(video.height);
  info->hdr.bmiHeader.biXPelsPerMeter = 2000;
  info->hdr.bmiHeader.biYPelsPerMeter = video.yPelsPerMeter;
  info->dwStartTimeCode = 0;
  info->cbSequenceHeader = copied;
  info->dwProfile = video.profile;
  info->dwLevel = video.level;
  std::memcpy(info->dwSequenceHeader, video.sequenceHeader.data(), copied);
  return S_OK;
}

HRESULT BuildMpegAudio(const MpegAudioFormat& audio, CMediaType* type) {
  type->majortype = MEDIATYPE_Audio;
  type->subtype = MEDIASUBTYPE_MPEG2_AUDIO;
  type->formattype = FORMAT_WaveFormatEx;
  BYTE* block = type->AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, sizeof(MPEG1WAVEFORMAT));
  auto* f = reinterpret_cast<MPEG1WAVEFORMAT*>(block);
  f->wfx.wFormatTag = WAVE_FORMAT_MPEG;
  f->wfx.nChannels = audio.channels;
  f->wfx.nSamplesPerSec = audio.samplesPerSec;
  f->wfx.nAvgBytesPerSec = audio.avgBytesPerSec;
  f->wfx.nBlockAlign = audio.blockAlign;
  f->wfx.wBitsPerSample = 0;
  // The bytes that follow the WAVEFORMATEX part: 40 for the whole MPEG1WAVEFORMAT less 18.
  f->wfx.cbSize = 22;
  f->fwHeadLayer = audio.headLayer;
  f->dwHeadBitrate = audio.headBitrate;
  f->fwHeadMode = audio.headMode;
  f->fwHeadModeExt = audio.headModeExt;
  f->wHeadEmphasis = audio.headEmphasis;
  f->fwHeadFlags = audio.headFlags;
  return S_OK;
}

// Serves both AC-3 and LPCM: the format tag stays 0, so only the subtype passed in tells the two
// apart.
HRESULT BuildWave(const WaveFormat& wave, const GUID& subtype, CMediaType* type) {
  type->majortype = MEDIATYPE_Audio;
  type->subtype = subtype;
  type->formattype = FORMAT_WaveFormatEx;
  BYTE* block = type->AllocFormatBuffer(sizeof(WAVEFORMATEX));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, sizeof(WAVEFORMATEX));
  auto* f = reinterpret_cast<WAVEFORMATEX*>(block);
  f->wFormatTag = 0;
  f->nChannels = wave.channels;
  f->nSamplesPerSec = wave.samplesPerSec;
  f->nAvgBytesPerSec = wave.avgBytesPerSec;
  f->nBlockAlign = wave.blockAlign;
  f->wBitsPerSample = wave.bitsPerSample;
  f->cbSize = 0;
  return S_OK;
}

}  // namespace

// Builds the media type, creates the pin from it and then maps the stream id to the pin by name.
// The type is a local that frees its format block on return, and a kind without a case ends as
// E_FAIL before a pin is made.
HRESULT CMPEG2Demultiplexer::AnalyzerPinMaker::CreateMappedPin(const PsStreamFormat& format, uint32_t streamId) {
  CMediaType type;
  const wchar_t* name = L"Video";
  HRESULT hr = E_FAIL;
  switch (format.kind) {
    case PsStreamFormat::Kind::kVideo:
      hr = BuildVideo(format.video, &type);
      break;
    case PsStreamFormat::Kind::kMpegAudio:
      name = L"Mpeg-1";
      hr = BuildMpegAudio(format.audio, &type);
      break;
    case PsStreamFormat::Kind::kAc3:
      name = L"AC-3";
      hr = BuildWave(format.wave, MEDIASUBTYPE_DOLBY_AC3, &type);
      break;
    case PsStreamFormat::Kind::kLpcm:
      name = L"LPCM";
      hr = BuildWave(format.wave, MEDIASUBTYPE_DVD_LPCM_AUDIO, &type);
      break;
  }
  if (FAILED(hr)) return hr;
  PinRecord* record = nullptr;
  hr = filter_->CreatePin(name, kOutputPin, &type, 1, FALSE, kBufferSize, kBufferCount, &record);
  if (FAILED(hr)) return hr;
  // Only the pin's name is needed from here on, so the reference handed out by CreatePin is given
  // up at once.
  record->Release();
  // The two values travel as eight raw bytes, filterValue first. On little-endian Windows, a
  // filterValue of 0x80 and a dataOffset of 4 become 80 00 00 00 04 00 00 00.
  uint32_t extra[2] = {format.filterValue, format.dataOffset};
  BYTE bytes[8];
  std::memcpy(bytes, extra, sizeof bytes);
  ULONG id = streamId;
  hr = filter_->MapToPin(1, &id, name, 0, 0xFFFFFFFF, bytes);
  // Without its mapping the pin would get no data from this stream, so it is taken away again.
  if (FAILED(hr)) filter_->DeleteOutputPin(name);
  return hr;
}
