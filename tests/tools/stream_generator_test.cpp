// The generated broadcast read back by the application's own decoders: the transport layer by a
// reader written here from the standard, the tables through the section dispatcher into the
// channel list, the captions through the caption extractor.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "filters/channel_info_codec.h"
#include "plinth/caption_extractor.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/fake_table_target.h"
#include "tests/tools/recorded_programme.h"
#include "tests/tools/stream_generator.h"

namespace {

// 2026-03-14 15:20:00 UTC: the guide is laid out around it.
constexpr int64_t kNow = 1773501600;
// The expectations below scale with this: 12 s hold three scan waits of 4 s and four caption
// cycles of 3 s.
constexpr double kSeconds = 12;

// The payload pointer refers into the stream the packet was read from, so that stream must outlive
// it. The pcr value has a meaning only with hasPcr.
struct Packet {
  uint16_t pid;
  bool unitStart;
  uint8_t continuity;
  bool hasPayload;
  const uint8_t* payload;
  size_t payloadSize;
  bool hasPcr;
  int64_t pcr;  // 27 MHz
  bool discontinuity;
};

// Reads one transport packet (ISO/IEC 13818-1 2.4.3.2); false when it is malformed.
bool ReadPacket(const uint8_t* p, Packet& out) {
  if (p[0] != 0x47) return false;
  out = Packet{};
  out.pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
  out.unitStart = p[1] & 0x40;
  out.continuity = p[3] & 0x0F;
  const int control = p[3] >> 4 & 3;
  if (control == 0) return false;
  size_t at = 4;
  if (control & 2) {
    const size_t length = p[4];
    // Of 188 bytes, four of header and the length byte leave 183 for the adaptation field, or 182
    // when at least one byte of payload must follow.
    if (length > 183 || (control == 3 && length > 182)) return false;
    // A length of 0 is a lone stuffing byte without flags; p[5] would then belong to the payload.
    if (length > 0) {
      out.discontinuity = p[5] & 0x80;
      if (p[5] & 0x10) {
        out.hasPcr = true;
        // The base has 33 bits, so its top byte is widened before the shift. It counts at 90 kHz,
        // and times 300 plus the nine-bit extension gives 27 MHz: a base of 90000 is 27,000,000.
        const int64_t base = int64_t(p[6]) << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
        out.pcr = base * 300 + ((p[10] & 1) << 8 | p[11]);
      }
    }
    at = 5 + length;
  }
  out.hasPayload = control & 1;
  out.payload = p + at;
  out.payloadSize = out.hasPayload ? kTsPacketSize - at : 0;
  return true;
}

// The 33 bits are spread over five bytes in parts of 3, 15 and 15, each followed by a marker bit
// that the shifts drop: 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000.
int64_t Timestamp(const uint8_t* p) {
  return int64_t(p[0] >> 1 & 7) << 30 | p[1] << 22 | (p[2] >> 1) << 15 | p[3] << 7 | p[4] >> 1;
}

// The stream at index i belongs to the multiplex at index i. The entry is added before generating,
// so a failure does not shift the later ones.
struct Multiplexes {
  Lineup lineup = MakeTestLineup(kNow);
  ElementaryStreams es;
  std::vector<Bytes> streams;

