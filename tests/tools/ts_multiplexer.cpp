/*
 * Builds a constant-rate transport stream by deciding, for one fixed-size packet slot after
 * another, what goes into it. Run derives the time from the slot number, turns tables and access
 * units that are due into queued packets, then fills the slot with a clock reference, a table
 * packet, a stream packet or a null packet, in that order of preference. Continuity counters are
 * kept twice, when packets are queued and when they are sent, because the queues delay packets
 * while clock packets bypass them.
 */
#include "tests/tools/ts_multiplexer.h"

#include <algorithm>

namespace {

constexpr int64_t k27MHz = 27000000;
constexpr int64_t kPcrPeriod27 = k27MHz / 25;  // 40 ms

// Spreads a 33-bit time over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit of 1 ending
// the first, third and fifth byte. The mask makes larger times wrap at 2^33.
void PutTimestamp(Bytes& to, uint8_t prefix, int64_t ticks) {
  const uint64_t t = uint64_t(ticks) & 0x1FFFFFFFFull;
  to.push_back(uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1));
  to.push_back(uint8_t(t >> 22));
  to.push_back(uint8_t((t >> 14 & 0xFE) | 1));
  to.push_back(uint8_t(t >> 7));
  to.push_back(uint8_t((t << 1 & 0xFE) | 1));
}

}  // namespace

TsMultiplexer::TsMultiplexer(uint32_t bitsPerSecond) : rate_(bitsPerSecond) {
  // Counter 15 stands for the packet before the first, so a clock packet sent ahead of any payload
  // is followed correctly by counter 0.
  std::fill(std::begin(sentContinuity_), std::end(sentContinuity_), uint8_t(15));
}

void TsMultiplexer::AddTable(uint16_t pid, double period, std::function<std::vector<Bytes>(double)> make) {
  tables_.push_back({pid, int64_t(period * k27MHz), 0, std::move(make)});
}

void TsMultiplexer::AddStream(uint16_t pid, uint8_t streamId, int64_t leadTicks,
                              std::function<bool(AccessUnit&)> next) {
  Stream s;
  s.pid = pid;
  s.streamId = streamId;
  s.lead = leadTicks;
  s.next = std::move(next);
  streams_.push_back(std::move(s));
}

