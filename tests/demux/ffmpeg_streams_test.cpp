// Real streams made by ffmpeg: the elementary streams reassembled here must equal, byte for
// byte, what ffmpeg itself extracts (the committed expected outputs).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/crc32_mpeg2.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pcr_record.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"
#include "demux/program_stream_mapper.h"
#include "demux/scr_parser.h"
#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "fixture_file.h"
#include "stream_builder.h"

namespace {

// Feeds `data` in samples of the given sizes, cycling.
void FeedInSamples(CStreamMapper& mapper, const Bytes& data, std::initializer_list<size_t> sizes) {
  // The sizes must be non-empty and above 0, since the first is read at once and a 0 would never
  // advance. With {1000, 77, 4093}, 5000 bytes go in as 1000, 77 and the remaining 3923.
  size_t at = 0;
  auto it = sizes.begin();
  while (at < data.size()) {
    size_t n = std::min(*it, data.size() - at);
    mapper.Process(nullptr, data.data() + at, uint32_t(n));
    at += n;
    if (++it == sizes.end()) it = sizes.begin();
  }
}

TEST(FfmpegStreams, TransportStreamElementaryStreamsMatchFfmpeg) {
  Bytes ts = ReadFixture("av.ts");
  Bytes expectedVideo = ReadFixture("video.m2v");
  Bytes expectedAudio = ReadFixture("audio.ac3");
  ASSERT_FALSE(ts.empty());
  ASSERT_FALSE(expectedVideo.empty());
  ASSERT_FALSE(expectedAudio.empty());
  // The first pattern holds 348 whole packets per sample. The second cuts inside packets, and its
  // 77-byte sample is shorter than one, so packets have to be joined across samples. Mapper,
  // parsers and sources are made anew for each pattern.
  for (auto sizes : {std::initializer_list<size_t>{188 * 348}, std::initializer_list<size_t>{1000, 77, 4093}}) {
    FakeFilter filter;
    FakeClock clock;
    FakeTicks ticks;
    CTransportStreamMapper mapper(100, &filter, nullptr, nullptr, &ticks);
    filter.mapper = &mapper;
    // One source per parser keeps the outputs apart, so each can be compared by itself.
    auto* video = new RecordingSource;
    auto* audio = new RecordingSource;
    auto* pat = new RecordingSource;
    auto* pmt = new RecordingSource;
    auto* sdt = new RecordingSource;
    auto* pcr = new RecordingSource;
    HRESULT hr;
    CDemuxBaseParser* parsers[] = {
        new CMpeg2PESStreamParser(video, nullptr, &clock, 0x100, nullptr, nullptr, &hr, &ticks),
        new CMpeg2PESStreamParser(audio, nullptr, &clock, 0x101, nullptr, nullptr, &hr, &ticks),
        new CMpeg2PATSectionParser(-1, pat, nullptr),
        new CMpeg2PMTSectionParser(1, pmt, nullptr),
        new CMpeg2NonVersionedPSIParse(sdt, nullptr),
        new CMpeg2PCRParser(pcr, nullptr)};
    // Paired with the parsers above by index, so both lists must keep the same order. 0x100
    // appears twice because the video PID also carries the PCR, and both parsers must get its
    // packets.
    const uint32_t pids[] = {0x100, 0x101, 0, 0x1000, 0x11, 0x100};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(mapper.AddParser(pids[i], parsers[i]), S_OK);
    FeedInSamples(mapper, ts, sizes);
    // A PES unit without a stated length ends only when the next one starts, so the last may still
    // be held when the input stops. Without the flush the joined bytes could fall short of the
    // expected file.
    parsers[0]->FlushBuffer(&mapper.GetResyncRequest());  // the end of the stream
    parsers[1]->FlushBuffer(&mapper.GetResyncRequest());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole
    // streams.
    EXPECT_TRUE(video->Joined() == expectedVideo) << video->Joined().size() << " vs " << expectedVideo.size();
    EXPECT_TRUE(audio->Joined() == expectedAudio) << audio->Joined().size() << " vs " << expectedAudio.size();
    // Tables repeated with the same version arrive once; every section checks out.
    ASSERT_EQ(pat->units.size(), 1u);
    ASSERT_EQ(pmt->units.size(), 1u);
    // Only a lower bound: repeats of this table may be delivered again, unlike those of the PAT
    // and PMT.
    ASSERT_GE(sdt->units.size(), 1u);
    // The CRC taken over a whole section, its own CRC_32 field included, comes out as 0 when the
    // section is intact.
    for (auto* s : {pat, pmt, sdt})
      for (auto& u : s->units) EXPECT_EQ(Crc32Mpeg2(u.bytes.data(), u.bytes.size()), 0u);
    // The first byte of a section is its table_id: 2 for a PMT and 0x42 for the SDT of the stream
    // itself.
    EXPECT_EQ(pmt->units[0].bytes[0], 2);
    EXPECT_EQ(sdt->units[0].bytes[0], 0x42);
    // PCRs rise in step with the stream.
    ASSERT_GT(pcr->units.size(), 5u);
    // Starting from 0 with a strict comparison, a first PCR of 0, a repeated value or a step back
    // would fail.
    uint64_t last = 0;
    for (auto& u : pcr->units) {
      PcrRecord record;
      std::memcpy(&record, u.bytes.data(), sizeof record);
      EXPECT_GT(record.value, last);
      last = record.value;
    }
    for (auto* p : parsers) {
      p->Release();
    }
    for (auto* s : {video, audio, pat, pmt, sdt, pcr}) s->Release();
  }
}

TEST(FfmpegStreams, ProgramStreamElementaryStreamsMatchFfmpeg) {
  Bytes ps = ReadFixture("av.vob");
  Bytes expectedVideo = ReadFixture("video.m2v");
  Bytes expectedAudio = ReadFixture("audio.ac3");
  ASSERT_FALSE(ps.empty());
  // 65536 is 32 whole sectors of 2048 bytes. The other pattern drifts off the sector grid, and its
  // samples of 5 and 13 bytes are shorter than a 14-byte pack header.
  for (auto sizes : {std::initializer_list<size_t>{65536}, std::initializer_list<size_t>{2048, 5, 999, 13}}) {
    FakeFilter filter;
    FakeClock clock;
    CProgramStreamMapper mapper(&filter, nullptr);
    filter.mapper = &mapper;
    auto* video = new RecordingSource;
    auto* audio = new RecordingSource;
    auto* scr = new RecordingSource;
    HRESULT hr;
    // On a DVD, AC-3 travels in private stream 1 (0xBD) behind 4 extra bytes that begin with the
    // substream number, here 0x80. They must be stripped, as the expected file holds bare AC-3.
    StreamIdMapRecord ac3{0x80, 4};
    CDemuxBaseParser* parsers[] = {new CMpeg2PESStreamParser(video, nullptr, &clock, 0xE0, nullptr, nullptr, &hr),
                                   new CMpeg2PESStreamParser(audio, nullptr, &clock, 0xBD, &ac3, nullptr, &hr),
                                   new CMpeg2SCRParser(scr, nullptr)};
    const uint32_t ids[] = {0xE0, 0xBD, 0xBA};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mapper.AddParser(ids[i], parsers[i]), S_OK);
    FeedInSamples(mapper, ps, sizes);
    // Only the video is flushed; the audio has to be complete without it.
    parsers[0]->FlushBuffer(&mapper.GetResyncRequest());
    EXPECT_TRUE(video->Joined() == expectedVideo) << video->Joined().size() << " vs " << expectedVideo.size();
    // Every AC-3 unit completes at its PES_packet_length: the last one is not lost.
    EXPECT_TRUE(audio->Joined() == expectedAudio) << audio->Joined().size() << " vs " << expectedAudio.size();
    EXPECT_EQ(scr->units.size(), ps.size() / 2048);  // one pack per 2048-byte DVD sector
    EXPECT_EQ(filter.resyncs, 1);                    // only the new mapper's first pass
    for (auto* p : parsers) p->Release();
    // The sources go last, since the parsers were built on them.
    for (auto* s : {video, audio, scr}) s->Release();
  }
}

}  // namespace