  Multiplexes() {
    std::string error;
    EXPECT_TRUE(es.Load(QUILLON_GENERATOR_STREAMS, error)) << error;
    for (const Multiplex& m : lineup.multiplexes) {
      StreamOptions options;
      options.seconds = kSeconds;
      streams.emplace_back();
      EXPECT_TRUE(GenerateMultiplex(lineup, m, es, options, streams.back(), error)) << error;
    }
  }
};

// Everything is generated once, on the first call, and shared read-only; a generation failure is
// therefore reported in whichever test calls first.
const Multiplexes& Streams() {
  static const Multiplexes streams;
  return streams;
}

// Whole sections of the table PIDs in stream order (the elementary streams of program p are on
// (p - 1) x 16 + 0x31 and + 0x34).
std::vector<std::pair<uint16_t, Bytes>> Sections(const Bytes& ts) {
  std::vector<std::pair<uint16_t, Bytes>> out;
  std::map<uint16_t, Bytes> partial;
  for (size_t at = 0; at + kTsPacketSize <= ts.size(); at += kTsPacketSize) {
    Packet p;
    // Below 0x1000 only PIDs with a zero low digit are kept: program 1's 0x31 and 0x34 drop out,
    // 0x30 stays.
    if (!ReadPacket(&ts[at], p) || !p.hasPayload || p.pid == kPidNull || (p.pid < 0x1000 && (p.pid & 0x0F) != 0))
      continue;
    Bytes& data = partial[p.pid];
    const uint8_t* payload = p.payload;
    size_t size = p.payloadSize;
    if (p.unitStart) {
      data.clear();
      // The first payload byte tells how many bytes come before the new section: 0 skips only
      // itself, 5 skips six bytes.
      const size_t pointer = payload[0];
      payload += 1 + pointer;
      size -= 1 + pointer;
    }
    data.insert(data.end(), payload, payload + size);
    // One packet can complete several sections. The 12-bit length follows the table id and
    // excludes the first three bytes, so B0 0D means 16 in all. An unfinished section waits in the
    // map for the PID's next packet, and 0xFF in place of a table id is stuffing.
    while (data.size() >= 3 && data[0] != 0xFF) {
      const size_t length = 3 + ((data[1] & 0x0F) << 8 | data[2]);
      if (data.size() < length) break;
      out.emplace_back(p.pid, Bytes(data.begin(), data.begin() + long(length)));
      data.erase(data.begin(), data.begin() + long(length));
    }
    // Stuffing fills the rest of the packet; left in, it would stand in front of the next packet's
    // bytes.
    if (!data.empty() && data[0] == 0xFF) data.clear();
  }
  return out;
}

// The PES packets of one PID, whole (payload up to the next unit start).
std::vector<Bytes> PesPackets(const Bytes& ts, uint16_t pid) {
  std::vector<Bytes> out;
  for (size_t at = 0; at + kTsPacketSize <= ts.size(); at += kTsPacketSize) {
    Packet p;
    if (!ReadPacket(&ts[at], p) || p.pid != pid || !p.hasPayload) continue;
    if (p.unitStart) out.emplace_back();
    // Payload ahead of the first unit start has no PES header and is skipped. The last packet ends
    // wherever the stream does.
    if (!out.empty()) out.back().insert(out.back().end(), p.payload, p.payload + p.payloadSize);
  }
  return out;
}

std::u16string Wide(const std::string& latin1) {
  std::u16string s;
  // Through uint8_t, because a signed char would turn 0xE9 into 0xFFE9.
  for (char c : latin1) s += char16_t(uint8_t(c));
  return s;
}

TEST(StreamGenerator, TransportLayerHoldsRateContinuityAndClock) {
  const Multiplexes& all = Streams();
  for (size_t i = 0; i < all.streams.size(); ++i) {
    const Bytes& ts = all.streams[i];
    const Multiplex& m = all.lineup.multiplexes[i];
    SCOPED_TRACE(m.fileName);
    ASSERT_EQ(ts.size() % kTsPacketSize, 0u);
    // The rate: the stream lasts its seconds plus the last units' sending.
    const double seconds = double(ts.size()) * 8 / StreamOptions{}.muxRate;
    // At the default 1,000,000 bit/s, 12 s are 1,500,000 bytes, and the tail must stay under
    // 62,500 more.
    EXPECT_GE(seconds, kSeconds);
    EXPECT_LT(seconds, kSeconds + 0.5);

    std::map<uint16_t, int> lastContinuity;
    std::map<uint16_t, std::pair<int64_t, size_t>> lastPcr;  // value and byte position
    std::map<uint16_t, int> pcrCount;
    for (size_t at = 0; at < ts.size(); at += kTsPacketSize) {
      Packet p;
      ASSERT_TRUE(ReadPacket(&ts[at], p)) << "packet at " << at;
      if (p.hasPcr) {
        ++pcrCount[p.pid];
        EXPECT_EQ(p.discontinuity, !lastPcr.count(p.pid)) << "only the first clock reference says the clock jumps";
        if (lastPcr.count(p.pid)) {
          const auto [value, position] = lastPcr[p.pid];
          EXPECT_LE(p.pcr - value, 27000000 / 10) << "PID " << p.pid << ": more than 100 ms between clock references";
          // The clock runs with the bytes at the mux rate (within one packet).
          const double expected = double(at - position) * 8 * 27e6 / StreamOptions{}.muxRate;
          // One packet is 1504 bits, which at the default rate lasts 40,608 ticks of the 27 MHz
          // clock.
          EXPECT_NEAR(double(p.pcr - value), expected, 1504 * 27e6 / StreamOptions{}.muxRate);
        }
        lastPcr[p.pid] = {p.pcr, at};
      }
      // The continuity counter moves only with payload, so other packets are left out here, but
      // only after their clock reference has been read. The counter wraps from 15 to 0.
      if (p.pid == kPidNull || !p.hasPayload) continue;
      if (lastContinuity.count(p.pid)) {
        EXPECT_EQ(p.continuity, (lastContinuity[p.pid] + 1) & 0x0F) << "PID " << p.pid << " at " << at;
      }
      lastContinuity[p.pid] = p.continuity;
    }
    for (const VirtualChannel& c : m.channels) {
      // At least 299 references in 12 s means one about every 40 ms on average, tighter than the
      // 100 ms limit on a single gap.
      EXPECT_GE(pcrCount[c.videoPid], int(kSeconds * 25) - 1) << "program " << c.programNumber;
      EXPECT_TRUE(lastContinuity.count(c.audioPid));
    }
  }
}

TEST(StreamGenerator, UnitsArriveBeforeTheirTimesWithRisingStamps) {
  const Multiplexes& all = Streams();
  const Bytes& ts = all.streams[0];
  const VirtualChannel& c = all.lineup.multiplexes[0].channels[0];
  for (uint16_t pid : {c.videoPid, c.audioPid}) {
    SCOPED_TRACE(pid);
    // Both start at -1, so a unit ahead of the first clock reference passes and a first stamp of 0
    // would still count as rising.
    int64_t clock = -1, lastDts = -1;
    int units = 0;
    for (size_t at = 0; at < ts.size(); at += kTsPacketSize) {
      Packet p;
      ASSERT_TRUE(ReadPacket(&ts[at], p));
      // The audio is also measured against the video PID's clock, the program's only one here,
      // brought down to 90 kHz to compare with the stamps.
      if (p.hasPcr && p.pid == c.videoPid) clock = p.pcr / 300;
      if (p.pid != pid || !p.unitStart) continue;
      // The fields are read straight from the unit's first transport packet, up to byte 18 with
      // two stamps, so the PES header must lie whole within it.
      const uint8_t* pes = p.payload;
      ASSERT_EQ(pes[0] << 16 | pes[1] << 8 | pes[2], 1);
      EXPECT_EQ(pes[3], pid == c.videoPid ? 0xE0 : 0xBD);
      const int flags = pes[7] >> 6;
      ASSERT_TRUE(flags == 2 || flags == 3);
      // Flags 3 carry both stamps; flags 2 carry only the presentation time, which then is the
      // decoding time too.
      const int64_t pts = Timestamp(pes + 9), dts = flags == 3 ? Timestamp(pes + 14) : pts;
      EXPECT_GE(pts, dts);
      EXPECT_GT(dts, lastDts);
      EXPECT_GT(dts, clock) << "a unit that arrives after its decoding time";
      lastDts = dts;
      ++units;
    }
    // Keeps the test from passing when the loop has met no units.
    EXPECT_GT(units, 100);
  }
}

class GeneratedTables : public ::testing::Test {
 protected:
  // The channel list and the section store are global, so what one test received would otherwise
  // show up in the next.
  void TearDown() override {
    FreeChannelList();
    ClearSectionStore();
  }
  // Every section of a multiplex, in stream order, as the poll hands them on during a scan.
  void Receive(size_t multiplex) {
    const Multiplexes& all = Streams();
    const uint8_t physical = all.lineup.multiplexes[multiplex].physicalChannel;
    // Set only while this multiplex's sections are handed on, and back to 0 afterwards.
    graph.scanChannel = physical;
    for (const auto& [pid, section] : Sections(all.streams[multiplex])) {
      graph.OnSection(section, pid, physical);
      ++sectionCount[pid];
    }
    graph.scanChannel = 0;
  }
  static ChannelNode* Find(uint64_t key) {
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* n = walk.TakeNext())
      if (uint64_t(n->link.key) == key) return n;
    return nullptr;
  }

