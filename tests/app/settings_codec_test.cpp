/*
 * Tests the chunked settings format in memory, from state to bytes and back. A chunk is a 16-byte
 * header (tag, marker, 64-bit length), the payload and a 4-byte CRC. FullState makes input for the
 * writer, while Chunk and the small builders below make payloads by hand that still carry a valid
 * CRC. Read turns either kind of file into a TunerManager plus the channel list, which is global
 * and has to be loaded before a save and freed after use. Two results are told apart: "damaged"
 * ends the reading, "malformed" marks a chunk whose contents were refused while reading went on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/settings_codec.h"
#include "app/timer_table.h"
#include "tests/app/settings_test_support.h"

namespace {

// Stands apart from the writer, so a mistake that writer and reader share, which a round trip
// would cancel out, still shows against these bytes.
const uint8_t kSample[] = {
#include "tests/fixtures/settings/sample.inc"
};

std::unique_ptr<TunerManager> NewState() {
  auto state = std::make_unique<TunerManager>();
  InitTunerManager(state.get());
  return state;
}

// Reads into a fresh state and an empty channel list.
SettingsReadResult Read(const std::vector<uint8_t>& file, TunerManager* state) {
  // The list outlives any TunerManager. Channels left by an earlier read would be counted again,
  // or would win over new ones with the same key.
  FreeChannelList();
  BoundedReader reader(file.data(), file.size());
  return ReadSettingsChunks(reader, state);
}

// Capacity is in char16_t units, hence the factor 2. At most capacity - 1 units are copied over
// the zeroed field, so a terminator always remains.
void SetText(char16_t* field, size_t capacity, const std::u16string& text) {
  std::memset(field, 0, capacity * 2);
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1) * 2);
}

// Little-endian chunk builder for hand-made damage.
std::vector<uint8_t> Chunk(uint32_t tag, const std::vector<uint8_t>& payload) {
  MemorySink sink;
  SettingsWriter w(sink);
  // The length stands before the payload, so the size must be known here. EndChunk closes the
  // chunk with its CRC; payloads built this way get past the damage check and reach the checks on
  // their contents.
  w.BeginChunk(tag, payload.size());
  w.Write(payload.data(), payload.size());
  w.EndChunk();
  return sink.bytes;
}

void Append(std::vector<uint8_t>* to, const std::vector<uint8_t>& bytes) {
  to->insert(to->end(), bytes.begin(), bytes.end());
}

// A state with every byte of the options, tuners, decoders and timers set to something.
struct FullState {
  std::unique_ptr<TunerManager> state = NewState();
  std::vector<ChannelRecord> channels;

  FullState() {
    // The fixed seed gives the same bytes on every run and in every FullState.
    std::mt19937 random(7);
    auto fill = [&](void* p, size_t n) {
      auto* b = static_cast<uint8_t*>(p);
      for (size_t i = 0; i < n; ++i) b[i] = uint8_t(random() | 1);  // no zero units inside texts
    };
    fill(&state->options, sizeof state->options);
    // The reader forces the last unit of both folders to zero. Random text there would not survive
    // the round trip and the memcmp of the options would fail.
    state->options.RecordingsFolder[259] = 0;
    state->options.BufferFolder[259] = 0;
    state->tunerCount = 3;
    SetText(state->tuners[0].FriendlyName, 128, std::u16string(127, u'F'));  // longest that fits
    SetText(state->tuners[0].DisplayName, 256, std::u16string(255, u'D'));
    // An empty text is still stored as a count of 1 and its terminator, so this tuner covers the
    // shortest form beside the longest one above.
    SetText(state->tuners[1].FriendlyName, 128, u"");
    SetText(state->tuners[1].DisplayName, 256, u"@device:pnp:tuner two");
    SetText(state->tuners[2].FriendlyName, 128, u"Tuner \u00e9\u4e2d");
    SetText(state->tuners[2].DisplayName, 256, u"x");
    for (int i = 0; i < 3; ++i) fill(&state->tunerChannels[i], sizeof(TuneRequest));
    SetText(state->videoDecoder, 256, u"@device:sw:{video}");
    SetText(state->audioDecoder, 256, u"");
    for (int i = 0; i < 3; ++i) {
      TimerRecord& t = state->timers.records[i];
      fill(&t, sizeof t);
      // These three fields are set to what a load leaves in them: a terminated name, no graph and
      // not in progress. The tests can then compare whole records with memcmp.
      t.Name[255] = 0;
      t.RecordingGraph = nullptr;
      t.InProgress = 0;
    }
    state->timers.count = 3;
    for (int i = 0; i < 3; ++i) {
      ChannelRecord r;
      fill(&r, sizeof r);
      // As with the timers, the reader ends the name at unit 15 and clears eitCount, so both are
      // given those values beforehand.
      r.name[15] = 0;
      r.eitCount = 0;
      // Keys must differ, since the list drops a second record with the same key. They rise with
      // i, from 0x100000100 to 0x300000102, so file order and key order agree.
      r.tune.key.value = uint64_t(i + 1) << 32 | 0x100 | uint64_t(i);
      channels.push_back(r);
    }
  }

  // The file of this state with these channels in the list.
  void ListChannels() {
    // Starts from an empty list so that calling it twice does not meet its own records as
    // duplicates.
    FreeChannelList();
    for (const ChannelRecord& r : channels) LoadChannelRecord(reinterpret_cast<const uint8_t*>(&r), sizeof r);
  }
  // Leaves the global list empty. A test that needs the channels afterwards has to call
  // ListChannels again.
  std::vector<uint8_t> Save() {
    ListChannels();
    MemorySink sink;
    EXPECT_TRUE(WriteSettingsChunks(sink, *state));
    FreeChannelList();
    return sink.bytes;
  }
};

TEST(SettingsCodec, WholeStateRoundTrips) {
  FullState saved;
  saved.state->timers.records[1].InProgress = 1;  // a running recording is not running after a restart
  // An address means something only in the process that stored it, so the loaded record must come
  // back with a null pointer.
  saved.state->timers.records[1].RecordingGraph = reinterpret_cast<CBDAFilterGraph*>(0x1234);
  std::vector<uint8_t> file = saved.Save();

  auto loaded = NewState();
  SettingsReadResult result = Read(file, loaded.get());
  EXPECT_FALSE(result.damaged);
  EXPECT_FALSE(result.malformed);

  // Compares every byte, reserved fields included.
  EXPECT_EQ(0, std::memcmp(&saved.state->options, &loaded->options, sizeof(OptionsBlock)));
  ASSERT_EQ(3u, loaded->tunerCount);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::u16string(saved.state->tuners[i].FriendlyName), std::u16string(loaded->tuners[i].FriendlyName));
    EXPECT_EQ(std::u16string(saved.state->tuners[i].DisplayName), std::u16string(loaded->tuners[i].DisplayName));
    EXPECT_EQ(0, std::memcmp(&saved.state->tunerChannels[i], &loaded->tunerChannels[i], sizeof(TuneRequest)));
  }
  EXPECT_EQ(std::u16string(u"@device:sw:{video}"), std::u16string(loaded->videoDecoder));
  EXPECT_EQ(std::u16string(), std::u16string(loaded->audioDecoder));

  ASSERT_EQ(3, loaded->timers.count);
  // The saved state is brought to what a load should give, both for the memcmp below and for the
  // second Save at the end of the test.
  saved.state->timers.records[1].InProgress = 0;
  saved.state->timers.records[1].RecordingGraph = nullptr;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, std::memcmp(&saved.state->timers.records[i], &loaded->timers.records[i], sizeof(TimerRecord))) << i;

  std::vector<ChannelRecord> channels = ListedChannels();
  ASSERT_EQ(3u, channels.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, std::memcmp(&saved.channels[i], &channels[i], sizeof(ChannelRecord))) << i;

  // Saving what was loaded gives the same file, less the running recording.
  MemorySink again;
  // Has to run before saved.Save() below, which replaces and then frees the global list that this
  // write takes its channels from.
  ASSERT_TRUE(WriteSettingsChunks(again, *loaded));
  EXPECT_EQ(saved.Save(), again.bytes);
}

TEST(SettingsCodec, ChunkBytesAndOptionsLength) {
  // "END ", the marker, a zero length and the CRC-32/MPEG-2 of those 16 bytes.
  MemorySink sink;
  SettingsWriter writer(sink);
  WriteEndChunk(writer);
  // 4 + 4 + 8 + 4 = 20 bytes. The marker 0xDEADBEEF is stored low byte first, as EF BE AD DE.
  const std::vector<uint8_t> end = {'E', 'N', 'D', ' ', 0xEF, 0xBE, 0xAD, 0xDE, 0,    0,
                                    0,   0,   0,   0,   0,    0,    0x41, 0xA3, 0xFD, 0x21};
  EXPECT_EQ(end, sink.bytes);

  // n = 4 + per tuner (2 + 2(f + 1) + 2 + 2(d + 1) + 16) + 2 + 2(v + 1) + 2 + 2(a + 1) + 1,192.
  FullState full;
  MemorySink opt;
  SettingsWriter w(opt);
  WriteOptionsChunk(w, *full.state);
  // By part: 4 for the tuner count, 788, 66 and 42 for the tuners, 40 and 4 for the decoders and
  // 1,192 for the options, 2,136 in all. Every text counts its terminator, so the empty ones take
  // 2 + 2 bytes.
  uint64_t expected = 4 + (2 + 2 * 128 + 2 + 2 * 256 + 16) + (2 + 2 + 2 + 2 * 22 + 16) + (2 + 2 * 9 + 2 + 2 * 2 + 16) +
                      (2 + 2 * 19) + (2 + 2) + 1192;
  uint64_t length;
  // The length follows the 4-byte tag and the 4-byte marker. It covers the payload alone, so the
  // whole chunk is 20 bytes longer.
  std::memcpy(&length, opt.bytes.data() + 8, 8);
  EXPECT_EQ(expected, length);
  EXPECT_EQ(16 + expected + 4, opt.bytes.size());
}

TEST(SettingsCodec, ReadsAFileMadeFromTheLayoutAlone) {
  std::vector<uint8_t> file(std::begin(kSample), std::end(kSample));
  auto state = NewState();
  SettingsReadResult result = Read(file, state.get());
  EXPECT_FALSE(result.damaged);
  EXPECT_FALSE(result.malformed);

  std::vector<ChannelRecord> channels = ListedChannels();
  ASSERT_EQ(2u, channels.size());
  const ChannelRecord& c = channels[0];
  EXPECT_EQ(std::u16string(u"Channel One HD"), std::u16string(c.name));
  EXPECT_EQ(7u, c.tune.key.Major());
  EXPECT_EQ(1u, c.tune.key.Minor());
  EXPECT_EQ(19u, c.tune.key.Physical());
  EXPECT_EQ(0x12, c.gpsUtcOffset);
  EXPECT_EQ(189028615, c.carrierFrequency);
  EXPECT_EQ(3u, c.vctVersion);
  EXPECT_EQ(3u, c.sourceId);
  EXPECT_EQ(0x0815u, c.channelTsid);
  // The count stored in a file is not taken over; a loaded channel starts with none.
  EXPECT_EQ(0u, c.eitCount);  // 9 in the file
  EXPECT_EQ(0x34u, c.audioPid);
  EXPECT_EQ(0x31u, c.videoPid);
  EXPECT_EQ(0x81, c.audioStreamType);
  EXPECT_EQ(1400000000u, c.systemTime);
  EXPECT_EQ(std::u16string(u"Channel Two"), std::u16string(channels[1].name));

  ASSERT_EQ(1u, state->tunerCount);
  EXPECT_EQ(std::u16string(u"Test Tuner 1"), std::u16string(state->tuners[0].FriendlyName));
  EXPECT_EQ(std::u16string(u"@device:pnp:\\\\?\\tuner#1"), std::u16string(state->tuners[0].DisplayName));
  EXPECT_EQ(2u, state->tunerChannels[0].key.Physical());
  EXPECT_EQ(std::u16string(u"@device:sw:video"), std::u16string(state->videoDecoder));
  EXPECT_EQ(std::u16string(u"@device:sw:audio"), std::u16string(state->audioDecoder));

  const OptionsBlock& o = state->options;
  EXPECT_EQ(31u, o.LastChannel.key.Physical());
  EXPECT_EQ(5u, o.LastChannel.key.Major());
  EXPECT_EQ(1, o.TimeShiftFormat);
  EXPECT_EQ(1, o.WholeTransportStream);
  EXPECT_EQ(1u, o.Mute);
  EXPECT_EQ(3u, o.RendererType);
  EXPECT_EQ(1u, o.ShowAllAudioDecoders);
  EXPECT_EQ(10, o.OverscanLeft);
  EXPECT_EQ(13, o.OverscanBottom);
  EXPECT_EQ(17, o.Volume);
  EXPECT_EQ(1u, o.WindowMode);
  EXPECT_EQ(2u, o.ChannelMap);
  EXPECT_EQ(8u, o.Modulation);
  EXPECT_EQ(0x15u, o.ViewFlags);
  EXPECT_EQ(44u, o.Placement.length);
  EXPECT_EQ(-1, o.Placement.maxPosition[1]);
  EXPECT_EQ(649, o.Placement.normalPosition[2]);
  EXPECT_EQ(std::u16string(u"C:\\Videos"), std::u16string(o.RecordingsFolder));
  EXPECT_EQ(std::u16string(u"C:\\Buffer"), std::u16string(o.BufferFolder));

  ASSERT_EQ(1, state->timers.count);
  const TimerRecord& t = state->timers.records[0];
  EXPECT_EQ(std::u16string(u"Evening News"), std::u16string(t.Name));
  EXPECT_EQ(7u, t.Channel.key.Major());
  EXPECT_EQ(1797796800u, t.Start);
  EXPECT_EQ(0, t.InProgress);
  EXPECT_EQ(nullptr, t.RecordingGraph);
  EXPECT_EQ(-1, t.reserved584);
  EXPECT_EQ(0x04030201u, t.Identity.Data1);
  EXPECT_EQ(kTimerWeekly, t.Mode);
  // 0x3E has bits 1 to 5 set.
  EXPECT_EQ(0x3E, t.WeekdayMask);
  EXPECT_EQ(1797778800, t.LocalStart);
  EXPECT_EQ(3600, t.Duration);

  // Written again, the options chunk is the same bytes as the layout's.
  MemorySink opt;
  SettingsWriter w(opt);
  WriteOptionsChunk(w, *state);
  // Two channel chunks of 132 bytes stand before the options, which puts them at byte 264.
  const size_t optAt = 2 * (16 + 112 + 4);
  // Keeps the memcmp below inside the sample if the written chunk should come out longer.
  ASSERT_LE(optAt + opt.bytes.size(), file.size());
  EXPECT_EQ(0, std::memcmp(opt.bytes.data(), file.data() + optAt, opt.bytes.size()));
}

// Offsets of the chunks in FullState's file: three CHAN, OPT, three TIM, END.
struct Layout {
  std::vector<size_t> at;  // start of each chunk
  // Follows the stored lengths without checking tags or CRCs, so it suits only an intact file. For
  // FullState the channels start at 0, 132 and 264, the options at 396, the timers at 2552, 3220
  // and 3888, and END at 4556.
  explicit Layout(const std::vector<uint8_t>& file) {
    size_t p = 0;
    while (p + 16 <= file.size()) {
      at.push_back(p);
      uint64_t n;
      std::memcpy(&n, file.data() + p + 8, 8);
      p += 16 + size_t(n) + 4;
    }
  }
};

TEST(SettingsCodec, DamageStopsReadingAndKeepsWhatCameBefore) {
  FullState full;
  const std::vector<uint8_t> good = full.Save();
  const Layout layout(good);
  ASSERT_EQ(8u, layout.at.size());
  // tim1 counts from zero: it is the start of the second timer, so a cut there leaves exactly one
  // timer in the file.
  const size_t opt = layout.at[3], tim1 = layout.at[5], end = layout.at[7];

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t channels;
    bool options;
    int timers;
  };
  // Works on a copy and changes a single bit, so each case holds one fault only.
  auto flip = [&](size_t at) {
    std::vector<uint8_t> f = good;
    f[at] ^= 0x40;
    return f;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  // Byte opt + 9 is the second length byte: 2,136 is 0x0858 and becomes 0x4858, or 18,520, more
  // than the file holds. Byte opt + 16 + 40 lies inside the first tuner's name, where the payload
  // stays well formed and only the CRC tells. at[6] - 1 is the last CRC byte of the second timer.
  // Without END everything is read, yet the file counts as damaged, because nothing else shows
  // that it is complete.
  const Case cases[] = {
      {"flipped tag of the first channel", flip(0), 0, false, 0},
      {"flipped marker of the second channel", flip(layout.at[1] + 5), 1, false, 0},
      {"flipped length of the options", flip(opt + 9), 3, false, 0},
      {"flipped option byte", flip(opt + 16 + 40), 3, false, 0},
      {"flipped CRC of the second timer", flip(layout.at[6] - 1), 3, true, 1},
      {"flipped END", flip(end + 2), 3, true, 3},
      {"zero length", {}, 0, false, 0},
      {"cut inside the first header", cut(7), 0, false, 0},
      {"cut inside the options payload", cut(opt + 100), 3, false, 0},
      {"cut before the options CRC", cut(layout.at[4] - 2), 3, false, 0},
      {"cut after a timer", cut(tim1), 3, true, 1},
      {"no END chunk", cut(end), 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = NewState();
    EXPECT_TRUE(Read(c.file, state.get()).damaged);
    EXPECT_EQ(c.channels, ListedChannels().size());
    EXPECT_EQ(c.options, std::memcmp(&state->options, &full.state->options, sizeof(OptionsBlock)) == 0);
    // Tuners and options travel in one chunk, so either both arrive or neither does.
    EXPECT_EQ(c.options ? 3u : 0u, state->tunerCount);
    EXPECT_EQ(c.timers, state->timers.count);
  }
}

// Low byte first: 1000 becomes E8 03 00 00.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A 16-bit count that includes the terminator, then the units low byte first. "a" gives 02 00 61
// 00 00 00.
std::vector<uint8_t> Counted(const std::u16string& s) {
  std::vector<uint8_t> b = {uint8_t(s.size() + 1), uint8_t((s.size() + 1) >> 8)};
  for (char16_t c : s + u'\0') {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}
// The 16 filler bytes stand where the tuner's TuneRequest is stored.
std::vector<uint8_t> Tuner(const std::u16string& friendly, const std::u16string& display) {
  std::vector<uint8_t> b = Counted(friendly);
  Append(&b, Counted(display));
  b.insert(b.end(), 16, 0x22);
  return b;
}
// What follows the tuners in an options payload: both decoder names and the options block. One
// fill byte throughout makes any field's expected value easy to tell.
std::vector<uint8_t> OptionsTail(uint8_t fill) {
  std::vector<uint8_t> b = Counted(u"video");
  Append(&b, Counted(u"audio"));
  b.insert(b.end(), sizeof(OptionsBlock), fill);
  return b;
}
// Ends the hand-made files; without it each of them would be reported as damaged.
const std::vector<uint8_t> kEnd = Chunk(kEndChunkTag, {});

TEST(SettingsCodec, OptionsChunkIsCheckedWholeBeforeItIsApplied) {
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    bool applied;
    uint32_t tuners;
  };
  // The smallest valid payload: 4 + 14 + 14 + 1,192 = 1,224 bytes. The cases one byte short and 16
  // bytes longer start from it.
  std::vector<uint8_t> none = U32(0);
  Append(&none, OptionsTail(0x11));

  // All thousand are present, so the reader has to step over the 984 it does not keep to find the
  // decoders and options behind them.
  std::vector<uint8_t> thousandReal = U32(1000);
  for (int i = 0; i < 1000; ++i)
    Append(&thousandReal, Tuner(u"tuner " + std::u16string(1, char16_t(u'A' + i % 26)), u"d"));
  Append(&thousandReal, OptionsTail(0x11));

  // Read as further tuners, the tail gives "video" and "audio" as the second one's names and 16
  // filler bytes as its request. The next count is then 0x1111, 4,369 units, far more than is
  // left.
  std::vector<uint8_t> thousandClaimed = U32(1000);
  Append(&thousandClaimed, Tuner(u"a", u"b"));
  Append(&thousandClaimed, OptionsTail(0x11));

  std::vector<uint8_t> countPastEnd = U32(1);
  Append(&countPastEnd, Tuner(u"a", u"b"));
  Append(&countPastEnd, OptionsTail(0x11));
  // Byte 4 is the low byte of the first name's count, right behind the tuner count. 255 units are
  // 510 bytes, so the next count would come from the filler at offset 516: 0x1111 units, or 8,738
  // bytes, with 734 left.
  countPastEnd[4] = 0xFF;  // the first name claims 255 units

  std::vector<uint8_t> decoderPastEnd = U32(0);
  // 65,535 units would need 131,070 bytes, and only the 1,192 of the options follow.
  Append(&decoderPastEnd, {0xFF, 0xFF});
  decoderPastEnd.insert(decoderPastEnd.end(), 1192, 0x11);

  std::vector<uint8_t> shortOptions = none;
  shortOptions.pop_back();
  // A newer program's options: 16 more bytes behind the known ones.
  std::vector<uint8_t> longOptions = none;
  longOptions.insert(longOptions.end(), 16, 0x22);

  // 300 and 400 units exceed the fields of 128 and 256 units but lie wholly inside the payload.
  // They are cut, not refused.
  std::vector<uint8_t> longNames = U32(1);
  Append(&longNames, Tuner(std::u16string(300, u'f'), std::u16string(400, u'd')));
  Append(&longNames, OptionsTail(0x11));

  const Case cases[] = {
      {"no tuners", none, true, 0},
      {"a thousand tuners: the first 16 are taken", thousandReal, true, 16},
      {"a thousand tuners claimed, one present", thousandClaimed, false, 0},
      {"a name count past the payload", countPastEnd, false, 0},
      {"a decoder count past the payload", decoderPastEnd, false, 0},
      {"options one byte short", shortOptions, false, 0},
      {"options 16 bytes longer: the known ones are read", longOptions, true, 0},
      {"names longer than their fields", longNames, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = NewState();
    std::vector<uint8_t> file = Chunk(kOptionsChunkTag, c.payload);
    // A zeroed timer behind the options shows whether reading went on after them.
    Append(&file, Chunk(kTimerChunkTag, std::vector<uint8_t>(sizeof(TimerRecord), 0)));
    Append(&file, kEnd);
    SettingsReadResult result = Read(file, state.get());
    EXPECT_FALSE(result.damaged);
    EXPECT_EQ(!c.applied, result.malformed);
    EXPECT_EQ(1, state->timers.count);  // reading goes on after a bad options chunk
    EXPECT_EQ(c.tuners, state->tunerCount);
    // Four filler bytes of 0x11 make this Volume. When the chunk is refused, neither the options
    // nor the tuner count may have changed.
    EXPECT_EQ(c.applied, state->options.Volume == 0x11111111);
    if (c.applied) {
      EXPECT_EQ(std::u16string(u"video"), std::u16string(state->videoDecoder));
      EXPECT_EQ(std::u16string(u"audio"), std::u16string(state->audioDecoder));
      // Folders always end inside their fields.
      EXPECT_EQ(0, state->options.RecordingsFolder[259]);
      EXPECT_EQ(0, state->options.BufferFolder[259]);
    }
  }

  // The next save walks only the tuners that were copied.
  auto state = NewState();
  // Calls the payload parser directly, without chunk framing or CRC.
  ASSERT_TRUE(ApplyOptionsPayload(thousandReal.data(), thousandReal.size(), state.get()));
  // Index 15 is the last tuner kept, and 'A' + 15 is 'P'.
  EXPECT_EQ(std::u16string(u"tuner P"), std::u16string(state->tuners[15].FriendlyName));
  MemorySink sink;
  SettingsWriter w(sink);
  WriteOptionsChunk(w, *state);
  // The payload starts at byte 16 with the tuner count, which must be the 16 kept and not the 1000
  // of the source.
  EXPECT_EQ(U32(16), std::vector<uint8_t>(sink.bytes.begin() + 16, sink.bytes.begin() + 20));

  ASSERT_TRUE(ApplyOptionsPayload(longNames.data(), longNames.size(), state.get()));
  EXPECT_EQ(std::u16string(127, u'f'), std::u16string(state->tuners[0].FriendlyName));
  EXPECT_EQ(std::u16string(255, u'd'), std::u16string(state->tuners[0].DisplayName));
}

TEST(SettingsCodec, RecordChunksOfTheWrongSizeOrTagAreSkipped) {
  std::vector<uint8_t> name(sizeof(ChannelRecord), 0x41);  // a name with no terminator
  // 111 and 113 stand on either side of a channel record's 112 bytes, as 647 and 649 do for a
  // timer's 648. The CRCs are right, so these chunks are malformed, not damage, and the valid
  // records behind them are still read.
  std::vector<uint8_t> file = Chunk(kChannelChunkTag, std::vector<uint8_t>(111, 1));
  Append(&file, Chunk(kChannelChunkTag, std::vector<uint8_t>(113, 1)));
  Append(&file, Chunk(kTimerChunkTag, std::vector<uint8_t>(647, 1)));
  Append(&file, Chunk(kTimerChunkTag, std::vector<uint8_t>(649, 1)));
  Append(&file, Chunk(SettingsTag('X', 'Y', 'Z', ' '), {1, 2, 3}));
  Append(&file, Chunk(kChannelChunkTag, name));
  std::vector<uint8_t> timer(sizeof(TimerRecord), 0x41);
  Append(&file, Chunk(kTimerChunkTag, timer));
  Append(&file, kEnd);

  auto state = NewState();
  SettingsReadResult result = Read(file, state.get());
  EXPECT_FALSE(result.damaged);
  EXPECT_TRUE(result.malformed);
  std::vector<ChannelRecord> channels = ListedChannels();
  ASSERT_EQ(1u, channels.size());
  // Each pair of 0x41 bytes is one unit 0x4141. The last unit of the field is overwritten by the
  // terminator, which leaves 15 here and 255 in the timer's name.
  EXPECT_EQ(std::u16string(15, u'\x4141'), std::u16string(channels[0].name));
  EXPECT_EQ(0u, channels[0].eitCount);
  ASSERT_EQ(1, state->timers.count);
  EXPECT_EQ(std::u16string(255, u'\x4141'), std::u16string(state->timers.records[0].Name));
  EXPECT_EQ(0, state->timers.records[0].InProgress);
  EXPECT_EQ(nullptr, state->timers.records[0].RecordingGraph);

  // An unknown tag alone is no fault.
  std::vector<uint8_t> unknown = Chunk(SettingsTag('N', 'E', 'W', '!'), {9, 9});
  Append(&unknown, kEnd);
  result = Read(unknown, state.get());
  EXPECT_FALSE(result.damaged);
  EXPECT_FALSE(result.malformed);
}

TEST(SettingsCodec, LengthsBeyondTheFileAreShortReads) {
  std::vector<uint8_t> file = Chunk(kTimerChunkTag, std::vector<uint8_t>(sizeof(TimerRecord), 0));
  Append(&file, kEnd);
  // The first length would pass for a correct 648 if it were cut to 32 bits. The second wraps
  // round when header or CRC bytes are added to it. The third, 688, is the size of the whole file,
  // while only 672 bytes follow the header.
  for (uint64_t length : {uint64_t(1) << 32 | sizeof(TimerRecord), ~uint64_t(0), uint64_t(file.size())}) {
    std::vector<uint8_t> f = file;
    std::memcpy(f.data() + 8, &length, 8);
    auto state = NewState();
    EXPECT_TRUE(Read(f, state.get()).damaged) << length;
    EXPECT_EQ(0, state->timers.count);
  }
}

TEST(SettingsCodec, TimerTableKeepsTheFirst512) {
  std::vector<uint8_t> file;
  std::vector<uint8_t> timer(sizeof(TimerRecord), 0);
  for (int i = 0; i < 513; ++i) {
    timer[56] = uint8_t('A' + i % 26);
    // Bytes 40 and 41 are the low bytes of Start, so each record carries its own index: 511 is
    // stored as FF 01.
    timer[40] = uint8_t(i);
    timer[41] = uint8_t(i >> 8);
    Append(&file, Chunk(kTimerChunkTag, timer));
  }
  Append(&file, kEnd);
  auto state = NewState();
  SettingsReadResult result = Read(file, state.get());
  EXPECT_FALSE(result.damaged);
  ASSERT_EQ(512, state->timers.count);
  // The last slot holds record 511. Record 512, the 513th, is dropped without the file being
  // called damaged.
  EXPECT_EQ(511u, state->timers.records[511].Start);
}

TEST(SettingsCodec, DuplicateChannelKeysKeepTheFirst) {
  FullState full;
  std::vector<uint8_t> file;
  // The keys come in the order 0, 1, 0, 1: i = 1 and i = 2 take the key of channel 0, and both i =
  // 0 records take that of channel 1. carrierFrequency holds i, so a 1 under the first key shows
  // that the earlier record stayed and the one with 2 was dropped.
  for (int i : {1, 0, 2, 0}) {
    ChannelRecord r = full.channels[i];
    r.tune.key = full.channels[i ? 0 : 1].tune.key;  // 1 and 0 carry key 0's, 2 and 0 key 1's
    r.carrierFrequency = i;
    Append(&file, Chunk(kChannelChunkTag,
                        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r + 1))));
  }
  Append(&file, kEnd);
  auto state = NewState();
  EXPECT_FALSE(Read(file, state.get()).damaged);
  std::vector<ChannelRecord> channels = ListedChannels();
  ASSERT_EQ(2u, channels.size());
  EXPECT_EQ(full.channels[0].tune.key, channels[0].tune.key);
  EXPECT_EQ(1, channels[0].carrierFrequency);
  EXPECT_EQ(full.channels[1].tune.key, channels[1].tune.key);
  EXPECT_EQ(0, channels[1].carrierFrequency);
  // The list is global and would otherwise keep these channels after the test.
  FreeChannelList();
}

TEST(SettingsCodec, AFailedWriteIsReportedAndStopsWriting) {
  FullState full;
  const size_t size = full.Save().size();
  // Save has just freed the list. Without loading it again the file would lack its three channels
  // and end before the later failure points.
  full.ListChannels();
  // Fails at the very first byte, inside the first header, in the middle and at the last CRC byte,
  // so an error that shows only at the end of the file must be reported too.
  for (size_t failAt : {size_t(0), size_t(10), size / 2, size - 1}) {
    MemorySink sink;
    sink.failAt = failAt;
    EXPECT_FALSE(WriteSettingsChunks(sink, *full.state)) << failAt;
    // After the first failure the writer must not call the sink again, or bytes could land behind
    // a gap.
    EXPECT_EQ(0, sink.writesAfterFailure);
  }
  FreeChannelList();
}

}  // namespace
