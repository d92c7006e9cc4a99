// The program-stream scanner against ffmpeg's program streams and written material.
#include "filters/program_stream_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/program_stream_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps Windows from translating line ends. A file that cannot be opened gives an
// empty vector, not an error.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUILLON_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empties the ring. Read Time() beforehand, because taking bytes out changes it.
Bytes Drain(ProgramStreamScanner::Ring& ring) {
  Bytes out(ring.Count());
  ring.Take(out.data(), out.size());
  return out;
}

// The time vectors get one entry for each drain that found data, so their lengths match neither
// the packet count nor the byte count.
struct Streams {
  Bytes video, ac3, text;
  std::vector<int64_t> videoTimes, ac3Times, textTimes;
};

// Feeds the bytes in 2,048-byte blocks, draining every ring after each block as the playback
// source does.
Streams Scan(ProgramStreamScanner& s, const Bytes& bytes) {
  Streams out;
  auto drain = [](ProgramStreamScanner::Ring& ring, Bytes& into, std::vector<int64_t>& times) {
    // A block that brought nothing for this stream must not add a time entry.
    if (!ring.Count()) return;
    times.push_back(ring.Time());
    Bytes b = Drain(ring);
    into.insert(into.end(), b.begin(), b.end());
  };
  // A full ring drops whole payloads, so emptying the rings between blocks lets a long stream come
  // through complete.
  for (size_t at = 0; at < bytes.size(); at += 2048) {
    s.Put(bytes.data() + at, std::min<size_t>(2048, bytes.size() - at));
    drain(s.video, out.video, out.videoTimes);
    drain(s.ac3, out.ac3, out.ac3Times);
    drain(s.text, out.text, out.textTimes);
  }
  return out;
}

TEST(ProgramStreamScanner, FfmpegVobGivesItsElementaryStreams) {
  Bytes vob = ReadFixture("demux/av.vob");
  ASSERT_EQ(vob.size(), 86016u);
  ProgramStreamScanner s;
  Streams out = Scan(s, vob);
  EXPECT_EQ(out.video, ReadFixture("demux/video.m2v"));
  EXPECT_EQ(out.ac3, ReadFixture("demux/audio.ac3"));
  EXPECT_TRUE(out.text.empty());
  EXPECT_GE(s.firstPackClock, 0);
  EXPECT_GT(s.lastPackClock, s.firstPackClock);
  // Every PES of ffmpeg's first video pack carries a PTS.
  ASSERT_FALSE(out.videoTimes.empty());
  EXPECT_GE(out.videoTimes[0], 0);
}

TEST(ProgramStreamScanner, WrittenStreamsComeBackWithTheirClocks) {
  ProgramStreamWriter w;
  // Video and AC-3 get different byte patterns, so bytes that are reordered or land in the wrong
  // ring fail the comparison.
  Bytes video(5000), ac3(300), text = {0x0C, 0x00, 0x00, 0x00};
  for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 13);
  for (size_t i = 0; i < ac3.size(); ++i) ac3[i] = uint8_t(i * 7 + 1);
  // The pack clock comes first, then the PTS, both in 27 MHz units. A PTS is stored at 90 kHz, so
  // it must be a multiple of 300 to come back exactly: 900 * 300 is 10 ms after the pack.
  w.Video(video.data(), 3000, 27000000, 27000000 + 900 * 300);
  w.Ac3(ac3.data(), ac3.size(), 27000300, 27000000 + 1800 * 300);
  w.Video(video.data() + 3000, 2000, 27000600);                             // no PTS
  w.Text(text.data(), text.size(), 27000900, 27000000 + 2700 * 300, 0xBF);  // private stream 2 reads the same
  ProgramStreamScanner s;
  // Everything goes in with one Put and no drain, so both video payloads wait in the same ring.
  s.Put(w.bytes.data(), w.bytes.size());
  EXPECT_EQ(s.firstPackClock, 27000000);
  EXPECT_EQ(s.lastPackClock, 27000900);
  // The ring's time is the first packet's since the last drain.
  EXPECT_EQ(s.video.Time(), 27000000 + 900 * 300);
  EXPECT_EQ(Drain(s.video), video);
  EXPECT_EQ(s.ac3.Time(), 27000000 + 1800 * 300);
  EXPECT_EQ(Drain(s.ac3), ac3);
  EXPECT_EQ(s.text.Time(), 27000000 + 2700 * 300);
  EXPECT_EQ(Drain(s.text), text);
}

