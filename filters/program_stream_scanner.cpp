#include "filters/program_stream_scanner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/bounded_reader.h"

ProgramStreamScanner::Ring::Ring() : data_(new uint8_t[kRingSize]) {}

bool ProgramStreamScanner::Ring::Append(const uint8_t* data, size_t size, int64_t pts) {
  if (size == 0) return true;
  if (size > kRingSize - count_) {
    discontinuity_ = true;
    return false;
  }
  if (count_ == 0) time_ = pts;
  uint32_t start = (writeIndex_ + 1) % kRingSize;
  size_t first = size < kRingSize - start ? size : kRingSize - start;
  std::memcpy(data_.get() + start, data, first);
  std::memcpy(data_.get(), data + first, size - first);
  writeIndex_ = uint32_t((writeIndex_ + size) % kRingSize);
  count_ += uint32_t(size);
  return true;
}

size_t ProgramStreamScanner::Ring::Take(uint8_t* out, size_t max) {
  size_t n = max < count_ ? max : count_;
  if (n == 0) return 0;
  size_t first = n < kRingSize - readIndex_ ? n : kRingSize - readIndex_;
  std::memcpy(out, data_.get() + readIndex_, first);
  std::memcpy(out + first, data_.get(), n - first);
  readIndex_ = uint32_t((readIndex_ + n) % kRingSize);
  count_ -= uint32_t(n);
  time_ = -1;
  return n;
}

void ProgramStreamScanner::Ring::Clear() {
  readIndex_ = 0;
  writeIndex_ = kRingSize - 1;
  count_ = 0;
  time_ = -1;
  discontinuity_ = false;
}

ProgramStreamScanner::ProgramStreamScanner() : packet_(new uint8_t[kMaxPacket]) {}

void ProgramStreamScanner::Reset() {
  shift_ = 0xFFFFFFFF;
  state_ = State::Idle;
  count_ = 0;
  expected_ = 0;
  synced_ = false;
  video.Clear();
  ac3.Clear();
  text.Clear();
}

void ProgramStreamScanner::Trace(const char* format, ...) {
  if (!trace) return;
  char line[160];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  trace(line);
}

void ProgramStreamScanner::PutByte(uint8_t byte) {
  shift_ = shift_ << 8 | byte;
  if (state_ == State::Idle) {
    if (shift_ < 0x1B9 || shift_ > 0x1FF) return;
    if (!synced_ && shift_ != 0x1BA) return;
    Start(shift_);
    if (state_ == State::Idle) return;  // the program end code starts nothing
  }
  Assemble(byte);
}

void ProgramStreamScanner::Start(uint32_t code) {
  switch (code) {
    case 0x1B9:
      Trace("ps end\n");
      return;
    case 0x1BA:
      Trace("pack\n");
      state_ = State::Pack;
      break;
    case 0x1BB:
      Trace("    system");
      state_ = State::SystemHeader;
      break;
    case 0x1BD:
      Trace("    private stream 1 start");
      state_ = State::Private1;
      break;
    case 0x1BE:
      Trace("    padding");
      state_ = State::Padding;
      break;
    case 0x1BF:
      Trace("    private stream 2\n");
      state_ = State::Private2;
      break;
    case 0x1E0:
      Trace("    video stream 1 start\n");
      state_ = State::Video;
      break;
    default:
      Trace("    unknown 0x%X", unsigned(code));
      state_ = State::Other;
      break;
  }
  // The prefix; the stream id byte follows through Assemble.
  packet_[0] = 0;
  packet_[1] = 0;
  packet_[2] = 1;
  count_ = 3;
  expected_ = 0;
}

void ProgramStreamScanner::Assemble(uint8_t byte) {
  packet_[count_++] = byte;
  if (state_ == State::Pack) {
    if (count_ < 14) return;
    if (count_ == 14 && !CheckPackHeader(packet_.get())) {
      state_ = State::Idle;
      return;
    }
    if (count_ == 14u + (packet_[13] & 7)) FinishPack();
    return;
  }
  if (count_ < 6) return;
  if (count_ == 6) {
    uint32_t length = uint32_t(packet_[4]) << 8 | packet_[5];
    expected_ = length + 6;
    if (state_ == State::SystemHeader) {
      Trace(" %d\n", int(length));
      if (length > kMaxSystemHeader) {
        state_ = State::Idle;
        return;
      }
    } else if (state_ != State::Video) {
      Trace(" %d\n", int(length));
    }
  }
  if (count_ < expected_) return;
  switch (state_) {
    case State::SystemHeader:
      FinishSystemHeader();
      break;
    case State::Video:
    case State::Private1:
    case State::Private2:
      FinishPes();
      break;
    default:  // padding and packets we do not read
      break;
  }
  state_ = State::Idle;
}

