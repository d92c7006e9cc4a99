// A constant-rate MPEG-2 transport stream multiplexer for test streams (ISO/IEC 13818-1): tables
// sent again at their own periods, PES packets of elementary streams sent ahead of their decoding
// times, the program clock on its own PID every 40 ms, null packets for the rest of the rate.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

using Bytes = std::vector<uint8_t>;

constexpr size_t kTsPacketSize = 188;

// One access unit of an elementary stream; times in 90 kHz ticks of the stream's own time,
// which starts at 0 with the first byte of the file.
struct AccessUnit {
  Bytes data;
  int64_t dts = 0;
  int64_t pts = 0;
};

class TsMultiplexer {
 public:
  // The clock references and time stamps count from this offset, so that no time is near 0.
  static constexpr int64_t kClockOrigin90k = 90000 * 60;

  explicit TsMultiplexer(uint32_t bitsPerSecond);

  // Sections on a PID, first sent at time 0, then every `period` seconds; `make(seconds)` gives
  // them anew each time (the system time table carries the time of its sending).
  void AddTable(uint16_t pid, double period, std::function<std::vector<Bytes>(double seconds)> make);
  // A PES stream: `next` fills the next access unit in decoding order and returns false at the
  // end. Units are sent from `leadTicks` before their decoding time.
  void AddStream(uint16_t pid, uint8_t streamId, int64_t leadTicks, std::function<bool(AccessUnit&)> next);
  // A PID that carries the program clock (one for each program).
  void AddPcrPid(uint16_t pid) { pcr_.push_back({pid, 0}); }

  // Writes packets until `seconds` of stream, then until every started unit is out.
  void Run(double seconds, Bytes& out);

  // Counters of the last run.
  struct Counts {
    uint64_t packets = 0, nulls = 0, pcr = 0, sections = 0, units = 0;
  } counts;

 private:
  struct Table {
    uint16_t pid;
    int64_t period27;
    int64_t next27 = 0;
    std::function<std::vector<Bytes>(double)> make;
  };
  struct Stream {
    uint16_t pid;
    uint8_t streamId;
    int64_t lead;
    std::function<bool(AccessUnit&)> next;
    AccessUnit pending;  // the next unit not yet packetised
    bool hasPending = false;
    bool ended = false;
    std::deque<Bytes> packets;
    std::deque<int64_t> packetDts;  // decoding time of the unit each queued packet belongs to
  };

  void Packet(Bytes& out, uint16_t pid, bool unitStart, const uint8_t* payload, size_t size);
  void PcrPacket(Bytes& out, uint16_t pid, int64_t pcr27, bool first);
  void Send(Bytes& out, const Bytes& packet);
  void QueueSections(uint16_t pid, const std::vector<Bytes>& sections);
  void QueuePes(Stream& s, const AccessUnit& unit);

  uint32_t rate_;
  struct PcrPid {
    uint16_t pid;
    int64_t next27;
  };
  std::vector<PcrPid> pcr_;
  std::vector<Table> tables_;
  std::vector<Stream> streams_;
  std::deque<Bytes> psi_;              // table packets waiting, first come first sent
  uint8_t continuity_[8192] = {};      // of the next packet queued on each PID
  uint8_t sentContinuity_[8192] = {};  // of the last packet sent on each PID
};
