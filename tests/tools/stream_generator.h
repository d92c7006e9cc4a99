// Writes the transport stream of one multiplex of the lineup: its tables (with the system time
// running from the lineup's moment) and, for every virtual channel, the committed MPEG-2 video
// carrying the channel's pop-on caption and the committed AC-3 audio, repeated with continuous
// time stamps for as long as asked.
#pragma once

#include <cstdint>
#include <string>

#include "tests/tools/channel_lineup.h"
#include "tests/tools/elementary_streams.h"
#include "tests/tools/ts_multiplexer.h"

struct StreamOptions {
  uint32_t muxRate = 1000000;  // bits per second of the whole stream, null packets included
  double seconds = 60;
  // Zero bytes stuffed after each picture so that every channel's video reaches this rate (bits
  // per second); 0 leaves the pictures as they are. Stuffing is legal before any start code.
  uint32_t videoRate = 0;
};

struct ElementaryStreams {
  Bytes video, audio;
  VideoStream videoUnits;
  AudioStream audioUnits;

  // Reads "video.m2v" and "audio.ac3" of a folder; false with a reason.
  bool Load(const std::string& folder, std::string& error);
};

// The transport stream of `m`; false with a reason when the rate cannot carry the content.
bool GenerateMultiplex(const Lineup& lineup, const Multiplex& m, const ElementaryStreams& es,
                       const StreamOptions& options, Bytes& out, std::string& error);

// Every multiplex of the lineup into `folder` under its file name.
bool WriteLineupStreams(const Lineup& lineup, const ElementaryStreams& es, const StreamOptions& options,
                        const std::string& folder, std::string& error);
