#include "plinth/caption_extractor.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kUserDataStartCode = 0x1B2;
constexpr uint32_t kExtensionStartCode = 0x1B5;
// NextStartCode found none before the unit's end (the unit's own terminator lies there).
constexpr uint32_t kUnitEnd = 0;

constexpr uint32_t kGa94 = 0x47413934;
constexpr int kCcDataTypeCode = 3;

constexpr int kFrame = 3;
constexpr int kBPicture = 3;

bool IsReference(int coding_type) { return coding_type == 1 || coding_type == 2; }

}  // namespace

std::unique_ptr<CCaptionExtractor> CCaptionExtractor::Create(ICaptionSink* sink, size_t buffer_size) {
  if (buffer_size < 16) return nullptr;
  uint8_t* buffer = new (std::nothrow) uint8_t[buffer_size];
  if (!buffer) return nullptr;
  CCaptionExtractor* extractor = new (std::nothrow) CCaptionExtractor(sink, buffer, buffer_size);
  if (!extractor) {
    delete[] buffer;
    return nullptr;
  }
  return std::unique_ptr<CCaptionExtractor>(extractor);
}

CCaptionExtractor::CCaptionExtractor(ICaptionSink* sink, uint8_t* buffer, size_t size)
    : sink_(sink), buffer_(buffer), capacity_(size) {}

CCaptionExtractor::~CCaptionExtractor() { delete[] buffer_; }

void CCaptionExtractor::FeedByte(uint8_t byte) {
  shift_ = (shift_ << 8) | byte;
  if ((shift_ & 0xFFFFFF00u) == 0x100u) OnStartCode(byte);
  if (sequence_count_ == 0) return;
  if (write_index_ >= capacity_ && !MakeRoom()) return;
  buffer_[write_index_++] = byte;
}

void CCaptionExtractor::Feed(const uint8_t* data, size_t size) {
  size_t i = 0;
  // The first bytes may finish a start code begun in the previous run.
  while (i < size && i < 3) FeedByte(data[i++]);
  while (i < size) {
    // Find the first byte at or after i that completes 00 00 01 xx: every byte before it can be
    // stored in bulk, since no start code ends among them.
    size_t next = size;
    const uint8_t* p = data + i - 1;
    const uint8_t* last = data + size - 1;  // a 0x01 here would complete a code in the next run
    while (p < last) {
      p = static_cast<const uint8_t*>(std::memchr(p, 0x01, size_t(last - p)));
      if (!p) break;
      if (p[-1] == 0 && p[-2] == 0) {
        next = size_t(p - data) + 1;
        break;
      }
      ++p;
    }
    if (next > i) {
      size_t run = next - i;
      const uint8_t* bytes = data + i;
      // The shift register as FeedByte would have left it after these bytes.
      if (run >= 4) {
        shift_ = uint32_t(bytes[run - 4]) << 24 | uint32_t(bytes[run - 3]) << 16 | uint32_t(bytes[run - 2]) << 8 |
                 bytes[run - 1];
      } else {
        for (size_t k = 0; k < run; ++k) shift_ = (shift_ << 8) | bytes[k];
      }
      if (sequence_count_ != 0) StoreRun(bytes, run);
      i = next;
    }
    if (i < size) FeedByte(data[i++]);
  }
}

void CCaptionExtractor::StoreRun(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (write_index_ >= capacity_ && !MakeRoom()) return;
    size_t take = capacity_ - write_index_;
    if (take > size) take = size;
    std::memcpy(buffer_ + write_index_, data, take);
    write_index_ += take;
    data += take;
    size -= take;
  }
}

// The buffer is full. Only the bytes from the oldest unit still to be parsed onward are needed
// (and the last three, which may begin a start code); move them to the front. When that unit
// alone fills the buffer it is dropped and framing waits for the next sequence header.
bool CCaptionExtractor::MakeRoom() {
  size_t oldest = write_index_ >= 3 ? write_index_ - 3 : 0;
  if (sequence_picture_number_ == 0) oldest = sequence_start_;  // its header may still be parsed
  if (gop_pending_ && gop_start_ < oldest) oldest = gop_start_;
  if (picture_pending_ && picture_start_ < oldest) oldest = picture_start_;
  if (oldest == 0) {
    sequence_count_ = 0;
    picture_pending_ = false;
    gop_pending_ = false;
    sequence_picture_number_ = 0;
    write_index_ = 0;
    return false;
  }
  std::memmove(buffer_, buffer_ + oldest, write_index_ - oldest);
  write_index_ -= oldest;
  if (gop_pending_) gop_start_ -= oldest;
  if (picture_pending_) picture_start_ -= oldest;
  return true;
}

