/*
 * Feeds hand-built bytes to the PSI section, PCR, SCR and analog copy protection parsers and
 * checks the units they deliver to a RecordingSource. Most tests go through Rig: a section is cut
 * into transport packets, the mapper frames them and dispatches PID 0x30 to the attached parser,
 * and the parser's deliveries collect in source->units. Rig's continuity counter runs on from call
 * to call, so packets must be built in the order they are fed, or the mapper sees a break. The
 * last two tests have no mapper and call ProcessPacket themselves, to choose where a header is
 * split.
 */
#include <gtest/gtest.h>

#include "demux/analog_copy_protection_parser.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pcr_record.h"
#include "demux/pmt_section_parser.h"
#include "demux/scr_parser.h"
#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Filler that differs by seed, so that mixed-up sections do not compare equal. Values wrap at 256:
// with seed 0, byte 86 is 258 - 256 = 2.
Bytes Body(size_t n, int seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 3 + seed);
  return b;
}

// A parser on PID 0x30 behind a transport mapper.
struct Rig {
  // Mapper and filter point at each other: filter is declared first, so it exists before the
  // mapper takes its address and outlives it.
  Rig() : mapper(100, &filter, nullptr, nullptr) { filter.mapper = &mapper; }
  // The parser leaves the mapper before the rig drops its own reference, and the source goes last
  // because the parser was built on it.
  ~Rig() {
    if (parser) {
      mapper.RemoveParser(0x30, parser);
      parser->Release();
    }
    source->Release();
  }
  // Takes over the caller's reference from new; the destructor gives it back. Call it once per
  // rig, as a second parser would replace the pointer to the first.
  void Attach(CDemuxBaseParser* p) {
    parser = p;
    mapper.AddParser(0x30, parser);
  }
  // Each call is one input sample, which matters to positions: they count back from the end of the
  // sample.
  void Feed(const Bytes& b) { mapper.Process(nullptr, b.data(), uint32_t(b.size())); }
  // Packets of payload bytes as given (pointer_field included by the caller).
  void Packet(const Bytes& payload, bool unitStart) { Feed(TsPacket(0x30, cc++, payload, unitStart)); }
  // The leading 0 is the pointer_field: the section starts right behind it. Packetise advances cc
  // by the number of packets made.
  void Sections(const Bytes& bytes) { Feed(Packetise(0x30, Bytes{0} + bytes, cc)); }

  FakeFilter filter;
  CTransportStreamMapper mapper;
  RecordingSource* source = new RecordingSource;
  CDemuxBaseParser* parser = nullptr;
  uint8_t cc = 0;
};

// With -1 the parser accepts any transport_stream_id, which the version tests rely on when they
// send several.
struct PatRig : Rig {
  PatRig() { Attach(new CMpeg2PATSectionParser(-1, source, nullptr)); }
};

template <typename P>
struct SectionRig : Rig {
  SectionRig() { Attach(new P(source, nullptr)); }
};

// 400 body bytes make a section of 8 + 400 + 4 = 412; with the pointer_field that is 413 bytes,
// sent as 184 + 184 + 45.
TEST(SectionParser, SectionSplitOverThreePacketsIsDeliveredWhole) {
  SectionRig<CMpeg2NonVersionedPSIParse> rig;
  Bytes section = Section(0xC8, 1, 0, Body(400));
  rig.Sections(section);
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes, section);
  EXPECT_TRUE(rig.source->units[0].discontinuity);  // the first unit of a parser
}

TEST(SectionParser, TwoSectionsAndStuffingInOnePacket) {
  SectionRig<CMpeg2NonVersionedPSIParse> rig;
  Bytes a = Section(0xC7, 1, 0, Body(20));
  Bytes b = Section(0xC8, 2, 0, Body(30, 5));
  // Table id 0xFF marks the rest of the packet as stuffing, so 0x12 0x34 must not be taken for the
  // start of a third section.
  rig.Packet(Bytes{0} + a + b + Bytes{0xFF, 0x12, 0x34}, true);
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->units[0].bytes, a);
  EXPECT_EQ(rig.source->units[1].bytes, b);
  EXPECT_FALSE(rig.source->units[1].discontinuity);
}

