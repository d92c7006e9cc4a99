// The channels a scan makes from the section store: stores filled from real material (an ffmpeg
// DVB multiplex with its SDT, the ATSC samples with their toolkit decodings as the oracle) and
// from built sections for the rules the material does not show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/psi_section.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tests/tables/fake_table_target.h"
#include "tests/ui/channel_records.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_encoders.h"
#include "ui/channel_builder.h"

namespace {

constexpr uint8_t kMapEu = 4, kMapUs = 0;
constexpr uint8_t kCofdmAuto = 0xE0, kVsb8 = 1;

std::u16string Name(const ChannelRecord& r) { return std::u16string(r.name); }

// The value of `name=` in the block of an ffprobe report that holds `anchor`.
std::string ProbeValue(const std::string& report, const std::string& anchor, const std::string& name) {
  const size_t block = report.find(anchor);
  const size_t at = report.find("\n" + name + "=", block);
  if (block == std::string::npos || at == std::string::npos) return "";
  const size_t start = at + name.size() + 2;
  return report.substr(start, report.find('\n', start) - start);
}

class ChannelBuilder : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeChannelList();
    ClearSectionStore();
  }
  void Store(const Bytes& section, uint16_t pid, uint8_t physical, uint8_t map, uint8_t modulation) {
    ASSERT_TRUE(StoreSection(section.data(), section.size(), modulation, map, physical, pid));
  }
  // Scans physical channel `c` from a current channel whose key and tuning bytes have marks of
  // their own in the bits a PAT channel keeps.
  ChannelScanContext Scan(uint8_t c, uint8_t map, uint8_t modulation) {
    graph.scanChannel = c;
    ChannelScanContext context = {};
    context.physicalChannel = c;
    context.channelMap = map;
    context.modulation = modulation;
    context.current.key.value = 0xABCD000000000000 | 0xEF000000 | ChannelKey::Make(7, 1, 9).value;
    context.current.channelMap = 1;
    context.current.modulation = 2;
    for (int i = 0; i < 6; ++i) context.current.reserved[i] = uint8_t(0x60 + i);
    return context;
  }

  FakeTableTarget graph;
};

// The first four packets of an ffmpeg multiplex: SDT, PAT and the PMTs of programs 1 and 2.
struct FfmpegMultiplex {
  Bytes sdt, pat, pmt1, pmt2;
  std::string probe;
  FfmpegMultiplex() {
    const Bytes ts = ReadFixture("ffmpeg-two-programs.ts");
    probe = ReadFixtureText("ffmpeg-two-programs.txt");
    sdt = SectionFromTs(ts, kPidDvbSdt);
    pat = SectionFromTs(ts, kPidPat);
    pmt1 = SectionFromTs(ts, std::stoi(ProbeValue(probe, "program_num=1", "pmt_pid")));
    pmt2 = SectionFromTs(ts, std::stoi(ProbeValue(probe, "program_num=2", "pmt_pid")));
  }
};

TEST_F(ChannelBuilder, ADvbMultiplexGivesOneChannelPerProgramNamedByItsService) {
  FfmpegMultiplex mux;
  ASSERT_FALSE(mux.sdt.empty());
  Store(mux.sdt, kPidDvbSdt, 30, kMapEu, kCofdmAuto);
  Store(mux.pat, kPidPat, 30, kMapEu, kCofdmAuto);
  Store(mux.pmt1, uint16_t(std::stoi(ProbeValue(mux.probe, "program_num=1", "pmt_pid"))), 30, kMapEu, kCofdmAuto);
  Store(mux.pmt2, uint16_t(std::stoi(ProbeValue(mux.probe, "program_num=2", "pmt_pid"))), 30, kMapEu, kCofdmAuto);
  // Sections of another physical channel take no part.
  Store(mux.pat, kPidPat, 31, kMapEu, kCofdmAuto);

  const ChannelScanContext context = Scan(30, kMapEu, kCofdmAuto);
  EXPECT_EQ(BuildProgramChannels(graph, context, FakeTableTarget::Latin1Text), 2u);
  EXPECT_GT(graph.channelAddTaken, 0);

  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), 2u);
  for (int program = 1; program <= 2; ++program) {
    const std::string anchor = "program_num=" + std::to_string(program);
    const ChannelRecord& r = channels[program - 1];
    const std::string service = ProbeValue(mux.probe, anchor, "TAG:service_name");
    EXPECT_EQ(Name(r), std::u16string(service.begin(), service.end()));
    // Keyed by program number with minor 0; the current channel's other bits stay.
    EXPECT_EQ(r.Key().value, 0xABCD000000000000 | 0xEF000000 | uint64_t(program) << 32 | 30);
    EXPECT_EQ(r.tune.channelMap, kMapEu);
    EXPECT_EQ(r.tune.modulation, kCofdmAuto);
    EXPECT_EQ(r.tune.reserved[0], 0x60);
    EXPECT_EQ(r.tune.reserved[5], 0x65);
    EXPECT_EQ(r.programNumber, program);
    EXPECT_EQ(r.channelTsid, 1);  // ffmpeg's default transport_stream_id
    EXPECT_EQ(r.videoPid, 0x100u);
    EXPECT_EQ(r.videoStreamType, 0x02);
    EXPECT_EQ(r.audioPid, kNoPid);  // MPEG-1 layer II audio is none of the scan's audio types
    EXPECT_EQ(r.audioStreamType, 0);
    EXPECT_EQ(r.pcrPid, uint32_t(std::stoi(ProbeValue(mux.probe, anchor, "pcr_pid"))));
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.cvctOrPat, 1);
    EXPECT_EQ(r.sourceId, 0);
    EXPECT_EQ(r.modulationMode, 0);
  }
  // A second pass finds both programs known.
  EXPECT_EQ(BuildProgramChannels(graph, context, FakeTableTarget::Latin1Text), 0u);
}

