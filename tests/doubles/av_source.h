// Stands in for a player chain's source where only its outputs matter (the demultiplexer's
// video and audio pins for the live chain): pin "Video" delivers an MPEG-2 video elementary
// stream one picture per sample (25 frames a second unless the sequence header says
// otherwise), pin "Audio" an AC-3 stream one sync frame per sample (32 ms), both stamped from 0,
// with the media types a demultiplexer offers. Optionally starts again at the end.
#pragma once

#include <windows.h>

#include <vector>

#include "dshow/source.h"
#include "dshow/source_stream.h"
#include "tests/doubles/lifetime_flag.h"

struct TimedUnit {
  std::vector<BYTE> bytes;
  REFERENCE_TIME start = 0, stop = 0;
};

// Cuts an MPEG-2 video elementary stream before each picture (headers go with the picture
// after them), and an AC-3 stream into its sync frames.
std::vector<TimedUnit> CutPictures(const std::vector<BYTE>& stream, REFERENCE_TIME frameTime);
std::vector<TimedUnit> CutAc3Frames(const std::vector<BYTE>& stream);
// The size and aspect of the first sequence header; false without one.
bool ReadSequenceHeader(const std::vector<BYTE>& stream, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY);

class CAvSource;

class CAvSourcePin : public CSourceStream {
 public:
  CAvSourcePin(CAvSource* filter, HRESULT* phr, LPCWSTR name, const CMediaType& type, std::vector<TimedUnit> units);
  HRESULT GetMediaType(CMediaType* pmt) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  LONG Delivered() const { return m_Delivered; }

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample* sample) override;

 private:
  CAvSource* m_pSource;
  CMediaType m_Type;
  std::vector<TimedUnit> m_Units;
  size_t m_Next = 0;
  REFERENCE_TIME m_Offset = 0;  // added to the times on each pass of a looping source
  long m_Largest = 0;
  volatile LONG m_Delivered = 0;
};

class CAvSource : public CSource {
 public:
  // Null when a stream cannot be read. Either stream may be empty (no pin then).
  static CAvSource* Create(const std::vector<BYTE>& video, const std::vector<BYTE>& audio, bool loop,
                           LifetimeFlagPtr flag = nullptr);
  ~CAvSource() override;

  IBaseFilter* Filter() { return this; }
  CAvSourcePin* VideoPin() { return m_pVideo; }
  CAvSourcePin* AudioPin() { return m_pAudio; }
  bool Loops() const { return m_bLoop; }

 private:
  CAvSource(bool loop, LifetimeFlagPtr flag, HRESULT* phr);
  CAvSourcePin* m_pVideo = nullptr;
  CAvSourcePin* m_pAudio = nullptr;
  bool m_bLoop;
  LifetimeFlagPtr m_Flag;
};