void CCaptionExtractor::OnStartCode(uint8_t code) {
  // The unit being finished ends where this start code's 00 00 01 begins.
  switch (code) {
    case 0x00:
      if (sequence_count_ == 0) return;
      if (gop_pending_) FinishGop(write_index_ - 3);
      if (picture_pending_) FinishPicture(write_index_ - 3);
      picture_pending_ = true;
      latched_time_ = sink_->LatestSampleTime();
      picture_start_ = write_index_ - 3;
      return;
    case 0xB3:
      if (picture_pending_) FinishPicture(write_index_ - 3);
      if (gop_pending_) FinishGop(write_index_ - 3);
      EndSequence();
      sequence_count_ = 1;
      sequence_picture_number_ = 0;
      buffer_[0] = 0x00;
      buffer_[1] = 0x00;
      buffer_[2] = 0x01;
      write_index_ = 3;
      sequence_start_ = 0;
      return;
    case 0xB7:
      if (picture_pending_) FinishPicture(write_index_ - 3);
      if (gop_pending_) FinishGop(write_index_ - 3);
      EndSequence();
      return;
    case 0xB8:
      if (sequence_count_ == 0) return;
      if (gop_pending_) FinishGop(write_index_ - 3);
      if (sequence_picture_number_ == 0) {
        SetUnitBuffer(sequence_start_, write_index_ - 3 - sequence_start_);
        ParseSequenceHeader();
        InitializeSequence();
      }
      gop_pending_ = true;
      gop_start_ = write_index_ - 3;
      return;
    default:
      return;
  }
}

void CCaptionExtractor::FinishGop(size_t end) {
  SetUnitBuffer(gop_start_, end - gop_start_);
  ParseGopHeader();
  gop_pending_ = false;
}

void CCaptionExtractor::FinishPicture(size_t end) {
  SetUnitBuffer(picture_start_, end - picture_start_);
  ParsePictureHeader();
  ProcessPicture(sequence_picture_number_, latched_time_);
  if (!second_field_) ++sequence_picture_number_;
  picture_pending_ = false;
}

// Leaves the sequence: its last reference frame has not been shown yet.
void CCaptionExtractor::EndSequence() {
  if (sequence_count_ == 0) return;
  if (sequence_picture_number_ != 0) {
    if (second_field_) {
      sink_->Diagnostic(false, "last frame incomplete, not stored\n");
    } else {
      OutputPicture(future_);
    }
  }
  sequence_count_ = 0;
}

void CCaptionExtractor::EndOfStream() {
  if (picture_pending_) FinishPicture(write_index_);
  if (gop_pending_) FinishGop(write_index_);
  EndSequence();
  shift_ = 0xFFFFFFFF;
}

void CCaptionExtractor::Reset() {
  write_index_ = 0;
  shift_ = 0xFFFFFFFF;
  sequence_count_ = 0;
  picture_pending_ = false;
  picture_start_ = 0;
  gop_pending_ = false;
  gop_start_ = 0;
  sequence_start_ = 0;
  sequence_picture_number_ = 0;
  for (PictureRecord& record : records_) record.coding_type = 0;
  past_ = &records_[0];
  b_picture_ = &records_[1];
  future_ = &records_[2];
  current_ = nullptr;
  first_field_ = nullptr;
  // Pairs parsed before the reset belong to pictures that will never be processed.
  caption_count_ = 0;
}

// --- parsing, in place in the unit buffer

void CCaptionExtractor::SetUnitBuffer(size_t start, size_t length) { unit_ = BoundedReader(buffer_ + start, length); }