TEST(SectionParser, SectionTailBehindPointerFieldCompletesIt) {
  SectionRig<CMpeg2NonVersionedPSIParse> rig;
  Bytes a = Section(0xC7, 1, 0, Body(200));
  Bytes b = Section(0xC8, 2, 0, Body(10));
  // Section a has 212 bytes: 183 fit behind the first pointer_field, and the second packet's
  // pointer_field of 29 covers the rest, with b directly after it.
  rig.Packet(Bytes{0} + Bytes(a.begin(), a.begin() + 183), true);
  Bytes rest(a.begin() + 183, a.end());
  rig.Packet(Bytes{uint8_t(rest.size())} + rest + b, true);
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->units[0].bytes, a);
  EXPECT_EQ(rig.source->units[1].bytes, b);
}

TEST(SectionParser, PointerFieldLeavingNoSectionByteFails) {
  SectionRig<CMpeg2NonVersionedPSIParse> rig;
  Bytes a = Section(0xC7, 1, 0, Body(300));
  rig.Packet(Bytes{0} + Bytes(a.begin(), a.begin() + 183), true);
  // The counter stays continuous, so it is the pointer_field alone that costs section a its
  // remaining bytes.
  Bytes p = TsPacket(0x30, rig.cc++, {}, true);
  p[4] = 183;  // pointer_field = payload length - 1
  rig.Feed(p);
  rig.Sections(Section(0xC8, 1, 0, Body(5)));
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes[0], 0xC8);
  EXPECT_TRUE(rig.source->units[0].discontinuity);
}

TEST(SectionParser, SectionLengthLimit) {
  // The three bytes up to section_length are not counted in it: 4093 gives the largest section,
  // 4096 bytes, and 4094 is one too many.
  for (uint32_t sectionLength : {4093u, 4094u}) {
    SectionRig<CMpeg2NonVersionedPSIParse> rig;
    Bytes s(sectionLength + 3, 0x5A);
    s[0] = 0xC9;
    s[1] = uint8_t(0x30 | (sectionLength >> 8));
    s[2] = uint8_t(sectionLength);
    rig.Sections(s);
    ASSERT_EQ(rig.source->units.size(), sectionLength == 4093 ? 1u : 0u) << sectionLength;
    if (sectionLength == 4093) {
      EXPECT_EQ(rig.source->units[0].bytes.size(), 4096u);
    }
  }
}

TEST(SectionParser, ContinuityBreakDropsTheSection) {
  SectionRig<CMpeg2NonVersionedPSIParse> rig;
  // Uses up the discontinuity that a parser's first unit carries, so the flag checked at the end
  // can only come from the lost packet.
  rig.Sections(Section(0xC7, 1, 0, Body(10)));
  Bytes a = Section(0xC8, 1, 0, Body(400));
  Bytes ts = Packetise(0x30, Bytes{0} + a, rig.cc);
  ASSERT_EQ(ts.size(), 3u * 188);
  rig.Feed(Bytes(ts.begin(), ts.begin() + 188));
  rig.Feed(Bytes(ts.begin() + 2 * 188, ts.end()));  // the middle packet was lost
  rig.Sections(Section(0xC9, 1, 0, Body(10)));
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->units[1].bytes[0], 0xC9);
  EXPECT_TRUE(rig.source->units[1].discontinuity);
}

// Versions are remembered per transport_stream_id: the second v0 is dropped, while version 1 of
// stream 1 and version 0 of stream 2 both pass. Byte 4 is the low byte of that id.
TEST(PatSectionParser, DeliversEachVersionOfEachTransportStreamOnce) {
  PatRig rig;
  Bytes v0 = Section(0, 1, 0, {0, 1, 0xE1, 0});
  rig.Sections(v0);
  rig.Sections(v0);
  rig.Sections(Section(0, 1, 1, {0, 1, 0xE1, 0}));
  // Another transport stream with the same version (often 0) is a new table, not a repeat.
  rig.Sections(Section(0, 2, 0, {0, 1, 0xE2, 0}));
  ASSERT_EQ(rig.source->units.size(), 3u);
  EXPECT_EQ(rig.source->units[0].bytes, v0);
  EXPECT_EQ(rig.source->units[2].bytes[4], 2);
}

