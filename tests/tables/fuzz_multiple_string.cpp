// Any bytes as a multiple_string_structure: the decoders stay inside the source and the
// destination (both heap blocks of exact size) and always terminate.
#include <cstdlib>
#include <vector>

#include "tables/text/multiple_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t capacity = data[0];
  std::vector<uint8_t> source(data + 1, data + size);
  std::vector<char16_t> wide(capacity);
  size_t n = DecodeMultipleString(wide.data(), capacity, source.data(), source.size());
  if (capacity == 0 ? n != 0 : (n < 1 || n > capacity || wide[n - 1] != 0)) std::abort();
  std::vector<char> narrow(capacity);
  n = DecodeMultipleStringAnsi(narrow.data(), capacity, source.data(), source.size());
  if (capacity == 0 ? n != 0 : (n < 1 || n > capacity || narrow[n - 1] != 0)) std::abort();
  return 0;
}
