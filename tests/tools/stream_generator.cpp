/*
 * Turns the elementary streams into transport streams. Load reads and splits them and must succeed
 * first, since the generators take picture and frame numbers modulo the counts. GenerateMultiplex
 * registers the tables and, per channel, a video and an audio callback, from which the multiplexer
 * pulls units during Run. The callbacks only refer to the streams and the VideoUnits objects, so
 * both must outlive Run.
 */
#include "tests/tools/stream_generator.h"

#include <memory>

#include "tests/tools/caption_injection.h"
#include "tests/tools/psip_tables.h"

namespace {

constexpr int64_t kFirstDecode = 90000 * 35 / 100;  // 350 ms after the start of the file
// Both leads stay below the 31500 ticks of kFirstDecode, so the first stamps less their lead are
// still positive: 4500 for video, 13500 for audio.
constexpr int64_t kVideoLead = 90000 * 3 / 10, kAudioLead = 90000 / 5;
constexpr int kCaptionCycle = 90;  // pictures between two showings of the caption

// The pictures of the video, again and again, in decoding order with their caption pairs.
class VideoUnits {
 public:
  VideoUnits(const ElementaryStreams& es, const std::string& caption, size_t stuffing)
      : es_(es), script_(PopOnCaption(caption)), stuffing_(stuffing) {}

  // The source has no end and always returns true, so the time given to Run bounds the stream.
  bool Next(AccessUnit& unit) {
    const VideoStream& v = es_.videoUnits;
    const size_t count = v.pictures.size();
    const VideoPicture& p = v.pictures[coded_ % count];
    const int64_t pass = int64_t(coded_ / count);
    // Display position over all passes: with 50 pictures, unit 52 is picture 2 of pass 1, and its
    // display 4 becomes 54.
    const int64_t display = pass * int64_t(count) + p.display;
    const int64_t period = v.frameTicks;
    const Bytes picture(es_.video.begin() + long(p.offset), es_.video.begin() + long(p.offset + p.size));
    unit.data = InjectPictureUserData(picture, [&](int) {
      // The pair follows display order, not coding order, so the caption reads correctly once
      // pictures are reordered. Past the script's end the null pair 0x80 0x80 goes out.
      const int k = int(display % kCaptionCycle);
      const auto pair = size_t(k) < script_.size() ? script_[size_t(k)] : std::pair<uint8_t, uint8_t>(0x80, 0x80);
      return CaptionUserData({{0xFC, pair.first, pair.second}});
    });
    unit.data.insert(unit.data.end(), stuffing_, 0x00);
    // With reordering, display starts one period late so that no picture is due before it is
    // decoded: one coded third and shown second gets both stamps two periods after the start.
    unit.pts = kFirstDecode + (v.reordered ? period : 0) + display * period;
    unit.dts = kFirstDecode + int64_t(coded_) * period;
    ++coded_;
    return true;
  }

 private:
  const ElementaryStreams& es_;
  std::vector<std::pair<uint8_t, uint8_t>> script_;
  size_t stuffing_;
  uint64_t coded_ = 0;
};

}  // namespace

bool ElementaryStreams::Load(const std::string& folder, std::string& error) {
  if (!ReadFileBytes(folder + "/video.m2v", video) || !ReadFileBytes(folder + "/audio.ac3", audio)) {
    error = "cannot read video.m2v and audio.ac3 in " + folder;
    return false;
  }
  return SplitMpeg2Video(video, videoUnits, error) && SplitAc3(audio, audioUnits, error);
}

bool GenerateMultiplex(const Lineup& lineup, const Multiplex& m, const ElementaryStreams& es,
                       const StreamOptions& options, Bytes& out, std::string& error) {
  if (m.channels.empty()) {
    error = "a multiplex without channels";
    return false;
  }
  TsMultiplexer mux(options.muxRate);
  for (const TableCarousel& t : BuildMultiplexTables(m)) {
    if (t.systemTime) {
      const uint32_t gpsStart = lineup.GpsNow();
      // The time follows the stream, not the wall clock, and is cut to whole seconds: at 2.7 s the
      // table says gpsStart + 2.
      mux.AddTable(t.pid, t.period, [gpsStart](double seconds) {
        return std::vector<Bytes>{SystemTimeSection(gpsStart + uint32_t(seconds))};
      });
    } else {
      mux.AddTable(t.pid, t.period, [sections = t.sections](double) { return sections; });
    }
  }

  // Stuffing per picture for the asked video rate.
  size_t stuffing = 0;
  const VideoStream& v = es.videoUnits;
  const double pictureRate = 90000.0 / v.frameTicks;
  const double naturalRate = double(es.video.size()) * 8 * pictureRate / double(v.pictures.size());
  // Being 2,400,000 bit/s short at 30 pictures a second gives 10,000 bytes per picture.
  if (options.videoRate > naturalRate) stuffing = size_t((options.videoRate - naturalRate) / 8 / pictureRate);

  // The callbacks keep raw pointers, so each object needs an address that stays put while the
  // vector grows.
  std::vector<std::unique_ptr<VideoUnits>> videos;
  for (const VirtualChannel& c : m.channels) {
    videos.push_back(std::make_unique<VideoUnits>(es, c.caption, stuffing));
    mux.AddPcrPid(c.videoPid);
    mux.AddStream(c.videoPid, 0xE0, kVideoLead,
                  [video = videos.back().get()](AccessUnit& u) { return video->Next(u); });
    auto frame = std::make_shared<uint64_t>(0);
    mux.AddStream(c.audioPid, 0xBD, kAudioLead, [&es, frame](AccessUnit& u) {
      const AudioStream& a = es.audioUnits;
      const AudioFrame& f = a.frames[*frame % a.frames.size()];
      u.data.assign(es.audio.begin() + long(f.offset), es.audio.begin() + long(f.offset + f.size));
      // The running count, not the place in the file, sets the time, so stamps go on evenly where
      // the frames start over.
      u.dts = u.pts = kFirstDecode + int64_t(*frame) * a.frameTicks;
      ++*frame;
      return true;
    });
  }
  out.clear();
  mux.Run(options.seconds, out);

  // Every packet that is not a null packet is content: more than the rate leaves no room.
  if (mux.counts.nulls * 20 < mux.counts.packets) {
    error = "a rate of " + std::to_string(options.muxRate) + " bit/s has no room for the content";
    return false;
  }
  return true;
}

// Stops at the first failure; files written before it stay in the folder.
bool WriteLineupStreams(const Lineup& lineup, const ElementaryStreams& es, const StreamOptions& options,
                        const std::string& folder, std::string& error) {
  for (const Multiplex& m : lineup.multiplexes) {
    Bytes ts;
    if (!GenerateMultiplex(lineup, m, es, options, ts, error)) return false;
    const std::string path = folder + "/" + m.fileName;
    if (!WriteFileBytes(path, ts)) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}
