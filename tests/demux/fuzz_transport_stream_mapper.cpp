// Transport stream mapper with every transport parser mapped, fed in samples whose sizes come
// from the input; the clock breaks the time base now and then.
#include <cstddef>
#include <cstdint>

#include "demux/generic_ts_payload.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"
#include "demux/transport_stream_mapper.h"
#include "demux/ts_pass_through_parser.h"
#include "demux_fakes.h"
#include "recycling_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Gives 1 to 2000, so the loop below always advances. Sizes under 188 spread one packet over
  // several samples.
  uint32_t sampleSize = 1 + (uint32_t(data[0]) << 8 | data[1]) % 2000;
  // Bits 0 and 1 set up the clock, bit 2 the stride, and bits 3 and 4 choose the source.
  uint8_t mode = data[2];
  data += 3;
  size -= 3;

  FakeFilter filter;
  FakeClock clock;
  FakeTicks ticks;
  clock.timeBaseKnown = mode & 1;
  clock.raiseOnPts = mode & 2 ? 90000 : 0;
  DemuxStats* stats = new DemuxStats;
  CTransportStreamMapper mapper(100, &filter, stats, nullptr, &ticks);
  filter.mapper = &mapper;
  // The stride is set and the mapper reset before the first byte goes in.
  if (mode & 4) mapper.SetStride(4, 0);
  mapper.Reset();
  // One source per kind, kept across inputs with its buffers (never freed: it stays reachable).
  static RecyclingSource* sources[4] = {};
  // Bits 3 and 4 also decide the constructor arguments, so each slot holds one fixed kind: mode
  // 0x08 gives index 1 and RecyclingSource(1000, 0).
  RecyclingSource*& source = sources[(mode >> 3) & 3];
  if (!source) source = new RecyclingSource(mode & 8 ? 1000 : 0, mode & 16 ? 7 : 0);
  source->Restart();
  HRESULT hr;
  StreamIdMapRecord record{0x80, 4};
  CDemuxBaseParser* parsers[] = {new CMpeg2PESStreamParser(source, stats, &clock, 0x100, nullptr, nullptr, &hr, &ticks),
                                 new CMpeg2PESStreamParser(source, stats, &clock, 0x101, &record, nullptr, &hr, &ticks),
                                 new CMpeg2PATSectionParser(-1, source, stats),
                                 new CMpeg2PMTSectionParser(1, source, stats),
                                 new CMpeg2NonVersionedPSIParse(source, stats),
                                 new CMpeg2PCRParser(source, stats),
                                 new CMpeg2TSPassThroughParser(source, stats, &ticks),
                                 new CMpeg2GenericTSPayload(source, stats, &ticks)};
  // Matched to the parsers by index. 0x100 and 0x101 are listed twice, so each of them feeds two
  // parsers from the same packets.
  const uint32_t pids[] = {0x100, 0x101, 0, 0x1000, 0x11, 0x100, 0x1FFF, 0x101};
  for (int i = 0; i < 8; ++i) mapper.AddParser(pids[i], parsers[i]);
  // Puts the pass-through parser on a second PID, which it shares with the PMT parser, so one
  // parser receives packets of two PIDs.
  mapper.AddParser(0x1000, parsers[6]);
  size_t at = 0;
  while (at < size) {
    size_t n = size - at < sampleSize ? size - at : sampleSize;
    mapper.Process(nullptr, data + at, uint32_t(n));
    at += n;
    // Moves the fake time on with each sample, so code that looks at the ticks sees time pass
    // within one input.
    ticks.now += 60;
  }
  // Ends with a resync of every parser, whatever state the input left it in.
  for (auto* p : parsers) p->Resync();
  for (int i = 0; i < 8; ++i) mapper.RemoveParser(pids[i], parsers[i]);
  for (auto* p : parsers) p->Release();
  stats->Release();
  return 0;
}
