// The stream formats the program-stream analyzer reads from the first packets of a stream: the
// MPEG-2 video sequence header with its extensions, the MPEG audio frame header, AC-3 frames
// and the DVD LPCM header. Every read is bounded by the bytes given.
#pragma once

#include <cstdint>
#include <vector>

#include "demux/demux_hresult.h"

struct VideoFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitRate = 0;  // bits per second, 0 when variable
  int64_t avgTimePerFrame = 0;
  uint32_t aspectX = 0;
  uint32_t aspectY = 0;
  uint32_t profile = 0;  // as MPEG2VIDEOINFO dwProfile
  uint32_t level = 0;    // as dwLevel
  int32_t yPelsPerMeter = 0;
  std::vector<uint8_t> sequenceHeader;  // the header and the extension's first 10 bytes
};

// MPEG1WAVEFORMAT's fields.
struct MpegAudioFormat {
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t headLayer = 0;
  uint32_t headBitrate = 0;
  uint16_t headMode = 0;
  uint16_t headModeExt = 0;
  uint16_t headEmphasis = 0;
  uint16_t headFlags = 0;
};

// WAVEFORMATEX's fields.
struct WaveFormat {
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// The format of a stream the analyzer found, and how its stream id is mapped.
struct PsStreamFormat {
  enum class Kind { kVideo, kMpegAudio, kAc3, kLpcm } kind = Kind::kVideo;
  VideoFormat video;
  MpegAudioFormat audio;
  WaveFormat wave;
  uint32_t filterValue = 0x10000000;  // sub-stream filter, 0x10000000 for none
  uint32_t dataOffset = 0;
};

// From a video PES payload: E_FAIL when it does not begin with a sequence header (the walk
// goes on), VFW_E_UNKNOWN_FILE_TYPE when the header or its extension is unusable.
HRESULT ParseVideoFormat(const uint8_t* payload, uint32_t length, VideoFormat* format);
// From the first 4 payload bytes: E_FAIL when they are not there, VFW_E_UNKNOWN_FILE_TYPE for
// a frame header the demultiplexer does not take.
HRESULT ParseMpegAudioFormat(const uint8_t* payload, uint32_t length, MpegAudioFormat* format);
// Private stream 1 with AC-3: the sub-stream form (first byte 0x80 to 0x87, 4 header bytes
// skipped) or raw frames.
HRESULT ParseAc3Format(const uint8_t* payload, uint32_t length, bool subStream, WaveFormat* format,
                       uint32_t* filterValue, uint32_t* dataOffset);
// Private stream 1 with DVD LPCM (first byte 0xA0 to 0xA7, a 7-byte header).
HRESULT ParseLpcmFormat(const uint8_t* payload, uint32_t length, WaveFormat* format);

// AC-3 frames in a run that reaches the end of the data (see the .cpp); lastFrame gets the
// offset of the last one counted.
uint32_t CountAC3Frames(const uint8_t* data, uint32_t length, bool swapped, uint32_t* lastFrame);
// 0 for a good frame (its CRC checks), -1 when it is longer than the bytes available, any other
// value for a bad one.
int32_t Ac3FrameCrc(const uint8_t* frame, uint32_t available);
// The frame size in bytes of an AC-3 frame header's fscod and frmsizecod; 0 when invalid.
uint32_t Ac3FrameBytes(uint32_t fscod, uint32_t frmsizecod);
