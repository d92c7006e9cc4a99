// ProgramStreamScanner: a byte-at-a-time start-code machine over an MPEG-2 program stream, as
// the application's recordings carry it. It reassembles packs and PES packets, remembers the
// pack clocks (SCR) it sees and appends the payloads it knows to three rings: MPEG-2 video
// (stream 0xE0), AC-3 (0xBD or 0xBF, sub-stream 0x80 after its 4-byte header) and the channel
// info stream (sub-stream 0x1F after its 1-byte id). Clocks are 27 MHz ticks; -1 means none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ProgramStreamScanner {
 public:
  static constexpr uint32_t kRingSize = 65536;
  // The longest packet: a 16-bit PES_packet_length plus the 6 bytes before the payload.
  static constexpr uint32_t kMaxPacket = 65535 + 6;
  static constexpr uint32_t kMaxSystemHeader = 2048;

  // A byte ring that the caller drains. Its time is the PTS of the first packet appended since
  // it was last drained (a drained ring starts at a packet's first byte), -1 when that packet
  // had none.
  class Ring {
   public:
    Ring();
    uint32_t Count() const { return count_; }
    int64_t Time() const { return time_; }
    // True once after a payload had to be dropped because the ring was full.
    bool TakeDiscontinuity() {
      bool d = discontinuity_;
      discontinuity_ = false;
      return d;
    }
    // Appends a packet's payload; a payload that does not fit is dropped whole (and marks a
    // discontinuity). False when dropped.
    bool Append(const uint8_t* data, size_t size, int64_t pts);
    // Copies up to `max` bytes out in ring order and removes them; the rest has no known time.
    size_t Take(uint8_t* out, size_t max);
    void Clear();

   private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = kRingSize - 1;
    uint32_t count_ = 0;
    int64_t time_ = -1;
    bool discontinuity_ = false;
  };

  ProgramStreamScanner();

  // Back to idle with empty rings (a seek); the pack clocks stay. What comes before the next
  // pack header is skipped: a block may begin inside a packet whose payload looks like a start
  // code.
  void Reset();
  void PutByte(uint8_t byte);
  void Put(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) PutByte(data[i]);
  }

  // The pack header at `header` (14 bytes) has the MPEG-2 layout with its marker bits.
  static bool CheckPackHeader(const uint8_t* header);
  // The 33-bit SCR base of a checked pack header, and the full clock (base x 300 + extension).
  static int64_t ReadScrBase(const uint8_t* header);
  static int64_t ReadPackScr(const uint8_t* header);
  // An MPEG-2 PES packet (from its 00 00 01 on): false when it is not MPEG-2 or its header (with
  // the PTS its flags announce) does not fit; otherwise the payload's offset and the PTS in
  // 27 MHz ticks (-1 without one).
  static bool ParsePesHeader(const uint8_t* packet, size_t size, size_t* payloadOffset, int64_t* pts);

  void AppendVideo(const uint8_t* data, size_t size, int64_t pts) { video.Append(data, size, pts); }
  void AppendAc3(const uint8_t* data, size_t size, int64_t pts) { ac3.Append(data, size, pts); }
  void AppendText(const uint8_t* data, size_t size, int64_t pts) { text.Append(data, size, pts); }

  // SCR of the first complete pack since set to -1, and the largest since set to -1.
  int64_t firstPackClock = -1;
  int64_t lastPackClock = -1;
  Ring video, ac3, text;

  // Diagnostic lines (pack, system header fields, unknown packets); none unless set.
  void (*trace)(const char* line) = nullptr;

 private:
  enum class State { Idle, Pack, SystemHeader, Padding, Video, Private1, Private2, Other };

  void Start(uint32_t code);
  void Assemble(uint8_t byte);
  void FinishPack();
  void FinishSystemHeader();
  void FinishPes();
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  uint32_t shift_ = 0xFFFFFFFF;
  State state_ = State::Idle;
  std::unique_ptr<uint8_t[]> packet_;
  uint32_t count_ = 0;
  uint32_t expected_ = 0;
  bool synced_ = true;  // false from a reset until the next pack header
};
