// What the caption extractor needs from its host: the time of the sample being fed, somewhere to
// deliver caption samples, and somewhere for its diagnostics. The Windows filter implements it
// over its pins; tests and the benchmark implement it in memory.
#pragma once

#include <cstdint>

// One caption sample: the EIA-608 field-1 byte pairs of one displayed picture.
struct CaptionSample {
  int64_t start = 0;  // 100-ns units, the picture's latched time
  int64_t stop = 0;
  int64_t media_start = 0;  // delivery counter
  int64_t media_stop = 0;
  const uint8_t* bytes = nullptr;
  int count = 0;  // even, 2..256
};

class ICaptionSink {
 public:
  virtual ~ICaptionSink() = default;

  // Start time of the most recent input sample that carried one (100-ns units).
  virtual int64_t LatestSampleTime() = 0;

  // Hands one sample on. False when no output sample could be obtained: the picture's
  // captions are dropped and the delivery counter does not move.
  virtual bool DeliverCaptions(const CaptionSample& sample) = 0;

  // Diagnostic lines; to_error selects the error output. A windowed host shows none of them.
  virtual void Diagnostic(bool to_error, const char* text);
};
