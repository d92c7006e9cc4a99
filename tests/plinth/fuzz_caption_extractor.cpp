// Any byte stream, cut into samples anywhere, with resets: the extractor never reads or writes
// outside its buffers and only ever delivers whole pairs within the record.
#include <cstdlib>

#include "plinth/caption_extractor.h"

namespace {

class Sink : public ICaptionSink {
 public:
  int64_t time = 0;
  int64_t LatestSampleTime() override { return time; }
  bool DeliverCaptions(const CaptionSample& s) override {
    if (s.count <= 0 || s.count > CCaptionExtractor::kCaptionBytes || s.count % 2 != 0) std::abort();
    volatile uint8_t sum = 0;
    for (int i = 0; i < s.count; ++i) sum = uint8_t(sum + s.bytes[i]);
    return true;
  }
  void Diagnostic(bool, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A small unit buffer so that compaction and oversize units are reached.
  size_t buffer = size_t(64) << (data[0] & 7);
  unsigned step = data[1] | 1;
  data += 2;
  size -= 2;
  Sink sink;
  auto extractor = CCaptionExtractor::Create(&sink, buffer);
  if (!extractor) return 0;
  size_t at = 0;
  while (at < size) {
    size_t n = 1 + (at * 131 + step) % (step * 4);
    if (n > size - at) n = size - at;
    if (n == 1) {
      extractor->FeedByte(data[at]);
    } else {
      extractor->Feed(data + at, n);
    }
    at += n;
    sink.time += 3337;
    if ((at & 0xFFF) == step) extractor->Reset();
  }
  extractor->EndOfStream();
  return 0;
}