  FakeTableTarget graph;
  // Counted by PID alone and summed over all Receive calls, so PIDs that several multiplexes share
  // add up.
  std::map<uint16_t, size_t> sectionCount;
};

TEST_F(GeneratedTables, ChannelsEventsAndTextsDecodeAsTheLineupSays) {
  const Multiplexes& all = Streams();
  // All multiplexes go in before the first check, so one whose tables disturb another's channels
  // would be noticed.
  for (size_t i = 0; i < all.lineup.multiplexes.size(); ++i) Receive(i);

  size_t channels = 0;
  for (const auto& [physical, c] : all.lineup.ChannelsByKey()) {
    SCOPED_TRACE(c->shortName);
    ChannelNode* node = Find(c->Key(physical));
    ASSERT_NE(node, nullptr);
    ++channels;
    const ChannelRecord& r = node->record;
    EXPECT_EQ(std::u16string(r.name), Wide(c->shortName));
    EXPECT_EQ(r.sourceId, c->sourceId);
    EXPECT_EQ(r.programNumber, c->programNumber);
    EXPECT_EQ(r.videoPid, c->videoPid);
    EXPECT_EQ(r.audioPid, c->audioPid);
    EXPECT_EQ(r.pcrPid, c->videoPid);
    EXPECT_EQ(r.videoStreamType, 0x02);
    EXPECT_EQ(r.audioStreamType, 0x81);
    EXPECT_EQ(r.modulationMode, 0x04);
    EXPECT_EQ(uint32_t(r.carrierFrequency), UsAntennaCentreHz(physical));
    EXPECT_EQ(r.vctVersion, PsipLayout::kVctVersion);
    EXPECT_EQ(r.gpsUtcOffset, PsipLayout::kGpsUtcOffset);
    // The system time of the last STT: the lineup's moment plus the stream's seconds.
    EXPECT_GE(r.systemTime, all.lineup.GpsNow() + uint32_t(kSeconds) - 2);
    // The two bounds allow 10 to 12 s after the lineup's moment, as the last system time table may
    // be up to two seconds old when the stream ends.
    EXPECT_LE(r.systemTime, all.lineup.GpsNow() + uint32_t(kSeconds));

    // Events: every one, in order, with its Huffman-coded title and its rating.
    std::vector<const EventRecord*> events;
    SortedList<EventRecord>::Walk walk(node->events);
    while (const EventRecord* e = walk.TakeNext()) events.push_back(e);
    // Stops here on a mismatch, because the loop below indexes both lists in step.
    ASSERT_EQ(events.size(), c->events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      const GuideEvent& want = c->events[i];
      EXPECT_EQ(events[i]->start, want.start);
      EXPECT_EQ(events[i]->duration, want.duration);
      EXPECT_EQ(events[i]->eventId, want.eventId);
      EXPECT_EQ(events[i]->version, PsipLayout::kEitVersion);
      EXPECT_EQ(events[i]->eitPid, PsipLayout::kEitPid0 + want.table);
      EXPECT_EQ(std::u16string(events[i]->title), Wide(want.title));
      EXPECT_STREQ(events[i]->rating, want.ratingText.c_str());
    }

    // Texts: the channel's own and each described event's, Huffman-coded descriptions decoded.
    std::map<uint32_t, std::u16string> texts;
    SortedList<EttRecord>::Walk textWalk(node->texts);
    while (const EttRecord* t = textWalk.TakeNext()) texts[uint32_t(t->link.key)] = t->text;
    // The source id fills the upper 16 bits. The channel's text has zeros below it; an event's has
    // the event id shifted by two, plus 2: source 5 and event 3 give 0x0005000E.
    EXPECT_EQ(texts[uint32_t(c->sourceId) << 16], Wide(c->text));
    size_t described = 0;
    for (const GuideEvent& e : c->events) {
      if (e.description.empty()) continue;
      ++described;
      EXPECT_EQ(texts[uint32_t(c->sourceId) << 16 | e.eventId << 2 | 2], Wide(e.description)) << e.title;
    }
    // Catches texts the lineup does not have. A missing event text has already failed above, where
    // the lookup added an empty string under its key.
    EXPECT_EQ(texts.size(), described + 1);
  }
  EXPECT_EQ(channels, 4u);

  // The on-air event runs from before the lineup's moment to at least two hours after it.
  for (const auto& [physical, c] : all.lineup.ChannelsByKey()) {
    const GuideEvent* now = c->OnAir(kNow);
    ASSERT_NE(now, nullptr);
    // Compares addresses: the event on air must be the very first of the channel's list.
    EXPECT_EQ(now, &c->events.front());
    EXPECT_GE(GpsToUnix(now->End()), kNow + 2 * 3600);
  }
}

