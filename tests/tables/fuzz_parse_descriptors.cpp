// Any bytes as an event's descriptor loop: the rating text stays inside its buffer and is
// always terminated.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tables/sections/parse_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t capacity = data[0] % 40;
  std::vector<uint8_t> loop(data + 1, data + size);
  std::vector<char> rating(capacity);
  ParseDescriptors(loop.data(), int(loop.size()), rating.data(), capacity);
  if (capacity && strnlen(rating.data(), capacity) >= capacity) std::abort();
  return 0;
}
