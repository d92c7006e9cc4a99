/*
 * Parses the structure in one forward pass over a bounded reader. The kept segments are spans into
 * the caller's bytes, not copies, so those bytes must outlive the result.
 */
#include "tables/text/multiple_string_structure.h"

#include "common/bounded_reader.h"

bool DecodeMultipleStringStructure(std::span<const uint8_t> bytes, MultipleStringStructure& out) {
  out = MultipleStringStructure{};
  BoundedReader r(bytes.data(), bytes.size());
  out.number_strings = r.U8();
  for (unsigned i = 0; i < out.number_strings && r.Ok(); ++i) {
    const uint32_t language = r.U24();
    const unsigned numberSegments = r.U8();
    if (i == 0) out.ISO_639_language_code = language;
    for (unsigned k = 0; k < numberSegments && r.Ok(); ++k) {
      const uint8_t compressionType = r.U8();
      const uint8_t mode = r.U8();
      const size_t numberBytes = r.U8();
      // Take comes before the test on i because it also moves the reader past the segments that
      // are not kept.
      const uint8_t* data = r.Take(numberBytes);
      if (!data || i != 0) continue;
      if (MultipleStringSegment* segment = out.segments.Add())
        *segment = {compressionType, mode, std::span<const uint8_t>(data, numberBytes)};
    }
  }
  return r.Ok();
}
