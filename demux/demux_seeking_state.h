// The one seeking state of a demultiplexer: the stream's byte length and duration (-1 while
// unknown), the time format in use and the rate. The program-stream analysis fills the length
// and duration; seeking converts through them.
#pragma once

#include <atomic>
#include <cstdint>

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

 private:
  std::atomic<Format> format_{Format::kMediaTime};
  std::atomic<int64_t> byteLength_{-1};
  std::atomic<int64_t> duration_{-1};
  std::atomic<double> rate_{1.0};
};
