// The channel info decoder over any bytes: every read stays inside them, and what it decodes
// encodes within the largest sample and decodes back to the same texts and numbers.
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/channel_info_codec.h"

namespace {

bool Same(const ChannelInfoRecord& a, const ChannelInfoRecord& b) {
  auto text = [](const char16_t* s) { return std::u16string(s); };
  return a.physicalChannel == b.physicalChannel && a.major == b.major && a.minor == b.minor &&
         a.signalQuality == b.signalQuality && text(a.channelName) == text(b.channelName) &&
         text(a.title) == text(b.title) && text(a.timeLine) == text(b.timeLine) &&
         text(a.extraText) == text(b.extraText) && text(a.description) == text(b.description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);  // a buffer of exactly the input's size
  ChannelInfoRecord record = {};
  DecodeChannelInfo(record, exact.data(), exact.size());
  uint8_t out[kChannelInfoMaxBytes];
  size_t n = EncodeChannelInfo(record, out);
  if (n > kChannelInfoMaxBytes) std::abort();
  ChannelInfoRecord again = {};
  DecodeChannelInfo(again, out, n);
  if (!Same(record, again)) std::abort();
  return 0;
}
