// A descriptor loop (ISO/IEC 13818-1 2.6): descriptor_tag, descriptor_length, then that many
// bytes, back to back. Read one descriptor at a time; each fills a plain Descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bounded_reader.h"

struct Descriptor {
  uint8_t descriptor_tag;
  uint8_t descriptor_length;
  std::span<const uint8_t> data;  // the descriptor's bytes that the loop holds

  // All descriptor_length bytes are there.
  bool Whole() const { return data.size() == descriptor_length; }
};

class DescriptorLoop {
 public:
  explicit DescriptorLoop(std::span<const uint8_t> loop) : reader_(loop.data(), loop.size()) {}

  // The next descriptor, false at the end of the loop. A descriptor whose bytes run past the loop
  // is given cut to what the loop holds and ends the walk; a lone byte at the end is no
  // descriptor. Either leaves Ok() false.
  bool Next(Descriptor& out) {
    if (reader_.AtEnd()) return false;
    out.descriptor_tag = reader_.U8();
    out.descriptor_length = reader_.U8();
    if (reader_.Overrun()) return false;
    BoundedReader body = reader_.Sub(out.descriptor_length);
    out.data = {body.Data(), body.Size()};
    return true;
  }

  // Every descriptor so far was whole.
  bool Ok() const { return reader_.Ok(); }

 private:
  BoundedReader reader_;
};