TEST_F(ChannelBuilder, WithoutAnSdtChannelsAreNamedByPhysicalChannelAndProgram) {
  FfmpegMultiplex mux;
  Store(mux.pat, kPidPat, 15, kMapUs, kVsb8);
  Store(mux.pmt1, 4096, 15, kMapUs, kVsb8);
  Store(mux.pmt2, 4097, 15, kMapUs, kVsb8);
  BuildScannedChannels(graph, Scan(15, kMapUs, kVsb8), FakeTableTarget::Latin1Text);
  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(Name(channels[0]), u"15.1");
  EXPECT_EQ(Name(channels[1]), u"15.2");
  EXPECT_EQ(channels[0].Key().Major() & 0xFFFF, 15u);
  EXPECT_EQ(channels[0].Key().Minor(), 1);
  EXPECT_EQ(channels[1].Key().Minor(), 2);
}

TEST_F(ChannelBuilder, AtscChannelsComeFromTheVirtualChannelTableAndAreNotRepeatedFromThePat) {
  const Bytes ts = ReadFixture("pmt-vct.ts");
  const Bytes tvct = SectionFromTs(ts, kPidAtscBase);
  const Bytes pmt = SectionFromTs(ts, 0x30);
  const std::string oracle = ReadFixtureText("pmt-vct.txt");
  // The PAT the sample leaves out: the TVCT's transport stream, program 3 on the PMT's PID.
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1);
  *pat.programs.Add() = {3, 0x30};
  Store(EncodePat(pat), kPidPat, 10, kMapUs, kVsb8);
  Store(pmt, 0x30, 10, kMapUs, kVsb8);
  Store(tvct, kPidAtscBase, 10, kMapUs, kVsb8);

  BuildScannedChannels(graph, Scan(10, kMapUs, kVsb8), FakeTableTarget::Latin1Text);
  const std::vector<ChannelRecord> channels = ChannelRecords();
  const char16_t* names[] = {u"KULX", u"TelXito", u"LightTV", u"Quest"};
  ASSERT_EQ(channels.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(channels[i].Key(), ChannelKey::Make(10, uint16_t(i + 1), 10));
    EXPECT_EQ(Name(channels[i]).substr(0, std::char_traits<char16_t>::length(names[i])), names[i]);
    EXPECT_EQ(channels[i].cvctOrPat, 0);
    EXPECT_EQ(channels[i].channelTsid, 0x1FE1);
  }
  ASSERT_NE(oracle.find("Channel 10.1, short name: \"KULX   \""), std::string::npos);
  // Program 3 is 10.1, with the PIDs of its PMT: video 0x31, audio 0x34.
  EXPECT_EQ(channels[0].programNumber, 3);
  EXPECT_EQ(channels[0].videoPid, 0x31u);
  EXPECT_EQ(channels[0].audioPid, 0x34u);
  EXPECT_EQ(channels[0].audioStreamType, 0x81);

  // The tables of another channel map are not this scan's: the PAT alone makes program 3.
  FreeChannelList();
  BuildScannedChannels(graph, Scan(10, 1, kVsb8), FakeTableTarget::Latin1Text);
  const std::vector<ChannelRecord> cable = ChannelRecords();
  ASSERT_EQ(cable.size(), 1u);
  EXPECT_EQ(Name(cable[0]), u"10.3");
  EXPECT_EQ(cable[0].cvctOrPat, 1);
}

// Built sections for the rules the material does not show.
Bytes Pmt(uint16_t program, std::initializer_list<PmtStream> streams, const Bytes& programInfo = {}) {
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, program);
  pmt.PCR_PID = 0x200;
  pmt.program_info = programInfo;
  for (const PmtStream& s : streams) *pmt.streams.Add() = s;
  return EncodePmt(pmt);
}
Bytes Pat(uint16_t tsid, std::initializer_list<PatProgram> programs) {
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, tsid);
  for (const PatProgram& p : programs) *pat.programs.Add() = p;
  return EncodePat(pat);
}
Bytes ServiceDescriptorBytes(const std::string& name) {
  Bytes d = {0x48, uint8_t(3 + name.size()), 0x01, 0x00, uint8_t(name.size())};
  for (char c : name) d.push_back(uint8_t(c));
  return d;
}
Bytes Sdt(uint16_t tsid, uint8_t version, uint8_t section, std::initializer_list<std::pair<uint16_t, Bytes>> services) {
  SdtSection sdt;
  sdt.header = LongHeader(kTableIdSdtActual, tsid, version);
  sdt.header.section_number = section;
  sdt.header.last_section_number = 1;
  for (const auto& [id, descriptors] : services) {
    SdtService* s = sdt.services.Add();
    s->service_id = id;
    s->descriptors = descriptors;
  }
  return EncodeSdt(sdt);
}