bool ProgramStreamScanner::CheckPackHeader(const uint8_t* header) {
  BoundedReader r(header, 14);
  if (r.U32() != 0x1BA) return false;
  if (r.Bits(2) != 1) return false;
  r.SkipBits(3);
  if (!r.Bit()) return false;  // bit 37
  r.SkipBits(15);
  if (!r.Bit()) return false;  // bit 53
  r.SkipBits(15);
  if (!r.Bit()) return false;  // bit 69
  r.SkipBits(9);
  if (!r.Bit()) return false;  // bit 79
  r.SkipBits(22);              // program_mux_rate
  return r.Bits(2) == 3 && r.Ok();
}

int64_t ProgramStreamScanner::ReadScrBase(const uint8_t* header) {
  BoundedReader r(header + 4, 6);
  r.SkipBits(2);
  int64_t base = int64_t(r.Bits(3)) << 30;
  r.SkipBits(1);
  base |= int64_t(r.Bits(15)) << 15;
  r.SkipBits(1);
  base |= r.Bits(15);
  return base;
}

int64_t ProgramStreamScanner::ReadPackScr(const uint8_t* header) {
  BoundedReader r(header + 8, 2);
  r.SkipBits(6);  // the end of the base and its marker (bits 64 to 69)
  return ReadScrBase(header) * 300 + r.Bits(9);
}

void ProgramStreamScanner::FinishPack() {
  int64_t scr = ReadPackScr(packet_.get());
  if (firstPackClock == -1) firstPackClock = scr;
  if (lastPackClock == -1 || lastPackClock < scr) lastPackClock = scr;
  synced_ = true;
  state_ = State::Idle;
}

void ProgramStreamScanner::FinishSystemHeader() {
  if (!trace) return;
  BoundedReader r(packet_.get() + 6, count_ - 6);
  r.SkipBits(1);
  unsigned rateBound = r.Bits(22);
  r.SkipBits(1);
  unsigned audioBound = r.Bits(6);
  unsigned fixed = r.Bits(1), csps = r.Bits(1), audioLock = r.Bits(1), videoLock = r.Bits(1);
  r.SkipBits(1);
  unsigned videoBound = r.Bits(5);
  unsigned restriction = r.Bits(1);
  r.SkipBits(7);
  Trace(
      "        rate_bound:%d audio_bound:%d fixed_flag:%d caps_flag:%d audio_flag:%d video_flag:%d video_bound:%d "
      "restriction:%d\n",
      int(rateBound), int(audioBound), int(fixed), int(csps), int(audioLock), int(videoLock), int(videoBound),
      int(restriction));
  while (r.Remaining() >= 3) {
    unsigned streamId = r.U8();
    r.SkipBits(2);
    unsigned scale = r.Bits(1);
    unsigned size = r.Bits(13);
    Trace("            stream_id:0x%X bound_scale:%d size_bound:%d\n", streamId, int(scale), int(size));
  }
}

bool ProgramStreamScanner::ParsePesHeader(const uint8_t* packet, size_t size, size_t* payloadOffset, int64_t* pts) {
  BoundedReader r(packet, size);
  r.Skip(6);
  uint8_t flags1 = r.U8();
  uint8_t flags2 = r.U8();
  uint8_t headerLength = r.U8();
  BoundedReader header = r.Sub(headerLength);
  if (r.Overrun() || (flags1 & 0xC0) != 0x80) return false;
  *pts = -1;
  if ((flags2 >> 6) >= 2) {
    uint64_t value = uint64_t(header.U8() >> 1 & 7) << 30;
    value |= uint64_t(header.U16() >> 1) << 15;
    value |= header.U16() >> 1;
    if (header.Overrun()) return false;
    *pts = int64_t(value) * 300;
  }
  *payloadOffset = r.Position();
  return true;
}

void ProgramStreamScanner::FinishPes() {
  size_t offset = 0;
  int64_t pts = -1;
  if (!ParsePesHeader(packet_.get(), count_, &offset, &pts)) return;
  const uint8_t* payload = packet_.get() + offset;
  size_t size = count_ - offset;
  if (state_ == State::Video) {
    AppendVideo(payload, size, pts);
    return;
  }
  if (size < 1) return;
  if (payload[0] == 0x80) {
    if (size < 4) return;
    AppendAc3(payload + 4, size - 4, pts);
  } else if (payload[0] == 0x1F) {
    AppendText(payload + 1, size - 1, pts);
  }
}
