/*
 * Builds caption user data and splices it into an MPEG-2 video elementary stream held in memory.
 * PopOnCaption produces byte pairs with parity from OddParity, and CaptionUserData wraps
 * constructs that can carry such pairs. InjectPictureUserData copies the stream through in order
 * and asks its callback for the bytes to add, by display index.
 */
#include "tests/tools/caption_injection.h"

namespace {

constexpr uint8_t kPictureStart = 0x00, kUserDataStart = 0xB2, kExtensionStart = 0xB5, kGroupStart = 0xB8;

}  // namespace

uint8_t OddParity(uint8_t c) {
  int ones = 0;
  for (int b = 0; b < 7; ++b) ones += (c >> b) & 1;
  // Bit 7 is set when the low seven bits hold an even number of ones: 0x41 has two and becomes
  // 0xC1, while 0x2C has three and stays 0x2C.
  return uint8_t((c & 0x7F) | ((ones & 1) ? 0 : 0x80));
}

Bytes CaptionUserData(const std::vector<CcConstruct>& constructs) {
  Bytes out = {0x00, 0x00, 0x01, kUserDataStart, 'G', 'A', '9', '4', 0x03};
  out.push_back(uint8_t(0x40 | (constructs.size() & 0x1F)));  // process_cc_data_flag, cc_count
  out.push_back(0xFF);                                        // em_data
  for (const CcConstruct& c : constructs) {
    out.push_back(c.head);
    out.push_back(c.first);
    out.push_back(c.second);
  }
  out.push_back(0xFF);  // marker_bits
  return out;
}

Bytes InjectPictureUserData(const Bytes& es, const std::function<Bytes(int display)>& userData, int* pictures) {
  std::vector<size_t> codes;
  // Stopping five bytes short keeps es[c + 3] to es[c + 5] readable for every recorded position.
  for (size_t i = 0; i + 5 < es.size(); ++i)
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) codes.push_back(i);

  Bytes out;
  out.reserve(es.size() + es.size() / 8);
  size_t copied = 0;
  int coded = 0, groupBase = 0, display = -1;
  bool inPicture = false;
  for (size_t c : codes) {
    const uint8_t code = es[c + 3];
    // This comes before the new code is handled, because display still belongs to the picture
    // whose headers just ended.
    if (inPicture && code != kExtensionStart && code != kUserDataStart) {
      // The picture's own extensions and user data end here: the new user data goes after them.
      out.insert(out.end(), es.begin() + long(copied), es.begin() + long(c));
      copied = c;
      const Bytes data = userData(display);
      out.insert(out.end(), data.begin(), data.end());
      inPicture = false;
    }
    if (code == kGroupStart) {
      groupBase = coded;
    } else if (code == kPictureStart) {
      // Ten bits, counted from the start of the group: bytes 0x00 0x80 give 2, and in a group that
      // opens after 12 coded pictures the display index is 14.
      const int temporalReference = es[c + 4] << 2 | es[c + 5] >> 6;
      display = groupBase + temporalReference;
      ++coded;
      inPicture = true;
    }
  }
  out.insert(out.end(), es.begin() + long(copied), es.end());
  if (pictures) *pictures = coded;
  return out;
}

std::vector<std::pair<uint8_t, uint8_t>> PopOnCaption(const std::string& text) {
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
  auto control = [&](uint8_t a, uint8_t b) {
    for (int i = 0; i < 2; ++i) pairs.emplace_back(OddParity(a), OddParity(b));
  };
  control(0x14, 0x20);  // resume caption loading
  control(0x14, 0x2E);  // erase non-displayed memory
  control(0x14, 0x70);  // preamble: row 15, white, indent 0
  for (size_t i = 0; i < text.size(); i += 2) {
    // A text of odd length pairs its last character with 0, which OddParity turns into 0x80.
    const uint8_t second = i + 1 < text.size() ? uint8_t(text[i + 1]) : 0;
    pairs.emplace_back(OddParity(uint8_t(text[i])), OddParity(second));
  }
  control(0x14, 0x2F);  // end of caption: show it
  return pairs;
}
