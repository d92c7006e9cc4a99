// The transport content manager against a recording controller: which internal mappings it
// makes as PATs and PMTs come and go, and which PCR feed reaches the push clock.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "controller_fakes.h"
#include "demux/pcr_record.h"
#include "demux/ts_content_manager.h"
#include "demux/ts_program.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Records internal mappings; the handle is a parser that does nothing.
class RecordingMapper : public CIInternalStreamMapper {
 public:
  struct Mapping {
    uint32_t id;
    uint32_t type;
    int32_t filter;
    CBufferSource* source;
    CDemuxBaseParser* handle;
  };
  ~RecordingMapper() override {
    for (auto& m : mappings) Drop(m);
  }
  HRESULT MapInternalStream(uint32_t id, CBufferSource* source, uint32_t type, const int32_t* filter,
                            CDemuxBaseParser** handle) override {
    source->AddRef();
    *handle = new RecordingParser;
    mappings.push_back({id, type, filter ? *filter : -1, source, *handle});
    return S_OK;
  }
  HRESULT RemoveParser(uint32_t id, CDemuxBaseParser* handle) override {
    for (size_t i = 0; i < mappings.size(); ++i) {
      if (mappings[i].id == id && mappings[i].handle == handle) {
        Drop(mappings[i]);
        mappings.erase(mappings.begin() + long(i));
        ++removed;
        return S_OK;
      }
    }
    return S_OK;
  }
  const Mapping* Find(uint32_t id, uint32_t type, int32_t filter = -2) const {
    for (auto& m : mappings)
      if (m.id == id && m.type == type && (filter == -2 || m.filter == filter)) return &m;
    return nullptr;
  }
  size_t Count(uint32_t type) const {
    size_t n = 0;
    for (auto& m : mappings) n += m.type == type;
    return n;
  }
  // Hands a section to the source of a PAT or PMT mapping, as its parser would.
  HRESULT Section(uint32_t pid, uint32_t type, const Bytes& section, int32_t filter = -2) {
    const Mapping* m = Find(pid, type, filter);
    if (!m) return E_FAIL;
    return Deliver(m->source, section.data(), uint32_t(section.size()));
  }
  HRESULT Pcr(uint32_t pid, uint64_t value, bool discontinuity = false) {
    const Mapping* m = Find(pid, 7);
    if (!m) return E_FAIL;
    PcrRecord record{value, 0, 0};
    return Deliver(m->source, reinterpret_cast<const uint8_t*>(&record), sizeof record, discontinuity);
  }

  std::vector<Mapping> mappings;
  int removed = 0;
  ResyncRequest resync;

 private:
  HRESULT Deliver(CBufferSource* source, const uint8_t* bytes, uint32_t length, bool discontinuity = false) {
    void* handle = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = length;
    HRESULT hr = source->GetBuffer(&handle, &data, &size);
    if (FAILED(hr)) return hr;
    std::memcpy(data, bytes, length);
    hr = source->Deliver(handle, data, length, discontinuity, &resync);
    source->ReleaseBuffer(handle, data, size);
    return hr;
  }
  static void Drop(Mapping& m) {
    m.handle->Release();
    m.source->Release();
  }
};

Bytes Pat(uint16_t tsid, uint8_t version, std::vector<std::pair<uint16_t, uint16_t>> programs) {
  Bytes body;
  for (auto [number, pid] : programs)
    Append(body, {uint8_t(number >> 8), uint8_t(number), uint8_t(0xE0 | pid >> 8), uint8_t(pid)});
  return Section(0, tsid, version, body);
}

Bytes Pmt(uint16_t program, uint8_t version, uint16_t pcrPid, std::vector<std::pair<uint8_t, uint16_t>> streams) {
  Bytes body = {uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00};
  for (auto [type, pid] : streams) Append(body, {type, uint8_t(0xE0 | pid >> 8), uint8_t(pid), 0xF0, 0x00});
  return Section(2, program, version, body);
}

