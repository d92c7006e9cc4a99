// Every validator on any bytes: none may read past them, and a section one accepts must be
// whole.
#include <cstdlib>
#include <vector>

#include "tables/section_validators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the end.
  std::vector<uint8_t> copy(data, data + size);
  const uint8_t* s = copy.empty() ? nullptr : copy.data();
  bool (*const checks[])(const uint8_t*, size_t) = {ValidatePat, ValidateMgt, ValidateVct, ValidateAtscEit,
                                                    ValidatePmt, ValidateStt, ValidateEtt, ValidateSectionLength};
  for (auto check : checks) {
    if (!s) continue;
    if (check(s, size) && size != SectionLength(s) + 3) std::abort();
  }
  return 0;
}
