/*
 * Decodes the ratings of a descriptor into two flat lists: the pairs of all regions lie back to
 * back in one, and a region refers to its own by first index and count.
 */
#include "tables/sections/content_advisory_descriptor.h"

#include "common/bounded_reader.h"

bool DecodeContentAdvisory(std::span<const uint8_t> data, ContentAdvisoryDescriptor& out) {
  out = ContentAdvisoryDescriptor{};
  BoundedReader r(data.data(), data.size());
  r.SkipBits(2);
  out.rating_region_count = uint8_t(r.Bits(6));
  for (unsigned i = 0; i < out.rating_region_count && r.Ok(); ++i) {
    RatingRegion region{};
    region.rating_region = r.U8();
    region.rated_dimensions = r.U8();
    if (r.Overrun()) break;
    // Regions with 3 and 2 pairs get first_pair 0 and 3.
    region.first_pair = uint16_t(out.pairs.size());
    for (unsigned j = 0; j < region.rated_dimensions; ++j) {
      RatedDimension pair{};
      pair.rating_dimension_j = r.U8();
      r.SkipBits(4);
      pair.rating_value = uint8_t(r.Bits(4));
      // This leaves only the pair loop, so the region is still added below, with the pairs counted
      // so far and no description.
      if (r.Overrun()) break;
      RatedDimension* entry = out.pairs.Add();
      if (!entry) return false;
      *entry = pair;
    }
    region.pair_count = uint16_t(out.pairs.size() - region.first_pair);
    if (r.Ok()) {
      BoundedReader description = r.Sub(r.U8());
      region.rating_description_text = {description.Data(), description.Size()};
    }
    RatingRegion* entry = out.regions.Add();
    if (!entry) return false;
    *entry = region;
  }
  return r.Ok() && r.AtEnd();
}
