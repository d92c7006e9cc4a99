/*
 * Builds an event's rating text: walks the descriptor loop, decodes each content advisory and
 * appends the texts of its region 1 pairs to the caller's buffer, cutting what does not fit.
 */
#include "tables/sections/parse_descriptors.h"

#include <cstring>

#include "tables/sections/content_advisory_descriptor.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/text/rating_text.h"

namespace {

// The rating region whose table the texts are (A/65: region 1 is the United States).
constexpr uint8_t kUsRatingRegion = 1;

class RatingText {
 public:
  // The capacity must be at least 1, or the subtraction wraps. One byte is kept for the
  // terminating zero, so 32 bytes hold 31 characters.
  RatingText(char* out, size_t capacity) : out_(out), room_(capacity - 1) { out_[0] = 0; }
  void Append(const char* text) {
    size_t n = std::strlen(text);
    // length_ never exceeds room_, so the difference cannot wrap: with 28 of 31 used, a longer
    // text is cut to 3 characters.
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

void AppendRegionOne(const ContentAdvisoryDescriptor& advisory, RatingText& text) {
  for (const RatingRegion& region : advisory.regions) {
    if (region.rating_region != kUsRatingRegion) continue;
    bool first = true;
    for (const RatedDimension& pair : RegionPairs(advisory, region)) {
      if (!first) text.Append(",");
      first = false;
      text.Append(GetRatingText(pair.rating_dimension_j, pair.rating_value));
    }
  }
}

}  // namespace

void ParseDescriptors(const uint8_t* loop, int loopLength, char* rating, size_t capacity) {
  if (!rating || capacity == 0) return;
  // Made before the loop is checked, so a null or empty loop still leaves an empty string in the
  // buffer.
  RatingText text(rating, capacity);
  if (!loop || loopLength <= 0) return;
  DescriptorLoop descriptors({loop, size_t(loopLength)});
  Descriptor d;
  while (descriptors.Next(d)) {
    if (d.descriptor_tag != kContentAdvisoryTag) continue;
    ContentAdvisoryDescriptor advisory;
    DecodeContentAdvisory(d.data, advisory);  // what a cut descriptor holds still counts
    AppendRegionOne(advisory, text);
  }
}
