// The one seeking state of a demultiplexer: the stream's byte length and duration (-1 while
// unknown), the time format in use and the rate, and the arithmetic between bytes and media time
// that seeking in pull mode needs. Nothing here divides by an unknown or zero length.
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/demux_hresult.h"

// a * b / c with a 128-bit intermediate, truncated; false when c is not positive or the result
// does not fit.
bool MulDiv64(int64_t a, int64_t b, int64_t c, int64_t* result);

class DemuxSeekingState {
 public:
  enum class Format { kMediaTime, kByte, kOther };

  void SetByteLength(int64_t bytes) { byteLength_.store(bytes); }
  void SetDuration(int64_t duration) { duration_.store(duration); }
  int64_t ByteLength() const { return byteLength_.load(); }
  int64_t Duration() const { return duration_.load(); }
  Format TimeFormat() const { return format_.load(); }
  void StoreTimeFormat(Format format) { format_.store(format); }
  double Rate() const { return rate_.load(); }
  void StoreRate(double rate) { rate_.store(rate); }

  // Byte offset to the current format and back; E_UNEXPECTED while the length or duration is
  // unknown, E_FAIL for another format or a zero length.
  HRESULT BytesToCurrentFormat(int64_t* position) const;
  HRESULT CurrentFormatToBytes(int64_t* position) const;
  bool IsFormatUsable(Format format) const;
  // The segment of a delivery in pull mode, in 100-ns units: the time of `startBytes` and the
  // duration, with the rate.
  HRESULT GetSegment(int64_t startBytes, int64_t* start, int64_t* stop, double* rate) const;

 private:
  HRESULT Convert(int64_t* position, bool toBytes) const;

  std::atomic<Format> format_{Format::kMediaTime};
  std::atomic<int64_t> byteLength_{-1};
  std::atomic<int64_t> duration_{-1};
  std::atomic<double> rate_{1.0};
};

// IMediaSeeking::SetPositions worked out in the current format: the new start (when
// `*setStart`) and stop (when `*setStop`) from the flags, the current position `now`, the stop
// `stopNow` and the duration. Additions that would overflow give E_INVALIDARG.
HRESULT ResolvePositions(int64_t duration, int64_t now, int64_t stopNow, const int64_t* current, uint32_t currentFlags,
                         const int64_t* stop, uint32_t stopFlags, int64_t* newStart, int64_t* newStop, bool* setStart,
                         bool* setStop);