// A stream that keeps changing transport_stream_id cannot make the version map grow without end;
// the newest versions are still known.
TEST(PatSectionParser, VersionMapIsBounded) {
  PatRig rig;
  const uint32_t tables = CMpeg2VersionFilteredPSIParse::kMaxVersions * 3;
  // Every id is new, so each section must be delivered even after older entries have been dropped
  // from the map.
  for (uint32_t id = 0; id < tables; ++id) rig.Sections(Section(0, uint16_t(id), 0, {0, 1, 0xE1, 0}));
  auto* parser = static_cast<CMpeg2PATSectionParser*>(rig.parser);
  EXPECT_LE(parser->VersionCount(), CMpeg2VersionFilteredPSIParse::kMaxVersions);
  EXPECT_EQ(rig.source->units.size(), tables);
  rig.Sections(Section(0, uint16_t(tables - 1), 0, {0, 1, 0xE1, 0}));  // a repeat of the newest
  EXPECT_EQ(rig.source->units.size(), tables);
}

TEST(PatSectionParser, BadCrcIsDroppedAndTheNextSectionStillArrives) {
  PatRig rig;
  Bytes bad = Section(0, 1, 0, {0, 1, 0xE1, 0});
  // One flipped CRC bit leaves section_length intact, so the parser can still step over the 16 bad
  // bytes to the good section in the same packet.
  bad.back() ^= 1;
  Bytes good = Section(0, 1, 3, {0, 1, 0xE1, 0});
  rig.Packet(Bytes{0} + bad + good, true);
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes, good);
  rig.Sections(Section(0, 1, 4, {0, 1, 0xE1, 0}));  // later packets are not held up either
  EXPECT_EQ(rig.source->units.size(), 2u);
}

TEST(PatSectionParser, OtherTablesAndBadHeadersAreNotDelivered) {
  PatRig rig;
  rig.Sections(Section(2, 1, 0, Body(10)));  // not a PAT: skipped
  Bytes noSyntax = Section(0, 1, 0, Body(4));
  noSyntax[1] &= 0x7F;  // section_syntax_indicator 0
  rig.Sections(noSyntax);
  rig.Sections(Section(0, 1, 0, Body(4), 2, 1));   // section_number above last
  Bytes tiny = {0, 0xB0, 0x02, 0, 1, 0xC1, 0, 0};  // section_length 2: shorter than its header
  rig.Sections(tiny);
  EXPECT_TRUE(rig.source->units.empty());
  // Same table, id and version as the rejected PAT sections: it would be dropped as a repeat if
  // one of them had been entered in the version map.
  rig.Sections(Section(0, 1, 0, Body(4)));
  EXPECT_EQ(rig.source->units.size(), 1u);
}

TEST(PmtSectionParser, FilterSkipsOtherPrograms) {
  Rig rig;
  rig.Attach(new CMpeg2PMTSectionParser(17, rig.source, nullptr));
  // Three cases: a PMT of program 16, the wanted PMT of program 17, and a table 0 section whose
  // extension happens to be 17. Only the second passes both the table and the program check.
  rig.Sections(Section(2, 16, 0, {0xE1, 0, 0xF0, 0}));
  rig.Sections(Section(2, 17, 0, {0xE1, 0, 0xF0, 0}));
  rig.Sections(Section(0, 17, 0, {0, 1, 0xE1, 0}));
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes[4], 17);
}

