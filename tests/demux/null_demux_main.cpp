// null_demux <file.ts>: demultiplexes every stream of a transport stream file into outputs that
// keep nothing, then prints what each output was given and how long the loop took, from its first
// read to its last delivery (scripts/bench sets that beside the peers' own loop times).
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "tests/demux/null_demux.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: null_demux <file.ts>\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  NullDemux demux;
  const auto start = std::chrono::steady_clock::now();
  bool read = demux.Run(file);
  const std::chrono::duration<double> loop = std::chrono::steady_clock::now() - start;
  std::fclose(file);
  if (!read) {
    std::fprintf(stderr, "null_demux: %s: read error\n", argv[1]);
    return 1;
  }
  uint64_t elementary = 0;
  for (const NullDemux::Output& o : demux.Outputs()) {
    std::printf("pid 0x%04x %-8s units %" PRIu64 " bytes %" PRIu64 "\n", o.pid, NullDemux::KindName(o.kind), o.units,
                o.bytes);
    if (o.kind == NullDemux::Kind::kPes || o.kind == NullDemux::Kind::kSections) elementary += o.units;
  }
  std::printf("loop %.6f s\n", loop.count());
  if (demux.Refused()) std::fprintf(stderr, "null_demux: %u streams found no room in the mapper\n", demux.Refused());
  if (elementary == 0) {
    std::fprintf(stderr, "null_demux: %s: no elementary stream delivered anything\n", argv[1]);
    return 1;
  }
  return 0;
}
