// Program stream mapper with every program-stream parser mapped, fed in samples whose sizes
// come from the input.
#include <cstddef>
#include <cstdint>

#include "demux/analog_copy_protection_parser.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pes_stream_parser.h"
#include "demux/program_stream_mapper.h"
#include "demux/scr_parser.h"
#include "demux_fakes.h"
#include "recycling_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Three control bytes and at least one byte of stream are needed.
  if (size < 4) return 0;
  // Gives 1 to 3000, never 0, which would keep the feeding loop from advancing. The bytes 0x0B
  // 0xB8 make 3000, and 3000 % 3000 + 1 is 1.
  uint32_t sampleSize = 1 + (uint32_t(data[0]) << 8 | data[1]) % 3000;
  // Bits 0 and 1 set up the clock; bits 3 and 4 choose the source.
  uint8_t mode = data[2];
  data += 3;
  size -= 3;

  FakeFilter filter;
  FakeClock clock;
  clock.timeBaseKnown = mode & 1;
  clock.raiseOnPts = mode & 2 ? 90000 : 0;
  DemuxStats* stats = new DemuxStats;
  CProgramStreamMapper mapper(&filter, stats);
  filter.mapper = &mapper;
  // One source per kind, kept across inputs with its buffers (never freed: it stays reachable).
  static RecyclingSource* sources[4] = {};
  // The index comes from the same two bits as the constructor arguments below, so a kept source
  // always fits the mode: 0x18 gives index 3 and RecyclingSource(100, 5).
  RecyclingSource*& source = sources[(mode >> 3) & 3];
  if (!source) source = new RecyclingSource(mode & 8 ? 100 : 0, mode & 16 ? 5 : 0);
  source->Restart();
  HRESULT hr;
  StreamIdMapRecord record{0x80, 4};
  CDemuxBaseParser* parsers[] = {new CMpeg2PESStreamParser(source, stats, &clock, 0xE0, nullptr, nullptr, &hr),
                                 new CMpeg2PESStreamParser(source, stats, &clock, 0xBD, &record, nullptr, &hr),
                                 new CMpeg2PESStreamParser(source, stats, &clock, 0xC0, nullptr, nullptr, &hr),
                                 new CMpeg2SCRParser(source, stats),
                                 new CMpeg2AnalogCopyProtectionParser(source, stats),
                                 new CMpeg2NonVersionedPSIParse(source, stats)};
  // Matched to the parsers by index.
  const uint32_t ids[] = {0xE0, 0xBD, 0xC0, 0xBA, 0xBF, 0xBC};
  for (int i = 0; i < 6; ++i) mapper.AddParser(ids[i], parsers[i]);
  size_t at = 0;
  while (at < size) {
    size_t n = size - at < sampleSize ? size - at : sampleSize;
    mapper.Process(nullptr, data + at, uint32_t(n));
    at += n;
  }
  // Flushed while still mapped, so that units left open at the end of the input are worked through
  // too.
  for (auto* p : parsers) p->FlushBuffer(&mapper.GetResyncRequest());
  // Unmapped before the release below; the source is not released, as later inputs use it again.
  for (int i = 0; i < 6; ++i) mapper.RemoveParser(ids[i], parsers[i]);
  for (auto* p : parsers) p->Release();
  stats->Release();
  return 0;
}