TEST(ProgramStreamScanner, EdgeCases) {
  const Bytes payload = {0x00, 0x00, 0x01, 0xBA, 0x00, 0x00, 0x01, 0xE0, 0x11};  // start codes inside
  // Expected ring contents after one Put. A videoTime of -1 covers both a payload without a time
  // and no video at all.
  struct Case {
    const char* name;
    std::function<void(ProgramStreamWriter&)> write;
    Bytes video, ac3, text;
    int64_t videoTime;
  };
  // Builds a writer for one flags value. The flags are captured by value because the returned
  // lambda outlives this call; the payload lives until the test ends.
  auto withPtsFlags = [&](uint8_t flags) {
    return [&, flags](ProgramStreamWriter& w) {
      w.Pack(0);
      // The length counts the three header bytes after it plus the payload, 3 + 9 = 12, and the
      // final 0 says that no optional header data follows.
      w.Put({0, 0, 1, 0xE0, 0, uint8_t(3 + payload.size()), 0x80, flags, 0});
      w.Put(payload);
    };
  };
  std::vector<Case> cases = {
      {"pack stuffing: the pack ends after its stuffing bytes",
       [&](ProgramStreamWriter& w) {
         w.Pack(300, 7);
         w.Pes(0xE0, nullptr, 0, payload.data(), payload.size(), 9000);
       },
       payload,
       {},
       {},
       9000},
      {"PTS_DTS_flags 1 (forbidden): appended without a time", withPtsFlags(0x40), payload, {}, {}, -1},
      {"PTS_DTS_flags 0: appended without a time", withPtsFlags(0x00), payload, {}, {}, -1},
      {"sub-stream 0x81 is not AC-3",
       [&](ProgramStreamWriter& w) { w.Ac3(payload.data(), payload.size(), 0, 0, 0x81); },
       {},
       {},
       {},
       -1},
      {"MPEG-1 PES header is dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // An MPEG-2 PES header has the top two bits 10 after the length; 0x0F has 00 there.
         w.Put({0, 0, 1, 0xE0, 0, 4, 0x0F, 1, 2, 3});
       },
       {},
       {},
       {},
       -1},
      {"PES header longer than the packet is dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // Length 5 leaves two bytes after the fixed header, yet the header claims 200 bytes of
         // optional data.
         w.Put({0, 0, 1, 0xE0, 0, 5, 0x80, 0x00, 200, 1, 2});
       },
       {},
       {},
       {},
       -1},
      {"PTS flags without room for the PTS are dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // The flags announce a PTS, which takes five bytes, but the header data length is only 2.
         w.Put({0, 0, 1, 0xE0, 0, 5, 0x80, 0x80, 2, 0x21, 0x00});
       },
       {},
       {},
       {},
       -1},
      {"PES_packet_length 0 is dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // With length 0 the packet's end is unknown, so the four bytes after it must not reach
         // the video ring.
         w.Put({0, 0, 1, 0xE0, 0, 0});
         w.Put({0x80, 0x00, 0x00, 0xAA});
       },
       {},
       {},
       {},
       -1},
      {"AC-3 without room for its sub-stream header is dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // Of the five bytes, three are PES header. The two left hold the sub-stream id and the
         // frame count, but not the two-byte pointer that completes the four-byte AC-3 header.
         w.Put({0, 0, 1, 0xBD, 0, 5, 0x80, 0x00, 0x00, 0x80, 0x01});
       },
       {},
       {},
       {},
       -1},
      {"empty private payload is dropped",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         // Length 3 is used up by the PES header, leaving no first payload byte to tell AC-3 from
         // text.
         w.Put({0, 0, 1, 0xBD, 0, 3, 0x80, 0x00, 0x00});
       },
       {},
       {},
       {},
       -1},
      {"a pack header failing its markers is dropped, scanning goes on",
       [&](ProgramStreamWriter& w) {
         w.Put({0, 0, 1, 0xBA, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // bit 53 clear
         // Text writes a valid pack of its own, and reading can resume there.
         w.Text(payload.data(), 2, 0);
       },
       {},
       {},
       {0, 0},
       -1},
      {"padding, system header and unknown packets are passed over",
       [&](ProgramStreamWriter& w) {
         w.Pack(0);
         w.Put({0, 0, 1, 0xBB, 0, 9, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E});
         w.Padding(20, 0);
         // The body of this unknown packet is itself a start code prefix, so it has to be skipped
         // by length and not searched.
         w.Put({0, 0, 1, 0xC0, 0, 3, 0x00, 0x00, 0x01});
         // The end code is four bytes with no length field; reading one would eat into the video
         // pack that follows.
         w.Put({0, 0, 1, 0xB9});
         w.Video(payload.data(), 1, 0);
       },
       {0x00},
       {},
       {},
       -1},
      {"a system header over 2,048 bytes is dropped",
       [&](ProgramStreamWriter& w) {
         // 0x0801 is 2,049, one over the limit. No body follows, so the video is found only if the
         // scanner does not skip the claimed length.
         w.Put({0, 0, 1, 0xBB, 0x08, 0x01});
         w.Video(payload.data(), 2, 0);
       },
       {0x00, 0x00},
       {},
       {},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramStreamWriter w;
    c.write(w);
    // A fresh scanner for each case keeps half-read packets and ring contents from leaking into
    // the next.
    ProgramStreamScanner s;
    s.Put(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(s.video.Time(), c.videoTime);
    EXPECT_EQ(Drain(s.video), c.video);
    EXPECT_EQ(Drain(s.ac3), c.ac3);
    EXPECT_EQ(Drain(s.text), c.text);
  }
}

TEST(ProgramStreamScanner, ResetAndClocks) {
  ProgramStreamWriter w;
  w.Pack(5000);
  w.Pack(3000);  // backwards
  w.Pack(9000);
  w.Pack(7000);
  ProgramStreamScanner s;
  s.Put(w.bytes.data(), w.bytes.size());
  // The first clock stays at the first pack seen, while the last one only moves forward: 3000 and
  // 7000 are both ignored.
  EXPECT_EQ(s.firstPackClock, 5000);
  EXPECT_EQ(s.lastPackClock, 9000);

  // Half a packet, then a reset: the pack clocks stay, the next 00 00 01 BA right at the start
  // begins a pack (the shift register holds all ones).
  ProgramStreamWriter half;
  Bytes hundred(100, 0);
  half.Video(hundred.data(), hundred.size(), 0);
  // Sixty bytes end inside the 100-byte payload, so the scanner is left waiting for the rest of a
  // video packet.
  s.Put(half.bytes.data(), 60);
  s.Reset();
  EXPECT_EQ(s.lastPackClock, 9000);
  ProgramStreamWriter next;
  next.Pack(123456789);
  // Reset leaves the clocks alone, so they are set to -1 by hand to let the next pack count as the
  // first.
  s.firstPackClock = s.lastPackClock = -1;
  s.Put(next.bytes.data(), next.bytes.size());
  // 123456789 is 411522 * 300 + 189, so both the base and a nonzero extension have to be decoded.
  EXPECT_EQ(s.firstPackClock, 123456789);
  EXPECT_EQ(s.video.Count(), 0u);

  // The largest clock: a 33-bit base and its extension survive the round trip.
  int64_t big = ((int64_t(1) << 33) - 1) * 300 + 299;
  ProgramStreamWriter max;
  max.Pack(big);
  s.Reset();
  s.firstPackClock = -1;
  s.Put(max.bytes.data(), max.bytes.size());
  EXPECT_EQ(s.firstPackClock, big);
  EXPECT_TRUE(ProgramStreamScanner::CheckPackHeader(max.bytes.data()));
  // The base is the clock without the factor of 300 and the extension. All 33 bits are set, so a
  // 32-bit result would lose the top one.
  EXPECT_EQ(ProgramStreamScanner::ReadScrBase(max.bytes.data()), (int64_t(1) << 33) - 1);
}

// A seek lands on a block that begins inside a channel info packet run over from the block
// before: its payload holds what looks like a video packet long enough to swallow the block's
// pack. After a reset nothing counts until that pack.
TEST(ProgramStreamScanner, AfterAResetOnlyAPackStartsReading) {
  // The false header claims 0x07D0 = 2,000 bytes, and 0x81 has the top bits of a valid MPEG-2
  // header. The filler and both real packs together are shorter than that, so believing it would
  // hide them.
  Bytes block = {0x41, 0x00, 0x00, 0x01, 0xE0, 0x07, 0xD0, 0x81, 0x00, 0x00};
  block.resize(300, 0x20);
  ProgramStreamWriter rest;
  rest.Pack(777 * 300);
  Bytes video(100, 0x42);
  rest.Video(video.data(), video.size(), 0);
  block.insert(block.end(), rest.bytes.begin(), rest.bytes.end());

  ProgramStreamScanner s;
  s.Reset();
  s.firstPackClock = -1;
  s.Put(block.data(), block.size());
  EXPECT_EQ(s.firstPackClock, 777 * 300);
  // Exactly the 100 real bytes: none of the 0x20 filler was taken as video.
  EXPECT_EQ(s.video.Count(), video.size());
}

TEST(ProgramStreamScanner, FullRingDropsWholePayloadsAndMarksADiscontinuity) {
  Bytes chunk(60000, 0x42);
  ProgramStreamWriter w;
  // The video ring holds 65,536 bytes. After 60,000 bytes, 5,536 are free: the 10,000-byte payload
  // is dropped whole, not cut to fit, and the 5,536-byte one still goes in.
  w.Video(chunk.data(), chunk.size(), 0, 300);
  w.Video(chunk.data(), 10000, 0, 600);  // does not fit beside the first
  w.Video(chunk.data(), 5536, 0, 900);   // fills the ring exactly
  ProgramStreamScanner s;
  s.Put(w.bytes.data(), w.bytes.size());
  EXPECT_EQ(s.video.Count(), 65536u);
  EXPECT_EQ(s.video.Time(), 300);
  EXPECT_TRUE(s.video.TakeDiscontinuity());
  // Taking the mark clears it, so one run of loss is reported once.
  EXPECT_FALSE(s.video.TakeDiscontinuity());
  // A partial drain leaves bytes without a known time; wrapping keeps the order.
  Bytes part(8192);
  EXPECT_EQ(s.video.Take(part.data(), part.size()), 8192u);
  EXPECT_EQ(s.video.Time(), -1);
  Bytes tail(20000, 0x17);
  ProgramStreamWriter more;
  // The partial drain freed 8,192 bytes, so these 8,000 fit without loss.
  more.Video(tail.data(), 8000, 0, 1200);
  s.Put(more.bytes.data(), more.bytes.size());
  Bytes rest = Drain(s.video);
  ASSERT_EQ(rest.size(), 65536u - 8192 + 8000);
  // The new bytes take the last 8,000 places, so index size - 8001 is the last byte of the old
  // data.
  EXPECT_EQ(rest[rest.size() - 8001], 0x42);
  EXPECT_EQ(rest.back(), 0x17);
}

}  // namespace
