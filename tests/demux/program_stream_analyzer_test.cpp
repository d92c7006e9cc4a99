// The program-stream analyzer and what it builds on: the header routines, the windowed reader
// and its header walk, the stream formats (sequence header, MPEG audio, AC-3, LPCM), and the
// analysis of ffmpeg-made program streams.
#include "demux/program_stream_analyzer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "demux/demux_seeking_state.h"
#include "demux/ps_header_routines.h"
#include "memory_byte_reader.h"
#include "fixture_file.h"
#include "stream_builder.h"

namespace {

// The header length tells where a unit's payload begins, the packet length where the next unit
// begins. Both are worked out from length fields, so a result can exceed the bytes at hand: the
// system header gives 18 with only 6 available.
TEST(PsHeaderRoutines, LengthsAndPackFields) {
  struct Case {
    Bytes header;
    uint32_t available;
    HRESULT result;
    uint32_t headerLength;
    uint32_t packetLength;
  };
  Bytes pack = PackHeader(0, 0, 25200, 5);
  // Only the low three bits count as stuffing: 0xFD is 11111 101, so 5, and the header is 14 + 5 =
  // 19 bytes. Taking the whole byte would skip 253.
  pack[13] = 0xFD;  // reserved bits set, stuffing 5
  // The video packet has the length field 0x0100 and 10 bytes of header data: header 9 + 10 = 19,
  // packet 6 + 256 = 262. The packet length needs only the first six bytes, so it is still found
  // where the header length fails for want of the ninth.
  const Case cases[] = {
      {pack, 19, S_OK, 19, 19},
      {pack, 13, E_FAIL, 0, 0},  // a pack header needs 14 bytes
      {{0, 0, 1, 0xE0, 0x01, 0x00, 0x80, 0x80, 10}, 9, S_OK, 19, 262},
      {{0, 0, 1, 0xE0, 0x01, 0x00, 0x80, 0x80}, 8, E_FAIL, 0, 262},  // PES_header_data_length missing
      {{0, 0, 1, 0xBE, 0x00, 0x10}, 6, S_OK, 6, 22},
      {{0, 0, 1, 0xBB, 0x00, 0x0C}, 6, S_OK, 18, 18},
      {{0, 0, 1, 0xB9}, 4, S_OK, 4, 4},  // program end
      {{0, 0, 1, 0xC0, 0x00}, 5, E_FAIL, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t header = 0, packet = 0;
    EXPECT_EQ(GetPsHeaderLength(c.header.data(), c.available, &header), c.result) << int(c.header[3]);
    if (c.result == S_OK) {
      EXPECT_EQ(header, c.headerLength) << int(c.header[3]);
    }
    // A packetLength of 0 in the table means that the packet length is not checked for that case.
    if (c.packetLength) {
      ASSERT_EQ(GetPsPacketLength(c.header.data(), c.available, &packet), S_OK) << int(c.header[3]);
      EXPECT_EQ(packet, c.packetLength);
    }
  }
  Bytes rate = PackHeader(0x123456789ull, 77);
  // The rate is 22 bits followed by two marker bits: 0x0189C3 is 100803, and shifted right by two
  // it gives 25200.
  rate[10] = 0x01, rate[11] = 0x89, rate[12] = 0xC3;
  EXPECT_EQ(GetPackMuxRate(rate.data(), 14), 25200);
  // The SCR counts at 27 MHz, 300 for each step of the base plus the extension. This base needs
  // its 33rd bit, so a 32-bit intermediate would lose it.
  EXPECT_EQ(GetPackSCR(rate.data(), 14), int64_t(0x123456789ull * 300 + 77));
  // A clock is never negative, so -1 can't be mistaken for one. It covers a pack header one byte
  // short as well as another start code.
  EXPECT_EQ(GetPackSCR(rate.data(), 13), -1);
  Bytes notPack = {0, 0, 1, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetPackMuxRate(notPack.data(), 14), -1);
  EXPECT_EQ(GetPackSCR(notPack.data(), 14), -1);
}

// Only the first two zeros lie in the first window, so the scan has to keep them when it moves on.
// The position it reports is that of the first zero, not that of the window's edge.
TEST(ProgramStreamSniffer, StartCodeAcrossTheWindowEdgeIsFound) {
  // Zeros up to the window's edge, 00 00 | 01 BA across it, then a whole pack header.
  Bytes data(CIAsyncReader::kWindow - 2, 0x55);
  Append(data, PackHeader(1, 0));
  data[CIAsyncReader::kWindow - 4] = 0;  // no stray start code before
  MemoryByteReader reader(data);
  CMpeg2ProgramStreamSniffer sniffer(&reader);
  int64_t position = 0;
  const uint8_t* header = nullptr;
  uint32_t available = 0;
  ASSERT_EQ(sniffer.ScanForHeader(&position, &header, &available), S_OK);
  EXPECT_EQ(position, int64_t(CIAsyncReader::kWindow - 2));
  EXPECT_EQ(header[3], 0xBA);
  EXPECT_GE(available, 14u);
  // A unit of 6 + 0xFFFF bytes fits the window whole.
  Bytes big = PackHeader(1, 0) + PesPacket(0xE0, Bytes(0xFFFF - 3, 1)) + PackHeader(2, 0);
  MemoryByteReader bigReader(big);
  CMpeg2ProgramStreamSniffer walker(&bigReader);
  position = 0;
  // The walk steps over the first pack header by its length, 14, instead of scanning for a start
  // code. A full window available from there shows that the window was filled again beginning at
  // the header itself.
  ASSERT_EQ(walker.NextHeaderContiguous(&position, &header, &available), S_OK);
  EXPECT_EQ(position, 14);
  EXPECT_EQ(available, CIAsyncReader::kWindow);  // the whole unit, in the window
  ASSERT_EQ(walker.NextHeaderContiguous(&position, &header, &available), S_OK);
  EXPECT_EQ(header[3], 0xBA);
  // A header that cannot be read whole near the end fails instead of reading past it.
  Bytes cut = PackHeader(1, 0) + Bytes{0, 0, 1, 0xBA, 0x44};
  MemoryByteReader cutReader(cut);
  CMpeg2ProgramStreamSniffer cutWalker(&cutReader);
  position = 0;
  // The second pack has 5 of its 14 bytes; a start code alone is not enough to hand the header
  // out.
  EXPECT_EQ(cutWalker.NextHeaderContiguous(&position, &header, &available), E_FAIL);
}

TEST(PsMediaTypes, MpegAudioHeader) {
  // The third byte, 0x94, is 1001 01 00: bit rate index 9, which is 288 kbit/s in Layer I, and
  // sampling index 1, which is 48 kHz.
  const uint8_t header[] = {0xFF, 0xFF, 0x94, 0x44};
  MpegAudioFormat f;
  ASSERT_EQ(ParseMpegAudioFormat(header, 4, &f), S_OK);
  EXPECT_EQ(f.headLayer, 1);
  EXPECT_EQ(f.samplesPerSec, 48000u);
  EXPECT_EQ(f.headBitrate, 288000u);
  EXPECT_EQ(f.avgBytesPerSec, 36000u);
  EXPECT_EQ(f.blockAlign, 288);
  // These fields take the values of MPEG1WAVEFORMAT, not the raw bits: mode bits 01 become the
  // joint stereo flag 2, and mode extension 00 and emphasis 00 both become 1.
  EXPECT_EQ(f.headMode, 2);
  EXPECT_EQ(f.headModeExt, 1);
  EXPECT_EQ(f.channels, 2);
  // 16 for MPEG-1, 8 for the protection bit and 4 for the original bit.
  EXPECT_EQ(f.headFlags, 28);
  EXPECT_EQ(f.headEmphasis, 1);
  EXPECT_EQ(ParseMpegAudioFormat(header, 3, &f), E_FAIL);
  // In order: the reserved sampling index 3, an MPEG-2 ID bit, the reserved layer 00 and the
  // forbidden bit rate index 15. The error differs from that of a header cut short, so callers can
  // tell the two apart.
  const uint8_t refused[][4] = {
      {0xFF, 0xFF, 0x9C, 0x44}, {0xFF, 0xF7, 0x94, 0x44}, {0xFF, 0xF9, 0x94, 0x44}, {0xFF, 0xFF, 0xF4, 0x44}};
  for (auto& r : refused) EXPECT_EQ(ParseMpegAudioFormat(r, 4, &f), VFW_E_UNKNOWN_FILE_TYPE);
}

// A sequence header (12 bytes) and a sequence extension (10 of its bytes, padded to 14).
Bytes SequenceHeader(uint32_t aspect, uint32_t rate, uint32_t bitRateValue) {
  // Width and height are 12 bits each: 02 D0 1E gives 0x02D = 45 and 0x01E = 30. The 18-bit rate
  // is spread over three bytes, and 0x20 is the marker bit behind it: 0x1388 becomes 04 E2 20.
  Bytes h = {0,
             0,
             1,
             0xB3,
             0x02,
             0xD0,
             0x1E,
             uint8_t(aspect << 4 | rate),
             uint8_t(bitRateValue >> 10),
             uint8_t(bitRateValue >> 2),
             uint8_t((bitRateValue & 3) << 6 | 0x20),
             0x00};
  // The low half of 0x14 is the profile code 4 and the high half of 0x8A the level code 8; the
  // parsed format holds 2 for each.
  Bytes ext = {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0};
  return h + ext;
}

TEST(PsMediaTypes, SequenceHeader) {
  VideoFormat f;
  Bytes h = SequenceHeader(3, 4, 0x1388);
  ASSERT_EQ(ParseVideoFormat(h.data(), uint32_t(h.size()), &f), S_OK);
  EXPECT_EQ(f.width, 45u);
  EXPECT_EQ(f.height, 30u);
  EXPECT_EQ(f.aspectX, 16u);
  EXPECT_EQ(f.aspectY, 9u);
  // Rate code 4 is 30000/1001 frames per second, in 100 ns units. The bit rate below is coded in
  // steps of 400 bit/s, so 5000 means 2000000.
  EXPECT_EQ(f.avgTimePerFrame, 333667);
  EXPECT_EQ(f.bitRate, 400u * 0x1388);
  EXPECT_EQ(f.profile, 2u);  // main (4)
  EXPECT_EQ(f.level, 2u);    // high (8)
  // 12 bytes of sequence header and 10 of extension are kept; the four padding bytes are not.
  EXPECT_EQ(f.sequenceHeader.size(), 22u);
  // All 18 bits set mean a variable rate, which is reported as 0 and not as 400 times the value.
  Bytes variable = SequenceHeader(2, 3, 0x3FFFF);
  ASSERT_EQ(ParseVideoFormat(variable.data(), uint32_t(variable.size()), &f), S_OK);
  EXPECT_EQ(f.bitRate, 0u);
  Bytes noMarker = SequenceHeader(2, 3, 100);
  noMarker[10] &= ~0x20;
  EXPECT_EQ(ParseVideoFormat(noMarker.data(), uint32_t(noMarker.size()), &f), VFW_E_UNKNOWN_FILE_TYPE);
  // 12 + 8 bytes: the extension lacks its last two.
  Bytes cut(h.begin(), h.begin() + 20);  // the extension is cut short
  EXPECT_EQ(ParseVideoFormat(cut.data(), uint32_t(cut.size()), &f), VFW_E_UNKNOWN_FILE_TYPE);
  Bytes picture = {0, 0, 1, 0x00, 0, 0};
  EXPECT_EQ(ParseVideoFormat(picture.data(), uint32_t(picture.size()), &f), E_FAIL);
}

TEST(PsMediaTypes, Ac3Frames) {
  Bytes ac3 = ReadFixture("audio.ac3");
  ASSERT_FALSE(ac3.empty());
  uint32_t last = 0;
  uint32_t frames = CountAC3Frames(ac3.data(), uint32_t(ac3.size()), false, &last);
  EXPECT_GT(frames, 10u);
  // A frame's CRC runs to 0 over intact data, so 0 is the good result here.
  EXPECT_EQ(Ac3FrameCrc(ac3.data(), uint32_t(ac3.size())), 0);
  Bytes swapped = ac3;
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  EXPECT_EQ(CountAC3Frames(swapped.data(), uint32_t(swapped.size()), false, &last), 0u);
  EXPECT_EQ(CountAC3Frames(swapped.data(), uint32_t(swapped.size()), true, &last), frames);
  WaveFormat wave;
  uint32_t filter = 0, offset = 0;
  // The format is found although each pair of bytes is exchanged, so a stream in either byte order
  // is recognised.
  ASSERT_EQ(ParseAc3Format(swapped.data(), uint32_t(swapped.size()), false, &wave, &filter, &offset), S_OK);
  EXPECT_EQ(wave.channels, 6);
  EXPECT_EQ(offset, 0u);
  Bytes broken = ac3;
  broken[100] ^= 0xFF;  // inside the first frame: its CRC fails
  EXPECT_NE(Ac3FrameCrc(broken.data(), uint32_t(broken.size())), 0);
  // The shortest AC-3 frame has 128 bytes, so 100 can't hold one; -1 keeps this apart from a CRC
  // that fails.
  EXPECT_EQ(Ac3FrameCrc(ac3.data(), 100), -1);
  // 44.1 kHz with frmsizecod 1: 70 words.
  EXPECT_EQ(Ac3FrameBytes(1, 1), 140u);
  // At 44.1 kHz an even code is one word shorter than the odd code after it: 69 words, 138 bytes.
  // Codes end at 37, so 38 gives 0.
  EXPECT_EQ(Ac3FrameBytes(1, 0), 138u);
  EXPECT_EQ(Ac3FrameBytes(0, 38), 0u);
}

TEST(PsMediaTypes, LpcmHeader) {
  // Byte 5, 0x81, is 10 00 0 001: 24 bits, 48 kHz and a channel count of 1 + 1. All seven bytes
  // are needed, the length that the LPCM stream below has as its data offset.
  const uint8_t header[] = {0xA0, 0x07, 0x00, 0x04, 0x00, 0x81, 0x80};
  WaveFormat f;
  ASSERT_EQ(ParseLpcmFormat(header, 7, &f), S_OK);
  EXPECT_EQ(f.bitsPerSample, 24);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 48000u);
  EXPECT_EQ(f.avgBytesPerSec, 2u * 24 * 48000 / 8);
  EXPECT_EQ(ParseLpcmFormat(header, 6, &f), E_FAIL);
}

// Takes the place of the pin creator and keeps the requests in call order, so that the tests can
// check which stream was announced first.
struct RecordingPins : CIAnalyzerPins {
  struct Pin {
    PsStreamFormat format;
    uint32_t id;
  };
  HRESULT CreateMappedPin(const PsStreamFormat& format, uint32_t id) override {
    pins.push_back({format, id});
    return S_OK;
  }
  std::vector<Pin> pins;
};

TEST(ProgramStreamAnalyzer, FfmpegProgramStreams) {
  struct Case {
    const char* file;
    PsStreamFormat::Kind audio;
    uint32_t filter;
    uint32_t offset;
  };
  // AC-3 and LPCM share private_stream_1 and are told apart by the sub-stream number, with 4 or 7
  // bytes before the audio. MPEG audio has a stream id of its own and nothing to skip.
  const Case cases[] = {{"av.vob", PsStreamFormat::Kind::kAc3, 0x80, 4},
                        {"av_mp2.vob", PsStreamFormat::Kind::kMpegAudio, 0x10000000, 0},
                        {"av_lpcm.vob", PsStreamFormat::Kind::kLpcm, 0xA0, 7}};
  for (const Case& c : cases) {
    Bytes vob = ReadFixture(c.file);
    ASSERT_FALSE(vob.empty()) << c.file;
    MemoryByteReader reader(vob);
    RecordingPins pins;
    CMpeg2ProgramStreamAnalyzer analyzer(&pins, &reader);
    ASSERT_TRUE(analyzer.IsProgramStream()) << c.file;
    ASSERT_EQ(analyzer.FindStreams(), S_OK) << c.file;
    ASSERT_EQ(pins.pins.size(), 2u) << c.file;
    EXPECT_EQ(pins.pins[0].format.kind, PsStreamFormat::Kind::kVideo);
    EXPECT_EQ(pins.pins[0].id, 0xE0u);
    EXPECT_EQ(pins.pins[0].format.video.width, 128u);
    EXPECT_EQ(pins.pins[0].format.video.height, 96u);
    EXPECT_EQ(pins.pins[0].format.video.avgTimePerFrame, 400000);
    EXPECT_EQ(pins.pins[1].format.kind, c.audio) << c.file;
    EXPECT_EQ(pins.pins[1].format.filterValue, c.filter) << c.file;
    EXPECT_EQ(pins.pins[1].format.dataOffset, c.offset) << c.file;
    int64_t bytes = 0, duration = 0;
    ASSERT_EQ(analyzer.GetDuration(&bytes, &duration), S_OK) << c.file;
    EXPECT_EQ(bytes, int64_t(vob.size()));
    EXPECT_GT(duration, 0);
    EXPECT_LT(duration, 20000000) << c.file;  // about a second
  }
}

TEST(ProgramStreamAnalyzer, PackBeyondThreeMegabytesIsNoProgramStream) {
  // The limit is 3145728: the first offset lies 4096 bytes before it, the second one byte past it.
  for (int64_t offset : {int64_t(0x300000) - 4096, int64_t(3145729)}) {
    Bytes data;
    // Contiguous padding packets up to the pack.
    while (int64_t(data.size()) + 6 + 0xFFFF <= offset) Append(data, PesPacket(0xBE, Bytes(0xFFFF - 3, 0xFF)));
    // For the first offset, 47 full packets of 65541 bytes make 3080427 and leave 61205. The last
    // packet spends nine of those on its header, hence rest - 9.
    int64_t rest = offset - int64_t(data.size());
    if (rest >= 6) Append(data, PesPacket(0xBE, Bytes(size_t(rest - 9), 0xFF)));
    ASSERT_EQ(int64_t(data.size()), offset);
    Append(data, PackHeader(1, 0));
    MemoryByteReader reader(data);
    RecordingPins pins;
    CMpeg2ProgramStreamAnalyzer analyzer(&pins, &reader);
    EXPECT_EQ(analyzer.IsProgramStream(), offset <= 0x300000) << offset;
  }
}

TEST(ProgramStreamAnalyzer, DurationAcrossTheScrWrapAndWithoutMuxRate) {
  const uint64_t top = uint64_t(1) << 33;
  // The clock goes from 90000 ticks before 2^33 to 90000 after zero. Taken modulo 2^33 that is
  // 180000 ticks at 90 kHz; a plain difference would be negative.
  Bytes data = PackHeader(top - 90000, 0, 25200) + PesPacket(0xE0, Bytes(100, 0)) + PackHeader(90000, 0, 0) +
               PesPacket(0xBE, Bytes(10, 0xFF));
  MemoryByteReader reader(data);
  RecordingPins pins;
  CMpeg2ProgramStreamAnalyzer analyzer(&pins, &reader);
  int64_t bytes = 0, duration = 0;
  ASSERT_EQ(analyzer.GetDuration(&bytes, &duration), S_OK);
  // 2 s of SCR across the wrap; the last pack has no mux rate: no tail term.
  EXPECT_EQ(duration, 20000000);
}

TEST(DemuxSeekingState, Arithmetic) {
  DemuxSeekingState state;
  int64_t position = 5;
  EXPECT_EQ(state.BytesToCurrentFormat(&position), E_UNEXPECTED);  // nothing known yet
  state.SetByteLength(100000000);
  state.SetDuration(6000000000);
  position = 50000000;
  ASSERT_EQ(state.BytesToCurrentFormat(&position), S_OK);
  // 50000000 of 100000000 bytes is half, so half of the 600 s duration.
  EXPECT_EQ(position, 3000000000);
  position = 3000000000;
  ASSERT_EQ(state.CurrentFormatToBytes(&position), S_OK);
  EXPECT_EQ(position, 50000000);
  position = 7000000000;  // beyond the duration: clamped to the length
  ASSERT_EQ(state.CurrentFormatToBytes(&position), S_OK);
  EXPECT_EQ(position, 100000000);
  state.SetByteLength(0);
  position = 10;
  EXPECT_EQ(state.BytesToCurrentFormat(&position), E_FAIL);  // no division by zero
  // -1 stands for an unknown length, unlike 0, which is known but can't be divided by. Without a
  // length the byte format is not usable either.
  state.SetByteLength(-1);
  EXPECT_EQ(state.BytesToCurrentFormat(&position), E_UNEXPECTED);
  EXPECT_FALSE(state.IsFormatUsable(DemuxSeekingState::Format::kByte));
  state.SetByteLength(100000000);
  state.StoreTimeFormat(DemuxSeekingState::Format::kByte);
  int64_t start = 0, stop = 0;
  double rate = 0;
  // The position passed in is in bytes, the format just stored, and is converted on the way out.
  ASSERT_EQ(state.GetSegment(50000000, &start, &stop, &rate), S_OK);
  EXPECT_EQ(start, 3000000000);  // always 100-ns units
  EXPECT_EQ(stop, 6000000000);
}

TEST(DemuxSeekingState, SetPositionsTable) {
  // D is 600 s. The other value is so near the top that adding 100 overflows while the value
  // itself is valid.
  const int64_t D = 6000000000, big = INT64_MAX - 5;
  struct Case {
    const char* name;
    int64_t now, stopNow;
    int64_t current;
    uint32_t currentFlags;
    int64_t stop;
    uint32_t stopFlags;
    HRESULT result;
    int64_t start, end;
  };
  // The flags are DirectShow's: 0 none, 1 absolute, 2 relative to the present value, 3
  // incremental, which only a stop can be, counted from the new start: 100 + 50 = 150. Overflow is
  // checked before clamping: a start clamped to D first would make the last sum D + 100, which
  // fits.
  const Case cases[] = {
      {"absolute start", 0, D, 3000000000, 1, 0, 0, S_OK, 3000000000, D},
      {"absolute start beyond", 0, D, D + 10, 1, 0, 0, S_OK, D, D},
      {"relative start", 100, D, 50, 2, 0, 0, S_OK, 150, D},
      {"relative start overflows", big, D, 100, 2, 0, 0, E_INVALIDARG, 0, 0},
      {"incremental start", 0, D, 5, 3, 0, 0, E_INVALIDARG, 0, 0},
      {"relative stop", 0, 1000, 0, 0, 500, 2, S_OK, 0, 1500},
      {"relative stop overflows", 0, big, 0, 0, 100, 2, E_INVALIDARG, 0, 0},
      {"incremental stop", 0, D, 100, 1, 50, 3, S_OK, 100, 150},
      {"incremental stop without start", 0, D, 100, 0, 50, 3, E_INVALIDARG, 0, 0},
      {"incremental stop overflows", 0, D, big, 1, 100, 3, E_INVALIDARG, 0, 0},
      {"neither", 0, D, 0, 0, 0, 0, E_INVALIDARG, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t start = 0, end = 0;
    bool setStart = false, setStop = false;
    HRESULT hr = ResolvePositions(D, c.now, c.stopNow, &c.current, c.currentFlags, &c.stop, c.stopFlags, &start, &end,
                                  &setStart, &setStop);
    EXPECT_EQ(hr, c.result) << c.name;
    if (hr == S_OK) {
      EXPECT_EQ(start, c.start) << c.name;
      EXPECT_EQ(end, c.end) << c.name;
    }
  }
  int64_t start = 0, end = 0;
  bool a, b;
  EXPECT_EQ(ResolvePositions(D, 0, D, nullptr, 1, nullptr, 0, &start, &end, &a, &b), E_POINTER);
}

}  // namespace