TEST_F(ChannelBuilder, ProgramRules) {
  const Bytes ca = {0x09, 0x04, 0x01, 0x00, 0xE1, 0x00};  // conditional access at program level
  const Bytes none;
  // Programs 1 and 2 share PMT PID 0x100; 3 is scrambled; 4 has no video; 5 has H.264 and AAC.
  Store(Pat(0x77, {{0, 0x10}, {1, 0x100}, {2, 0x100}, {3, 0x300}, {4, 0x400}, {5, 0x500}}), kPidPat, 40, kMapEu, 0x80);
  Store(Pmt(1, {{0x02, 0x101, none}, {0x81, 0x102, none}, {0x02, 0x103, none}}), 0x100, 40, kMapEu, 0x80);
  Store(Pmt(2, {{0x80, 0x201, none}, {0x11, 0x202, none}}), 0x100, 40, kMapEu, 0x80);
  Store(Pmt(3, {{0x02, 0x301, none}}, ca), 0x300, 40, kMapEu, 0x80);
  Store(Pmt(4, {{0x81, 0x401, none}}), 0x400, 40, kMapEu, 0x80);
  Store(Pmt(5, {{0x1B, 0x501, none}, {0x0F, 0x502, none}}), 0x500, 40, kMapEu, 0x80);
  // The services are spread over two sections, of which the second comes in two versions;
  // program 2's entry has no service descriptor.
  Store(Sdt(0x77, 0, 0, {{1, ServiceDescriptorBytes("Eins")}, {2, {0x4A, 0x00}}}), kPidDvbSdt, 40, kMapEu, 0x80);
  Store(Sdt(0x77, 0, 1, {{3, ServiceDescriptorBytes("Drei alt")}}), kPidDvbSdt, 40, kMapEu, 0x80);
  Store(Sdt(0x77, 1, 1, {{3, ServiceDescriptorBytes("Drei")}, {5, ServiceDescriptorBytes("A long name, cut at 15")}}),
        kPidDvbSdt, 40, kMapEu, 0x80);

  EXPECT_EQ(BuildProgramChannels(graph, Scan(40, kMapEu, 0x80), FakeTableTarget::Latin1Text), 4u);
  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), 4u);
  struct Expected {
    uint16_t program;
    const char16_t* name;
    uint32_t video, audio;
    int16_t videoType, audioType;
    uint8_t enabled;
  } expected[] = {
      {1, u"Eins", 0x101, 0x102, 0x02, 0x81, 1},
      {2, u"", 0x201, 0x202, 0x80, 0x11, 1},
      {3, u"Drei", 0x301, kNoPid, 0x02, 0, 0},
      {5, u"A long name, cu", 0x501, kNoPid, 0x1B, 0, 1},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ChannelRecord& r = channels[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.program);
    EXPECT_EQ(r.programNumber, e.program);
    EXPECT_EQ(Name(r), e.name);
    EXPECT_EQ(r.videoPid, e.video);
    EXPECT_EQ(r.audioPid, e.audio);
    EXPECT_EQ(r.videoStreamType, e.videoType);
    EXPECT_EQ(r.audioStreamType, e.audioType);
    EXPECT_EQ(r.enabled, e.enabled);
    EXPECT_EQ(r.pcrPid, 0x200u);
    EXPECT_EQ(r.channelTsid, 0x77);
  }
}

TEST_F(ChannelBuilder, KnownProgramsAndAStoppedScanAddNothing) {
  Store(Pat(0x55, {{1, 0x100}}), kPidPat, 20, kMapUs, kVsb8);
  Store(Pmt(1, {{0x02, 0x101, {}}}), 0x100, 20, kMapUs, kVsb8);
  ChannelScanContext context = Scan(20, kMapUs, kVsb8);
  graph.scanChannel = 0;  // Stop came first
  EXPECT_EQ(BuildProgramChannels(graph, context, nullptr), 0u);
  // The same transport stream and program on another physical channel is another channel.
  ChannelRecord elsewhere{};
  elsewhere.tune.key = ChannelKey::Make(3, 1, 21);
  elsewhere.channelTsid = 0x55;
  elsewhere.programNumber = 1;
  {
    ChannelListGuard lock;
    ChannelList.Insert(NewChannelNode(elsewhere));
  }
  graph.scanChannel = 20;
  EXPECT_EQ(BuildProgramChannels(graph, context, nullptr), 1u);
  EXPECT_EQ(BuildProgramChannels(graph, context, nullptr), 0u);
  EXPECT_EQ(ChannelRecords().size(), 2u);
}

}  // namespace
