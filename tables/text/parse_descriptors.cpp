#include "tables/text/parse_descriptors.h"

#include <cstring>

#include "common/bounded_reader.h"
#include "tables/text/rating_text.h"

namespace {

constexpr uint8_t kContentAdvisoryTag = 0x87;

class RatingText {
 public:
  RatingText(char* out, size_t capacity) : out_(out), room_(capacity - 1) { out_[0] = 0; }
  void Append(const char* text) {
    size_t n = std::strlen(text);
    if (n > room_ - length_) n = room_ - length_;
    std::memcpy(out_ + length_, text, n);
    length_ += n;
    out_[length_] = 0;
  }

 private:
  char* out_;
  size_t room_;
  size_t length_ = 0;
};

void ReadContentAdvisory(BoundedReader body, RatingText& text) {
  unsigned regions = body.U8() & 0x3F;
  for (unsigned r = 0; r < regions && !body.Overrun(); ++r) {
    body.U8();  // rating_region: every region is read with the US table
    unsigned dimensions = body.U8();
    for (unsigned j = 0; j < dimensions; ++j) {
      uint8_t dimension = body.U8();
      uint8_t value = body.U8() & 0x0F;
      if (body.Overrun()) return;  // a dimension cut short adds nothing
      if (j > 0) text.Append(",");
      text.Append(GetRatingText(dimension, value));
    }
    body.Skip(body.U8());  // rating_description_length and its text
  }
}

}  // namespace

void ParseDescriptors(const uint8_t* loop, int loopLength, char* rating, size_t capacity) {
  if (!rating || capacity == 0) return;
  RatingText text(rating, capacity);
  if (!loop || loopLength <= 0) return;
  BoundedReader in(loop, size_t(loopLength));
  while (in.Remaining() >= 2) {
    uint8_t tag = in.U8();
    uint8_t length = in.U8();
    // A descriptor claiming more than the loop holds is read only as far as the loop goes.
    size_t size = length < in.Remaining() ? length : in.Remaining();
    const uint8_t* body = in.Take(size);
    if (tag == kContentAdvisoryTag) ReadContentAdvisory(BoundedReader(body, size), text);
  }
}