struct ManagerRig {
  ManagerRig() {
    HRESULT hr;
    clock = new CMPEG2PushClock(true, &key, nullptr, &time, 2000, 240000, 95, 105, 60, &hr);
    manager = new CTSContentManager(&mapper, nullptr, clock, &hr);
    EXPECT_EQ(manager->Reset(), S_OK);
  }
  ~ManagerRig() {
    delete manager;
    delete clock;
  }
  CTSProgram* Program(uint32_t number) { return manager->FindProgram(number); }

  FakeHostTime time;
  FakeStreamKey key;
  RecordingMapper mapper;
  CMPEG2PushClock* clock;
  CTSContentManager* manager;
};

TEST(TsContentManager, ResetMapsOnlyThePat) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.mappings.size(), 1u);
  EXPECT_NE(rig.mapper.Find(0, 2, -1), nullptr);
  EXPECT_EQ(rig.manager->ProgramCount(), 0u);
}

TEST(TsContentManager, NewPatVersionKeepsListedProgramsAndReplacesTheRest) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{0, 0x10}, {1, 0x101}, {2, 0x102}, {3, 0x103}})), S_OK);
  EXPECT_EQ(rig.manager->ProgramCount(), 3u);  // program 0 is the network PID
  ASSERT_NE(rig.mapper.Find(0x101, 4, 1), nullptr);
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 0, 0x201, {{2, 0x201}})), S_OK);
  ASSERT_NE(rig.mapper.Find(0x201, 7), nullptr);
  CTSProgram* two = rig.Program(2);
  CTSProgram* three = rig.Program(3);
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 1, {{2, 0x102}, {3, 0x103}, {4, 0x104}})), S_OK);
  EXPECT_EQ(rig.Program(1), nullptr);
  EXPECT_EQ(rig.mapper.Find(0x101, 4), nullptr);  // its PMT and PCR mappings went with it
  EXPECT_EQ(rig.mapper.Find(0x201, 7), nullptr);
  EXPECT_FALSE(rig.manager->PidKnown(0x201));
  EXPECT_EQ(rig.Program(2), two);  // untouched
  EXPECT_EQ(rig.Program(3), three);
  ASSERT_NE(rig.Program(4), nullptr);
  EXPECT_NE(rig.mapper.Find(0x104, 4, 4), nullptr);
  EXPECT_EQ(rig.mapper.Count(4), 3u);
}

TEST(TsContentManager, AnotherTransportStreamReplacesEveryProgram) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}, {2, 0x102}})), S_OK);
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(2, 0, {{5, 0x105}})), S_OK);
  EXPECT_EQ(rig.manager->ProgramCount(), 1u);
  EXPECT_NE(rig.Program(5), nullptr);
  EXPECT_EQ(rig.mapper.Count(4), 1u);
}

TEST(TsContentManager, PcrPidNoneThenReal) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}})), S_OK);
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 0, 0x1FFF, {{2, 0x201}})), S_OK);
  EXPECT_EQ(rig.mapper.Count(7), 0u);
  EXPECT_EQ(rig.Program(1)->PcrFeed(), nullptr);
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 1, 0x201, {{2, 0x201}})), S_OK);
  EXPECT_NE(rig.mapper.Find(0x201, 7), nullptr);
  EXPECT_NE(rig.Program(1)->PcrFeed(), nullptr);
}

TEST(TsContentManager, PmtIsAppliedAsADifference) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}})), S_OK);
  // A PID listed twice: the first listing stands and the PIDs after it are loaded too.
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 0, 0x300, {{2, 0x300}, {0x81, 0x300}, {0x81, 0x301}})), S_OK);
  CTSProgram* program = rig.Program(1);
  EXPECT_EQ(program->ElementaryPids(), 2u);
  EXPECT_TRUE(program->HasElementaryPid(0x301));
  // The next version drops 0x300, keeps 0x301, adds 0x302.
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 1, 0x300, {{0x81, 0x301}, {2, 0x302}})), S_OK);
  EXPECT_FALSE(program->HasElementaryPid(0x300));
  EXPECT_TRUE(program->HasElementaryPid(0x301));
  EXPECT_TRUE(program->HasElementaryPid(0x302));
  // Known: PAT, PMT, PCR (0x300 as PCR), 0x301, 0x302.
  EXPECT_EQ(rig.manager->PidEntries(), 5u);
}

