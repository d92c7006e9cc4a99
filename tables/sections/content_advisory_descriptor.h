// content_advisory_descriptor (A/65 6.9.4, tag 0x87): the ratings of an event, per region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"

constexpr uint8_t kContentAdvisoryTag = 0x87;

struct RatedDimension {
  uint8_t rating_dimension_j;
  uint8_t rating_value;  // 4 bits
};

struct RatingRegion {
  uint8_t rating_region;
  uint8_t rated_dimensions;  // as sent; the pairs that are there are in the descriptor's `pairs`
  uint16_t first_pair;
  uint16_t pair_count;
  std::span<const uint8_t> rating_description_text;  // a multiple_string_structure
};

struct ContentAdvisoryDescriptor {
  uint8_t rating_region_count = 0;  // 6 bits
  EntryList<RatingRegion, 63> regions;
  EntryList<RatedDimension, 127> pairs;  // every region's pairs, in order
};

// Decodes the descriptor's bytes. False when a count or length runs past them; the regions and
// the whole (dimension, value) pairs before that point are kept, and a region cut inside its
// pairs keeps those pairs.
bool DecodeContentAdvisory(std::span<const uint8_t> data, ContentAdvisoryDescriptor& out);

// The (dimension, value) pairs of one region.
inline std::span<const RatedDimension> RegionPairs(const ContentAdvisoryDescriptor& advisory,
                                                   const RatingRegion& region) {
  return {advisory.pairs.begin() + region.first_pair, region.pair_count};
}
