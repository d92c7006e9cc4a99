// The broadcast the end-to-end tests receive: two physical channels of the US antenna map, each a
// transport stream with its own virtual channels and a programme guide laid out around the moment
// the stream is made. The same description makes the streams and states what the application
// must show, so the tests read their expectations from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Content advisory of the US rating region: (rating dimension, rating value) pairs.
struct RatingPair {
  uint8_t dimension, value;
};

struct GuideEvent {
  uint16_t eventId = 0;     // 14 bits
  uint32_t start = 0;       // GPS seconds, on a whole minute
  uint32_t duration = 0;    // seconds
  std::string title;        // Latin-1 bytes, Huffman-coded with the title table
  std::string description;  // Latin-1 bytes in an event ETT (description table); empty: none
  std::vector<RatingPair> rating;
  std::string ratingText;  // what the application makes of `rating`
  int table = 0;           // the EIT-k that carries it

  uint32_t End() const { return start + duration; }
};

struct VirtualChannel {
  std::string shortName;  // at most 7 characters
  std::string longName;   // extended channel name
  std::string text;       // the channel's own extended text (plain)
  uint16_t major = 0, minor = 0;
  uint16_t programNumber = 0, sourceId = 0;
  uint16_t pmtPid = 0, videoPid = 0, audioPid = 0;
  std::string caption;             // the pop-on caption the pictures carry
  std::vector<GuideEvent> events;  // ascending start

  // The key the application sorts and stores channels by: major, minor, physical channel.
  uint64_t Key(uint8_t physical) const { return uint64_t(major) << 32 | uint64_t(minor) << 8 | physical; }
  // The event whose [start, end) holds the Unix time; null when none.
  const GuideEvent* OnAir(int64_t unixTime) const;
};

struct Multiplex {
  uint8_t physicalChannel = 0;  // US antenna map
  uint16_t tsid = 0;
  std::vector<VirtualChannel> channels;
  std::string fileName;  // the stream's file name
};

// PIDs and versions shared by every multiplex.
struct PsipLayout {
  static constexpr uint16_t kChannelEttPid = 0x1E80;
  static constexpr uint16_t kEitPid0 = 0x1D00;  // EIT-k on kEitPid0 + k
  static constexpr uint16_t kEttPid0 = 0x1E00;  // ETT-k on kEttPid0 + k
  static constexpr int kEitTables = 4;
  static constexpr uint8_t kEitVersion = 1;
  static constexpr uint8_t kVctVersion = 2;
  static constexpr uint8_t kGpsUtcOffset = 18;
};

struct Lineup {
  int64_t unixNow = 0;  // the moment the guide is laid out around
  std::vector<Multiplex> multiplexes;

  uint32_t GpsNow() const;
  // Every virtual channel with its physical channel, in the application's key order.
  std::vector<std::pair<uint8_t, const VirtualChannel*>> ChannelsByKey() const;
};

// The lineup of the tests, its guide laid out around `unixNow`: every channel has an event that
// began before `unixNow` and runs at least two hours past it, then more events up to twelve
// hours ahead, in EIT-0 to EIT-3.
Lineup MakeTestLineup(int64_t unixNow);

// The US antenna map's centre frequency of a physical channel in Hz (A/65 carrier_frequency).
uint32_t UsAntennaCentreHz(uint8_t channel);