uint32_t CCaptionExtractor::NextStartCode() {
  unit_.AlignToByte();
  for (;;) {
    size_t left = unit_.Remaining();
    if (left < 4) {
      unit_.Skip(left);
      return kUnitEnd;
    }
    const uint8_t* p = unit_.Current();
    if (p[0] == 0 && p[1] == 0 && p[2] == 1) return 0x100u | p[3];
    // Skip ahead to the next 0x01 that could end 00 00 01.
    const void* one = std::memchr(p + 3, 0x01, left - 3);
    if (!one) {
      unit_.Skip(left);
      return kUnitEnd;
    }
    unit_.Skip(size_t(static_cast<const uint8_t*>(one) - p) - 2);
  }
}

void CCaptionExtractor::ParseSequenceHeader() {
  unit_.U32();
  unit_.SkipBits(12 + 12 + 4 + 4 + 18 + 1 + 10 + 1);  // sizes, aspect, rate, bit rate, vbv, constrained
  if (unit_.Bit()) unit_.SkipBits(64 * 8);            // intra quantiser matrix
  if (unit_.Bit()) unit_.SkipBits(64 * 8);            // non-intra quantiser matrix
  ParseExtensionsAndUserData();
}

void CCaptionExtractor::ParseGopHeader() {
  unit_.U32();
  unit_.SkipBits(25 + 1 + 1);  // time_code, closed_gop, broken_link
  ParseExtensionsAndUserData();
}

void CCaptionExtractor::ParsePictureHeader() {
  unit_.U32();
  unit_.SkipBits(10);  // temporal_reference
  int type = int(unit_.Bits(3));
  if (unit_.Overrun()) return;  // header cut short: keep the previous picture's fields
  picture_coding_type_ = type;
  unit_.SkipBits(16);  // vbv_delay
  if (type == 2 || type == 3) unit_.SkipBits(1 + 3);
  if (type == 3) unit_.SkipBits(1 + 3);
  while (unit_.Bit()) unit_.SkipBits(8);  // extra_information_picture
  ParseExtensionsAndUserData();
}

void CCaptionExtractor::ParseExtensionsAndUserData() {
  for (uint32_t code = NextStartCode();; code = NextStartCode()) {
    if (code == kExtensionStartCode) {
      unit_.U32();
      ParseExtension();
    } else if (code == kUserDataStartCode) {
      unit_.U32();
      ExtractCaptionData();
    } else {
      return;
    }
  }
}

void CCaptionExtractor::ParseExtension() {
  int id = int(unit_.Bits(4));
  if (unit_.Overrun()) return;
  char text[64];
  switch (id) {
    case 1:  // sequence extension
      mpeg2_ = true;
      break;
    case 5: {  // sequence scalable extension
      uint32_t scalable_mode = unit_.Bits(2);
      if (!unit_.Overrun() && scalable_mode == 3) sink_->Diagnostic(true, "temporal scalability not implemented\n");
      break;
    }
    case 8: {                     // picture coding extension
      unit_.SkipBits(4 * 4 + 2);  // f_codes, intra_dc_precision
      int structure = int(unit_.Bits(2));
      if (!unit_.Overrun()) picture_structure_ = structure;
      break;
    }
    case 10:
      sink_->Diagnostic(true, "temporal scalability not supported\n");
      break;
    case 0:
    case 6:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      std::snprintf(text, sizeof text, "reserved extension start code ID %d\n", id);
      sink_->Diagnostic(true, text);
      break;
    default:  // 2, 3, 4, 7, 9: nothing needed for captions
      break;
  }
}