// One packet: the payload, with adaptation-field stuffing in front of a short one.
void TsMultiplexer::Packet(Bytes& out, uint16_t pid, bool unitStart, const uint8_t* payload, size_t size) {
  const size_t at = out.size();
  out.resize(at + kTsPacketSize, 0xFF);
  uint8_t* p = &out[at];
  p[0] = 0x47;
  p[1] = uint8_t((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
  p[2] = uint8_t(pid);
  size_t body = 4;
  if (size < 184) {
    p[3] = uint8_t(0x30 | continuity_[pid]);
    // A payload of 10 bytes gives a field length of 173 and a body at 178, ending exactly at 188.
    // With 183 bytes the length is 0 and there is no flags byte to write.
    const size_t fieldLength = 183 - size;  // the adaptation field after its length byte
    p[4] = uint8_t(fieldLength);
    if (fieldLength > 0) p[5] = 0x00;
    body = 5 + fieldLength;
  } else {
    p[3] = uint8_t(0x10 | continuity_[pid]);
  }
  std::copy(payload, payload + size, p + body);
  continuity_[pid] = (continuity_[pid] + 1) & 0x0F;
}

// An adaptation field alone with the clock reference; it repeats the continuity counter of the
// PID's last packet sent, as a packet without payload does.
// The first one of the stream says the clock jumps, which is what a loop of the file does.
void TsMultiplexer::PcrPacket(Bytes& out, uint16_t pid, int64_t pcr27, bool first) {
  const size_t at = out.size();
  out.resize(at + kTsPacketSize, 0xFF);
  uint8_t* p = &out[at];
  p[0] = 0x47;
  p[1] = uint8_t(pid >> 8 & 0x1F);
  p[2] = uint8_t(pid);
  p[3] = uint8_t(0x20 | sentContinuity_[pid]);
  p[4] = 183;
  p[5] = uint8_t((first ? 0x80 : 0) | 0x10);  // discontinuity_indicator, PCR_flag
  // The clock is sent as a 90 kHz base and a 27 MHz remainder: 1620000301 becomes base 5400001 and
  // extension 1.
  const uint64_t base = uint64_t(pcr27 / 300) & 0x1FFFFFFFFull, extension = uint64_t(pcr27 % 300);
  p[6] = uint8_t(base >> 25);
  p[7] = uint8_t(base >> 17);
  p[8] = uint8_t(base >> 9);
  p[9] = uint8_t(base >> 1);
  p[10] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
  p[11] = uint8_t(extension);
  ++counts.pcr;
}

// Each section starts a packet of its own (pointer_field 0); the rest of its last packet is 0xFF.
void TsMultiplexer::Send(Bytes& out, const Bytes& packet) {
  out.insert(out.end(), packet.begin(), packet.end());
  // Noted here and not when queued, since continuity_ may already be many packets ahead of what
  // has gone out.
  sentContinuity_[(packet[1] & 0x1F) << 8 | packet[2]] = packet[3] & 0x0F;
}

void TsMultiplexer::QueueSections(uint16_t pid, const std::vector<Bytes>& sections) {
  for (const Bytes& section : sections) {
    Bytes unit = {0x00};
    unit.insert(unit.end(), section.begin(), section.end());
    for (size_t at = 0; at < unit.size(); at += 184) {
      Bytes packet;
      const size_t size = std::min<size_t>(184, unit.size() - at);
      Bytes payload(unit.begin() + long(at), unit.begin() + long(at + size));
      // Padding to 184 keeps Packet from adding an adaptation field. A 200-byte section makes a
      // 201-byte unit: one full packet, then 17 bytes and 167 of padding.
      payload.resize(184, 0xFF);
      Packet(packet, pid, at == 0, payload.data(), payload.size());
      psi_.push_back(std::move(packet));
    }
    ++counts.sections;
  }
}

void TsMultiplexer::QueuePes(Stream& s, const AccessUnit& unit) {
  const bool video = (s.streamId & 0xF0) == 0xE0;
  const bool withDts = unit.dts != unit.pts;
  Bytes pes = {
      0x00, 0x00, 0x01, s.streamId, 0x00, 0x00, 0x84, uint8_t(withDts ? 0xC0 : 0x80), uint8_t(withDts ? 10 : 5)};
  PutTimestamp(pes, withDts ? 0x3 : 0x2, unit.pts + kClockOrigin90k);
  if (withDts) PutTimestamp(pes, 0x1, unit.dts + kClockOrigin90k);
  pes.insert(pes.end(), unit.data.begin(), unit.data.end());
  // Video PES packets may leave their length open (0) in a transport stream; other streams state it.
  const size_t length = pes.size() - 6;
  if (!video && length <= 0xFFFF) {
    pes[4] = uint8_t(length >> 8);
    pes[5] = uint8_t(length);
  }
  for (size_t at = 0; at < pes.size(); at += 184) {
    Bytes packet;
    const size_t size = std::min<size_t>(184, pes.size() - at);
    Packet(packet, s.pid, at == 0, pes.data() + at, size);
    s.packets.push_back(std::move(packet));
    // Kept in step with packets, one entry each, so that Run can compare streams by their front
    // packets.
    s.packetDts.push_back(unit.dts);
  }
  ++counts.units;
}

void TsMultiplexer::Run(double seconds, Bytes& out) {
  counts = Counts{};
  const int64_t end27 = int64_t(seconds * k27MHz);
  for (PcrPid& p : pcr_) p.next27 = 0;
  for (uint64_t n = 0;; ++n) {
    // Computed from n afresh, so rounding does not add up. At 1504000 bit/s a packet lasts 1 ms,
    // or 27000 ticks. The rate must not be 0.
    const int64_t now27 = int64_t(n * kTsPacketSize * 8 * uint64_t(k27MHz) / rate_);
    const int64_t now90 = now27 / 300;
    const bool running = now27 < end27;

    if (running) {
      for (Table& t : tables_) {
        if (t.next27 > now27) continue;
        QueueSections(t.pid, t.make(double(now27) / k27MHz));
        t.next27 += t.period27;
      }
    }
    for (Stream& s : streams_) {
      for (;;) {
        // Once next has returned false it is not called again.
        if (!s.hasPending && !s.ended) s.ended = !(s.hasPending = s.next(s.pending));
        // With a lead of 9000, a unit with DTS 18000 waits until now90 reaches 9000.
        if (!s.hasPending || s.pending.dts - s.lead > now90) break;
        if ((s.pending.dts - s.lead) * 300 >= end27) {  // past the end: not started
          s.hasPending = false;
          s.ended = true;
          break;
        }
        QueuePes(s, s.pending);
        s.hasPending = false;
      }
    }

    bool idle = psi_.empty();
    for (const Stream& s : streams_) idle &= s.packets.empty() && (s.ended || !s.hasPending);
    if (!running && idle) break;

    PcrPid* clock = nullptr;
    // Among clocks that are due, the one waiting longest wins; the others take later slots.
    for (PcrPid& p : pcr_)
      if (now27 >= p.next27 && (!clock || p.next27 < clock->next27)) clock = &p;
    if (clock) {
      PcrPacket(out, clock->pid, now27 + kClockOrigin90k * 300, clock->next27 == 0);
      clock->next27 += kPcrPeriod27;
    } else if (!psi_.empty()) {
      Send(out, psi_.front());
      psi_.pop_front();
    } else {
      Stream* first = nullptr;
      for (Stream& s : streams_)
        if (!s.packets.empty() && (!first || s.packetDts.front() < first->packetDts.front())) first = &s;
      if (first) {
        Send(out, first->packets.front());
        first->packets.pop_front();
        first->packetDts.pop_front();
      } else {
        // PID 0x1FFF marks a null packet. It bypasses Send, so no counter changes, and it keeps
        // the output in step with n.
        static const uint8_t kNull[4] = {0x47, 0x1F, 0xFF, 0x10};
        const size_t at = out.size();
        out.resize(at + kTsPacketSize, 0xFF);
        std::copy(kNull, kNull + 4, out.begin() + long(at));
        ++counts.nulls;
      }
    }
    ++counts.packets;
  }
}
