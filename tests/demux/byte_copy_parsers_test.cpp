/*
 * Runs hand-built packets through a real mapper into the pass-through and generic payload parsers,
 * then checks what a recording source received. Each test adds its parser, processes one buffer,
 * compares the delivered units, and removes every mapping before releasing the parser and the
 * source.
 */
#include <gtest/gtest.h>

#include "demux/generic_ts_payload.h"
#include "demux/transport_stream_mapper.h"
#include "demux/ts_pass_through_parser.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

TEST(TSPassThroughParser, FillsSamplesWithWholePacketsOnly) {
  // An allocator whose samples are not a multiple of 188 bytes, running dry after five.
  FakeFilter filter;
  CTransportStreamMapper mapper(100, &filter, nullptr, nullptr);
  auto* source = new RecordingSource(1000);
  source->failAfter = 5;
  auto* parser = new CMpeg2TSPassThroughParser(source, nullptr);
  mapper.AddParser(0x40, parser);
  mapper.AddParser(0x41, parser);  // one pass-through parser serves both PIDs
  Bytes ts;
  // Even and odd packets alternate between the two PIDs, and i / 2 gives each PID its own unbroken
  // counter.
  for (uint8_t i = 0; i < 40; ++i) Append(ts, TsPacket(i % 2 ? 0x41 : 0x40, i / 2, {i}));
  mapper.Process(nullptr, ts.data(), uint32_t(ts.size()));
  parser->FlushBuffer(&mapper.GetResyncRequest());
  ASSERT_EQ(source->units.size(), 5u);
  Bytes joined = source->Joined();
  // Five packets take 940 of 1000 bytes and a sixth would not fit, so five samples hold 25 of the
  // 40 packets.
  ASSERT_EQ(joined.size(), 25u * 188);  // 5 per 1000-byte sample; the rest found no sample
  EXPECT_EQ(joined, Bytes(ts.begin(), ts.begin() + 25 * 188)) << "packets in arrival order";
  EXPECT_EQ(source->outstanding, 0);
  mapper.RemoveParser(0x40, parser);
  mapper.RemoveParser(0x41, parser);
  parser->Release();
  source->Release();
}

TEST(GenericTSPayload, PayloadFromUnitStartToUnitStart) {
  FakeFilter filter;
  CTransportStreamMapper mapper(100, &filter, nullptr, nullptr);
  auto* source = new RecordingSource;
  auto* parser = new CMpeg2GenericTSPayload(source, nullptr);
  mapper.AddParser(0x50, parser);
  Bytes ts = TsPacket(0x50, 0, Bytes(184, 1));  // before the first unit start: ignored
  Append(ts, TsPacket(0x50, 1, Bytes(184, 2), true));
  Append(ts, TsPacket(0x50, 2, Bytes(184, 3)));
  Append(ts, TsPacket(0x50, 3, Bytes(184, 4), true));
  Append(ts, TsPacket(0x50, 5, Bytes(184, 5)));  // break: the unit in progress is dropped
  Append(ts, TsPacket(0x50, 6, Bytes(184, 6), true));
  Append(ts, TsPacket(0x50, 7, Bytes(184, 7), true));
  mapper.Process(nullptr, ts.data(), uint32_t(ts.size()));
  // A unit goes out when the next unit start arrives: the 2s and 3s leave at counter 3, the 6s at
  // counter 7. The 4s are lost to the jump from 3 to 5, the 5s follow no start, and the 7s are
  // still open.
  ASSERT_EQ(source->units.size(), 2u);
  Bytes first(184, 2);
  Append(first, Bytes(184, 3));
  EXPECT_EQ(source->units[0].bytes, first);
  EXPECT_EQ(source->units[1].bytes, Bytes(184, 6));
  // The first unit delivered after the counter jump carries the mark of the loss.
  EXPECT_TRUE(source->units[1].discontinuity);
  mapper.RemoveParser(0x50, parser);
  parser->Release();
  source->Release();
}

}  // namespace
