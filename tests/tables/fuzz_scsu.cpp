// Any bytes as SCSU: the decoder stays inside both buffers (heap blocks of exact size).
#include <cstdlib>
#include <vector>

#include "tables/text/scsu_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t capacity = data[0];
  std::vector<uint8_t> source(data + 1, data + size);
  std::vector<char16_t> out(capacity);
  size_t n = DecodeScsu(out.data(), capacity, source.data(), source.size());
  if (n > capacity) std::abort();
  return 0;
}
