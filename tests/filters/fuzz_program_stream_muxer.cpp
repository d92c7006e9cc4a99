// The program-stream muxer with any units, read back through the scanner: every stream comes
// back byte for byte, each block holds a pack header, and the AC-3 framer stays in its bounds.
#include <cstdlib>
#include <vector>

#include "common/bounded_reader.h"
#include "filters/ac3_framer.h"
#include "filters/program_stream_muxer.h"
#include "filters/program_stream_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BoundedReader r(data, size);
  Ac3Framer framer;
  ProgramStreamMuxer mux;
  std::vector<uint8_t> in[3];
  int64_t clock = 0;
  while (!r.AtEnd()) {
    uint8_t kind = r.U8();
    // A unit has 0 to 8999 bytes, cut to what is left: with 100 bytes remaining, a drawn 9050
    // becomes 50 and a drawn 500 becomes 100.
    size_t n = r.U16() % 9000;
    if (r.Remaining() < n) n = r.Remaining();
    const uint8_t* unit = r.Take(n);
    if (!unit) break;
    // The top bit of the kind byte sends the unit without a time stamp, as -1.
    int64_t pts = kind & 0x80 ? -1 : clock;
    switch (kind % 3) {
      case 0:
        mux.Video(unit, n, pts, clock);
        break;
      case 1: {
        // Taken before Feed, so it is the unit's start offset in the AC-3 stream; afterwards it
        // would be the end.
        uint64_t at = framer.BytesFed();
        framer.Feed(unit, n);
        mux.Ac3(unit, n, pts, clock, framer, at);
        break;
      }
      default:
        mux.Text(unit, n, pts, clock);
        break;
    }
    in[kind % 3].insert(in[kind % 3].end(), unit, unit + n);
    // Grows by 1 to 32, so no two units share a clock.
    clock += 1 + (kind >> 3);
  }
  // No flush precedes this check: the calls above must already leave whole blocks.
  if (mux.out.size() % ProgramStreamMuxer::kBlockBytes != 0 || mux.out.size() != mux.Position()) std::abort();
  static ProgramStreamScanner scanner, block;
  scanner.Reset();
  std::vector<uint8_t> back[3];
  static uint8_t buffer[ProgramStreamScanner::kRingSize];
  for (size_t at = 0; at < mux.out.size(); at += ProgramStreamMuxer::kBlockBytes) {
    scanner.Put(mux.out.data() + at, ProgramStreamMuxer::kBlockBytes);
    ProgramStreamScanner::Ring* rings[3] = {&scanner.video, &scanner.ac3, &scanner.text};
    for (int k = 0; k < 3; ++k) {
      size_t got = rings[k]->Take(buffer, sizeof buffer);
      back[k].insert(back[k].end(), buffer, buffer + got);
    }
    // Each block is scanned alone, and the clock is set back to -1 so an earlier block's pack
    // cannot satisfy the check.
    block.Reset();
    block.firstPackClock = -1;
    block.Put(mux.out.data() + at, ProgramStreamMuxer::kBlockBytes);
    if (block.firstPackClock < 0) std::abort();
  }
  for (int k = 0; k < 3; ++k)
    if (back[k] != in[k]) std::abort();
  return 0;
}