// ATSC A/53 picture user data: "GA94", type 3, then cc_count three-byte constructs. Only
// field-1 pairs of the 525-line signal are kept; the structure ends at the next start code.
void CCaptionExtractor::ExtractCaptionData() {
  do {
    if (unit_.U32() != kGa94 || unit_.Overrun()) break;
    if (unit_.U8() != kCcDataTypeCode || unit_.Overrun()) break;
    uint8_t flags = unit_.U8();
    int cc_count = flags & 0x1F;
    if (!(flags & 0x40) || cc_count == 0 || unit_.Overrun()) break;
    unit_.U8();  // em_data
    // Constructs cut short by a start code or the unit's end are not read.
    size_t left = unit_.Remaining();
    const uint8_t* p = unit_.Current();
    size_t usable = left;
    for (size_t k = 0; k + 2 < left; ++k) {
      if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
        usable = k;
        break;
      }
    }
    if (size_t(cc_count) * 3 > usable) cc_count = int(usable / 3);
    for (int i = 0; i < cc_count; ++i, p += 3) {
      bool valid = (p[0] & 0x04) != 0;
      int type = p[0] & 0x03;
      if (!valid || type != 0) continue;
      if (p[1] == 0x80 && p[2] == 0x80) continue;
      if (caption_count_ + 2 > kCaptionBytes) break;
      captions_[caption_count_++] = p[1];
      captions_[caption_count_++] = p[2];
    }
    unit_.Skip(size_t(cc_count) * 3);
  } while (false);
  NextStartCode();
}

void CCaptionExtractor::InitializeSequence() {
  if (!mpeg2_) picture_structure_ = kFrame;  // MPEG-1 has frame pictures only
}

// --- display order

void CCaptionExtractor::ProcessPicture(int picture_number, int64_t time) {
  if (picture_structure_ == kFrame && second_field_) {
    sink_->Diagnostic(false, "odd number of field pictures\n");
    second_field_ = false;
  }
  bool second = picture_structure_ != kFrame && second_field_;
  RotatePictureBuffers();

  // A second field adds its pairs to its first field's instead of replacing them.
  PictureRecord* record = current_;
  if (second && record == first_field_) {
    int room = kCaptionBytes - record->count;
    int take = caption_count_ < room ? caption_count_ : room;
    std::memcpy(record->bytes + record->count, captions_, size_t(take));
    record->count += take;
  } else {
    std::memcpy(record->bytes, captions_, size_t(caption_count_));
    record->count = caption_count_;
  }
  record->time = time;
  record->coding_type = picture_coding_type_;
  caption_count_ = 0;
  first_field_ = picture_structure_ != kFrame && !second ? record : nullptr;

  ReorderFrame(picture_number);
  if (picture_structure_ != kFrame) second_field_ = !second_field_;
}

void CCaptionExtractor::RotatePictureBuffers() {
  if (picture_coding_type_ == kBPicture) {
    current_ = b_picture_;
    return;
  }
  if (!second_field_) {
    PictureRecord* past = past_;
    past_ = future_;
    future_ = past;
  }
  current_ = future_;
}

void CCaptionExtractor::ReorderFrame(int picture_number) {
  if (picture_number == 0) return;
  if (picture_structure_ != kFrame && !second_field_) return;  // first field of a pair
  if (picture_coding_type_ == kBPicture) {
    // B pictures before two reference pictures since a reset have nothing to refer to.
    if (IsReference(past_->coding_type) && IsReference(future_->coding_type)) OutputPicture(b_picture_);
  } else {
    OutputPicture(past_);
  }
}

void CCaptionExtractor::OutputPicture(PictureRecord* record) {
  if (record->count == 0) return;
  DeliverCaptions(*record);
}

void CCaptionExtractor::DeliverCaptions(const PictureRecord& record) {
  CaptionSample sample;
  sample.start = record.time;
  sample.stop = record.time + 1;
  sample.media_start = int64_t(delivery_counter_);
  sample.media_stop = int64_t(delivery_counter_) + 1;
  sample.bytes = record.bytes;
  sample.count = record.count;
  if (!sink_->DeliverCaptions(sample)) return;

  auto minutes = [](int64_t t) { return (long long)(t / 600000000); };
  auto seconds = [](int64_t t) { return (long long)(t / 10000000 % 60); };
  auto millis = [](int64_t t) { return (long long)(t / 10000 % 1000); };
  int64_t delta = sample.start - last_start_;
  char line[128];
  std::snprintf(line, sizeof line, " %03lld:%02lld.%03lld-%03lld:%02lld.%03lld delta %03lld:%02lld.%03lld\n",
                minutes(sample.start), seconds(sample.start), millis(sample.start), minutes(sample.stop),
                seconds(sample.stop), millis(sample.stop), minutes(delta), seconds(delta), millis(delta));
  sink_->Diagnostic(false, line);
  last_start_ = sample.start;
  ++delivery_counter_;
}
