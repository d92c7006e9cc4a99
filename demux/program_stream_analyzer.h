// Looks at the start of a program stream before it is pulled: confirms it is one, finds the
// first video and the first audio stream within the first 3 MB, has the filter create and map a
// pin for each with a media type from the stream's own headers, and measures the byte length and
// duration for seeking.
#pragma once

#include <cstdint>

#include "demux/async_byte_reader.h"
#include "demux/program_stream_sniffer.h"
#include "demux/ps_media_types.h"

class CMpeg2StreamAnalyzer {
 public:
  virtual ~CMpeg2StreamAnalyzer() = default;
  virtual bool IsProgramStream() = 0;
  virtual HRESULT FindStreams() = 0;
  virtual HRESULT GetDuration(int64_t* byteLength, int64_t* duration) = 0;
};

// The filter's side: a pin named for the format, its stream id mapped as an elementary stream
// (the pin is deleted again when the mapping fails).
class CIAnalyzerPins {
 public:
  virtual HRESULT CreateMappedPin(const PsStreamFormat& format, uint32_t streamId) = 0;

 protected:
  virtual ~CIAnalyzerPins() = default;
};

class CMpeg2ProgramStreamAnalyzer : public CMpeg2StreamAnalyzer {
 public:
  static constexpr int64_t kSearchLimit = 0x300000;  // 3 MB
  static constexpr int64_t kTailWindow = 4096;

  CMpeg2ProgramStreamAnalyzer(CIAnalyzerPins* pins, CIAsyncByteReader* reader);

  bool IsProgramStream() override;
  HRESULT FindStreams() override;
  HRESULT GetDuration(int64_t* byteLength, int64_t* duration) override;
  // The first pack header within the first 3 MB; false when there is none.
  bool FindFirstPack(int64_t* position, const uint8_t** header, uint32_t* available);

  int64_t FirstScr() const { return firstScr_; }

 private:
  HRESULT Examine(const uint8_t* header, uint32_t available);

  CIAnalyzerPins* pins_;
  CMpeg2ProgramStreamSniffer sniffer_;
  int64_t firstScr_ = -1;
  int64_t firstPack_ = -1;
  bool videoFound_ = false;
  bool audioFound_ = false;
  uint8_t videoId_ = 0xFF;
  uint8_t audioId_ = 0xFF;
};