TEST(PcrParser, RecordsPcrAndPositionButNotFromBrokenPackets) {
  Rig rig;
  rig.Attach(new CMpeg2PCRParser(rig.source, nullptr));
  Bytes ts = PcrPacket(0x30, 0x123456789ull, 299);
  Append(ts, PcrPacket(0x30, 5, 0, true));  // transport error: no record
  Append(ts, TsPacket(0x30, 1, {1, 2}));
  rig.Feed(ts);
  ASSERT_EQ(rig.source->units.size(), 1u);
  PcrRecord record;
  ASSERT_EQ(rig.source->units[0].bytes.size(), sizeof record);
  std::memcpy(&record, rig.source->units[0].bytes.data(), sizeof record);
  EXPECT_EQ(record.value, 0x123456789ull * 300 + 299);
  // The sample has 3 * 188 = 564 bytes and the position refers to byte 11 of the first packet, the
  // last PCR byte: 11 - 564 = -553.
  EXPECT_EQ(record.position, -2 * 188 - 177);
}

TEST(ScrParser, ScrFromPackHeaderAlsoWhenSplit) {
  auto* source = new RecordingSource;
  auto* parser = new CMpeg2SCRParser(source, nullptr);
  Bytes pack = PackHeader(0x1ABCDEF01ull, 0x101);
  ResyncRequest resync;
  // 0 sends the pack whole, 3 cuts inside the start code, and 9 cuts before the last SCR byte,
  // which holds the low 7 bits of the extension. The parser must carry the partial header over to
  // the next call.
  for (uint32_t split : {0u, 3u, 9u}) {
    PacketInfo a{}, b{};
    a.packet = pack.data();
    a.packetLength = split ? split : uint32_t(pack.size());
    parser->ProcessPacket(nullptr, a, false, false, false, true, 0, &resync);
    if (split) {
      b.packet = pack.data() + split;
      b.packetLength = uint32_t(pack.size() - split);
      parser->ProcessPacket(nullptr, b, false, false, false, false, 0, &resync);
    }
  }
  ASSERT_EQ(source->units.size(), 3u);
  for (auto& u : source->units) {
    PcrRecord record;
    std::memcpy(&record, u.bytes.data(), sizeof record);
    EXPECT_EQ(record.value, 0x1ABCDEF01ull * 300 + 0x101);
    EXPECT_EQ(record.position, 0);
  }
  parser->Release();
  source->Release();
}

TEST(AnalogCopyProtectionParser, DeliversLevelChangesAndAgainAfterReset) {
  auto* source = new RecordingSource(4);
  auto* parser = new CMpeg2AnalogCopyProtectionParser(source, nullptr);
  ResyncRequest resync;
  // Sends one 13-byte PES packet with the level in the top two bits of byte 11 (level 3 gives
  // 0xC0). A split of 0 means whole; otherwise the second part follows without a unit start.
  auto feed = [&](uint8_t level, uint32_t split = 0) {
    Bytes pes = {0, 0, 1, 0xBF, 0, 7, 0, 0, 0, 0, 0, uint8_t(level << 6), 0};
    PacketInfo a{};
    a.payload = pes.data();
    a.payloadLength = split ? split : uint32_t(pes.size());
    parser->ProcessPacket(nullptr, a, false, false, false, true, 0, &resync);
    if (split) {
      PacketInfo b{};
      b.payload = pes.data() + split;
      b.payloadLength = uint32_t(pes.size() - split);
      parser->ProcessPacket(nullptr, b, false, false, false, false, 0, &resync);
    }
  };
  // Level 1 is delivered, its repeat is not, though split before the level byte; 3 is a change.
  // Reset forgets the last level, so the same 3 is delivered again.
  feed(1);
  feed(1, 8);
  feed(3, 2);
  parser->Reset(false);
  feed(3);
  ASSERT_EQ(source->units.size(), 3u);
  const uint32_t levels[] = {1, 3, 3};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t level;
    std::memcpy(&level, source->units[i].bytes.data(), 4);
    EXPECT_EQ(level, levels[i]) << i;
  }
  parser->Release();
  source->Release();
}

}  // namespace