TEST(TsContentManager, FirstPmtRules) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}})), S_OK);
  Bytes tooLong = Pmt(1, 0, 0x300, {{2, 0x300}});
  tooLong.resize(1022 + 3, 0);
  tooLong[1] = uint8_t(0xB0 | (1022 >> 8));
  tooLong[2] = uint8_t(1022 & 0xFF);
  EXPECT_EQ(rig.mapper.Section(0x101, 4, tooLong), E_INVALIDARG);
  EXPECT_EQ(rig.Program(1)->ElementaryPids(), 0u);
  // An entry whose descriptors would run into the CRC is not read.
  Bytes straddle = Pmt(1, 0, 0x300, {{2, 0x300}, {0x81, 0x301}});
  size_t last = straddle.size() - 4 - 5;
  straddle[last + 4] = 3;  // ES_info_length 3: past the end of the entries
  uint32_t crc = Crc32Mpeg2(straddle.data(), straddle.size() - 4);
  for (int i = 0; i < 4; ++i) straddle[straddle.size() - 4 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  ASSERT_EQ(rig.mapper.Section(0x101, 4, straddle), S_OK);
  EXPECT_TRUE(rig.Program(1)->HasElementaryPid(0x300));
  EXPECT_FALSE(rig.Program(1)->HasElementaryPid(0x301));
  // Another program's section is refused and changes nothing.
  EXPECT_EQ(rig.mapper.Section(0x101, 4, Pmt(2, 1, 0x300, {{2, 0x302}})), E_UNEXPECTED);
  EXPECT_FALSE(rig.Program(1)->HasElementaryPid(0x302));
}

TEST(TsContentManager, StreamAddedBeforeItsPmtGetsItsProgramsPcr) {
  ManagerRig rig;
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}})), S_OK);
  int removedBefore = rig.mapper.removed;
  ASSERT_EQ(rig.manager->AddAVStream(0x300), S_OK);
  // Nothing to select yet: the PAT is mapped afresh (and the program with it).
  EXPECT_GT(rig.mapper.removed, removedBefore);
  EXPECT_NE(rig.mapper.Find(0, 2), nullptr);
  EXPECT_EQ(rig.manager->ProgramCount(), 0u);
  ASSERT_EQ(rig.mapper.Section(0, 2, Pat(1, 0, {{1, 0x101}})), S_OK);
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 0, 0x310, {{2, 0x300}})), S_OK);
  // The first PCR of the feed makes the selection; from the next one the clock follows.
  ASSERT_EQ(rig.mapper.Pcr(0x310, 27000000), S_OK);
  EXPECT_EQ(rig.manager->SelectedPcrPid(), 0x310);
  EXPECT_EQ(rig.clock->LastPcr(), -1);
  ASSERT_EQ(rig.mapper.Pcr(0x310, 27000000 + 2700000), S_OK);
  EXPECT_EQ(rig.clock->LastPcr(), 27000000 + 2700000);
  // A new PCR PID removes the selected feed: the clocks start over and the new feed is selected.
  ASSERT_EQ(rig.mapper.Section(0x101, 4, Pmt(1, 1, 0x311, {{2, 0x300}})), S_OK);
  EXPECT_EQ(rig.clock->LastPcr(), -1);
  EXPECT_EQ(rig.manager->SelectedPcrPid(), -1);
  ASSERT_EQ(rig.mapper.Pcr(0x311, 5400000), S_OK);
  EXPECT_EQ(rig.manager->SelectedPcrPid(), 0x311);
}

}  // namespace
