// Demultiplexes a transport stream into outputs that keep only counts: the PAT, the PMT of every
// program it lists, each program's PCR and every elementary stream of those PMTs, and the service
// description, each mapped as the table that names it arrives. The program null_demux runs it
// over a file; scripts/bench times that from start to exit beside ffmpeg and GStreamer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "demux/input_stream_event.h"
#include "demux/pts_convert.h"
#include "demux/transport_stream_mapper.h"

class CDemuxBaseParser;

class NullDemux : public CIInputStreamEvent, public CIPTSConvert {
 public:
  enum class Kind { kPat, kPmt, kServices, kPes, kSections, kPcr };
  struct Output {
    uint32_t pid;
    Kind kind;
    uint64_t units;
    uint64_t bytes;
  };

  NullDemux();
  ~NullDemux() override;
  NullDemux(const NullDemux&) = delete;
  NullDemux& operator=(const NullDemux&) = delete;

  // Reads the file to its end in 64 KB samples; false on a read error.
  bool Run(std::FILE* file);
  // One input sample.
  void Process(const uint8_t* data, uint32_t length);
  // The end of the stream: the PES units being filled are delivered.
  void Finish();
  // By PID, then kind.
  std::vector<Output> Outputs() const;
  // Mappings the mapper had no room for (it keeps 255 identifiers).
  uint32_t Refused() const { return refused_; }
  static const char* KindName(Kind kind);

  // A broken time base starts the parsers and the framing over, as the filter's resync does.
  void OnInputDiscontinuity() override;
  // Presentation times straight from the PTS, in 100 ns units: nothing downstream keeps them.
  HRESULT CreateStreamClock(uint32_t id, uint64_t* handle) override;
  void DeleteStreamClock(uint64_t) override {}
  bool IsTimeBaseKnown(uint64_t) override { return true; }
  HRESULT ConvertPTS(uint64_t handle, uint32_t streamId, uint64_t pts, ResyncRequest* resync, int64_t* start,
                     int64_t* stop, int32_t* discontinuity) override;

 private:
  class Sink;
  struct Mapping {
    uint32_t pid;
    Kind kind;
    Sink* sink;
    CDemuxBaseParser* parser;
  };

  void Map(uint32_t pid, Kind kind);
  void OnPat(const uint8_t* section, uint32_t length);
  void OnPmt(const uint8_t* section, uint32_t length);

  CTransportStreamMapper mapper_;
  std::vector<Mapping> mappings_;
  uint32_t refused_ = 0;
};