TEST_F(GeneratedTables, TablesRepeatWithinTheScanWait) {
  // A channel scan waits four seconds: every table of the multiplex must have come twice by then.
  Receive(0);
  const Multiplex& m = Streams().lineup.multiplexes[0];
  std::vector<uint16_t> pids = {kPidPat, kPidAtscBase, PsipLayout::kChannelEttPid};
  for (const VirtualChannel& c : m.channels) pids.push_back(c.pmtPid);
  for (int k = 0; k < PsipLayout::kEitTables; ++k) pids.push_back(uint16_t(PsipLayout::kEitPid0 + k));
  // With 12 s this asks for 6 sections per PID, one every two seconds on average over the stream.
  for (uint16_t pid : pids) EXPECT_GE(sectionCount[pid], size_t(kSeconds / 4 * 2)) << "PID " << pid;
  // Not so often that the section buffer's 256 entries overflow between two polls a second apart.
  size_t total = 0;
  for (const auto& [pid, count] : sectionCount) total += count;
  EXPECT_LT(double(total) / kSeconds, 101.0);
}

// Collects the caption pairs in the order of delivery, with the parity bit taken off so that 0x94
// compares as 0x14. An odd last byte is ignored.
class CaptionReader : public ICaptionSink {
 public:
  int64_t LatestSampleTime() override { return 0; }
  bool DeliverCaptions(const CaptionSample& sample) override {
    for (int i = 0; i + 1 < sample.count; i += 2)
      pairs.emplace_back(sample.bytes[i] & 0x7F, sample.bytes[i + 1] & 0x7F);
    return true;
  }
  void Diagnostic(bool, const char*) override {}
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
};

