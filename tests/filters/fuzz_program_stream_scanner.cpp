// The program-stream scanner over any bytes, fed in blocks whose sizes come from the input and
// drained now and then: no read or write leaves its buffers and the rings stay within bounds.
#include <cstdlib>
#include <vector>

#include "filters/program_stream_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ProgramStreamScanner scanner;  // its buffers are large: made once
  scanner.Reset();
  scanner.firstPackClock = scanner.lastPackClock = -1;
  static uint8_t out[ProgramStreamScanner::kRingSize];
  size_t at = 0;
  while (at < size) {
    size_t block = 1 + data[at] * 16u;
    size_t n = block < size - at ? block : size - at;
    scanner.Put(data + at, n);
    at += n;
    for (ProgramStreamScanner::Ring* ring : {&scanner.video, &scanner.ac3, &scanner.text}) {
      if (ring->Count() > ProgramStreamScanner::kRingSize) std::abort();
      if (n & 1) ring->Take(out, 8192);
    }
  }
  if (scanner.lastPackClock < scanner.firstPackClock) std::abort();
  return 0;
}
