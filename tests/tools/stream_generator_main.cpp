// Writes the lineup's transport streams, one file per physical channel, with the guide laid out
// around now (or --now), for a person to look at (ffprobe, a player) or for a measurement:
//
// stream_generator [--rate bit/s] [--seconds s] [--video-rate bit/s] [--now unix-seconds]
//                  <folder of video.m2v and audio.ac3> <output folder>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/tools/stream_generator.h"

int main(int argc, char** argv) {
  StreamOptions options;
  int64_t now = int64_t(std::time(nullptr));
  int arg = 1;
  for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    const std::string name = argv[arg];
    const char* value = argv[arg + 1];
    if (name == "--rate")
      options.muxRate = uint32_t(std::strtoul(value, nullptr, 10));
    else if (name == "--seconds")
      options.seconds = std::strtod(value, nullptr);
    else if (name == "--video-rate")
      options.videoRate = uint32_t(std::strtoul(value, nullptr, 10));
    else if (name == "--now")
      now = std::strtoll(value, nullptr, 10);
    else
      break;
  }
  if (argc - arg != 2 || options.muxRate == 0 || options.seconds <= 0) {
    std::fprintf(stderr,
                 "usage: stream_generator [--rate bit/s] [--seconds s] [--video-rate bit/s] [--now unix-seconds]\n"
                 "                        <folder of video.m2v and audio.ac3> <output folder>\n");
    return 2;
  }
  ElementaryStreams es;
  std::string error;
  const Lineup lineup = MakeTestLineup(now);
  if (!es.Load(argv[arg], error) || !WriteLineupStreams(lineup, es, options, argv[arg + 1], error)) {
    std::fprintf(stderr, "stream_generator: %s\n", error.c_str());
    return 1;
  }
  for (const Multiplex& m : lineup.multiplexes) {
    std::printf("%s: physical channel %d, TSID 0x%04X\n", m.fileName.c_str(), m.physicalChannel, m.tsid);
    for (const VirtualChannel& c : m.channels) {
      const GuideEvent* onAir = c.OnAir(now);
      std::printf("  %d.%d %-7s program %d, PIDs 0x%X/0x%X/0x%X, %zu events, on air: %s\n", c.major, c.minor,
                  c.shortName.c_str(), c.programNumber, c.pmtPid, c.videoPid, c.audioPid, c.events.size(),
                  onAir ? onAir->title.c_str() : "-");
    }
  }
  return 0;
}