TEST(StreamGenerator, EveryProgramCarriesItsCaptionInDisplayOrder) {
  const Multiplexes& all = Streams();
  for (size_t i = 0; i < all.streams.size(); ++i) {
    for (const VirtualChannel& c : all.lineup.multiplexes[i].channels) {
      SCOPED_TRACE(c.shortName);
      CaptionReader reader;
      auto extractor = CCaptionExtractor::Create(&reader);
      ASSERT_TRUE(extractor);
      for (const Bytes& pes : PesPackets(all.streams[i], c.videoPid)) {
        ASSERT_GE(pes.size(), 9u);
        // Nine fixed bytes, then as many more as the ninth says: with ten bytes of stamps the
        // video starts at 19.
        const size_t header = 9 + pes[8];
        extractor->Feed(pes.data() + header, pes.size() - header);
      }
      extractor->EndOfStream();
      // The text between the preamble (row 15) and the end of caption, control codes doubled.
      std::string shown;
      int showings = 0;
      bool loading = false;
      // The doubled codes do no harm: the second preamble clears a text that is still empty, and
      // the second end of caption finds loading already false, so each showing is compared and
      // counted once. Other control codes match no branch.
      for (auto [a, b] : reader.pairs) {
        if (a == 0x14 && b == 0x70) {
          loading = true;
          shown.clear();
        } else if (a == 0x14 && b == 0x2F && loading) {
          loading = false;
          EXPECT_EQ(shown, c.caption);
          ++showings;
        } else if (loading && a >= 0x20) {
          shown += char(a);
          // A text of odd length leaves a filler below 0x20 in its last pair, which must not reach
          // the comparison.
          if (b >= 0x20) shown += char(b);
        }
      }
      // A cycle of 90 pictures lasts 3 s at 30 pictures a second, so 12 s hold four; one is
      // allowed to be incomplete.
      EXPECT_GE(showings, int(kSeconds / 3) - 1);
    }
  }
}

