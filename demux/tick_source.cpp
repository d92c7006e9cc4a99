/*
 * Supplies one shared steady millisecond count cut to 32 bits, which wraps after about 49.7 days,
 * so callers compare ticks by unsigned difference.
 */
#include "demux/tick_source.h"

#include <chrono>

namespace {

class SteadyTickSource : public CTickSource {
 public:
  uint32_t Now() override {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return uint32_t(ms.count());
  }
};

}  // namespace

CTickSource* SystemTickSource() {
  static SteadyTickSource source;
  return &source;
}