TEST(StreamGenerator, StuffedVideoReachesTheAskedRate) {
  const Multiplexes& all = Streams();
  StreamOptions options;
  options.muxRate = 19392658;
  options.seconds = 2;
  options.videoRate = 8000000;  // two programs: 16 Mbit/s of the 19.39
  Bytes ts;
  std::string error;
  ASSERT_TRUE(GenerateMultiplex(all.lineup, all.lineup.multiplexes[0], all.es, options, ts, error)) << error;
  size_t videoPackets = 0;
  const uint16_t pid = all.lineup.multiplexes[0].channels[0].videoPid;
  for (size_t at = 0; at < ts.size(); at += kTsPacketSize)
    if (((ts[at + 1] & 0x1F) << 8 | ts[at + 2]) == pid) ++videoPackets;
  const double rate = double(videoPackets) * kTsPacketSize * 8 / options.seconds;
  // The count takes whole packets, headers included, and not just picture bytes, so the bounds are
  // wide: 7.04 to 8.96 Mbit/s.
  EXPECT_NEAR(rate, options.videoRate, options.videoRate * 0.12);

  // More than the rate can carry is refused.
  options.videoRate = 12000000;
  // Two programs at 12 Mbit/s ask for 24 of the 19.39, so hardly a null packet is left.
  EXPECT_FALSE(GenerateMultiplex(all.lineup, all.lineup.multiplexes[0], all.es, options, ts, error));
  EXPECT_NE(error.find("no room"), std::string::npos) << error;
}

TEST(RecordedProgramme, ChannelInfoAndStreamsInAProgramStream) {
  RecordedProgramme p;
  p.physicalChannel = 33;
  p.major = 12;
  p.minor = 1;
  p.channelName = u"TOLV";
  p.title = u"Recorded Concert \x266A";
  p.timeLine = u"8:00 PM - 9:00 PM  TV-G";
  // Longer than the 1,023 units the item takes, so that the cut is tested as well.
  p.description = std::u16string(1100, u'd');
  p.signalQuality = 87;

  // The application's decoder reads the sample as written.
  const Bytes sample = ChannelInfoSample(p);
  ChannelInfoRecord r = {};
  DecodeChannelInfo(r, sample.data(), sample.size());
  EXPECT_EQ(r.physicalChannel, 33);
  EXPECT_EQ(r.major, 12);
  EXPECT_EQ(r.minor, 1);
  EXPECT_EQ(std::u16string(r.channelName), p.channelName);
  EXPECT_EQ(std::u16string(r.title), p.title);
  EXPECT_EQ(std::u16string(r.timeLine), p.timeLine);
  EXPECT_EQ(std::u16string(r.description), p.description.substr(0, 1023));
  EXPECT_EQ(r.signalQuality, 87);

  // Packs of video (0xE0), AC-3 (0xBD 0x80) and one channel info sample (0xBD 0x1F) a second.
  const Bytes ps = MakeRecording(Streams().es, p, 5);
  std::map<int, int> packets;
  // Each round steps over one pack header and the single packet behind it; a wrong length anywhere
  // makes the next start code check fail.
  for (size_t at = 0; at + 14 <= ps.size();) {
    ASSERT_EQ(ps[at] << 24 | ps[at + 1] << 16 | ps[at + 2] << 8 | ps[at + 3], 0x1BA) << "at " << at;
    // The low three bits of the header's last byte count the stuffing bytes after its 14.
    at += 14 + (ps[at + 13] & 7);
    // The end code has no length field, so the walk must stop before reading one.
    if (ps[at + 3] == 0xB9) break;
    const int id = ps[at + 3], length = ps[at + 4] << 8 | ps[at + 5];
    // AC-3 and channel info share id 0xBD. The first payload byte, behind the nine fixed bytes and
    // the optional header, tells them apart: 0x80 is counted under 0xBD80.
    ++packets[id == 0xBD ? 0xBD00 | ps[at + 9 + ps[at + 8]] : id];
    at += 6 + size_t(length);
  }
  EXPECT_GT(packets[0xE0], 10);
  EXPECT_GT(packets[0xBD80], 2);
  EXPECT_EQ(packets[0xBD1F], 6);  // three passes of the two-second streams
}

}  // namespace
