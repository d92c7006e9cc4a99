// ATSC A/53 captions in MPEG-2 video: "GA94" cc_data user data built from EIA-608 byte pairs,
// inserted after each picture's own extensions and user data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One cc_data construct: the marker/valid/type byte (0xFC a field-1 pair, 0xFD field 2, 0xFE and
// 0xFF DTVCC, cc_valid 0 when bit 2 is clear) and its two bytes.
struct CcConstruct {
  uint8_t head, first, second;
};

uint8_t OddParity(uint8_t c);

// The user_data of one picture: start code, "GA94", cc_data with its constructs, marker bits.
Bytes CaptionUserData(const std::vector<CcConstruct>& constructs);

// Inserts `userData(display index)` into every picture of `es` and returns the new stream; an
// empty result of the callback inserts nothing. `pictures` counts the pictures seen.
Bytes InjectPictureUserData(const Bytes& es, const std::function<Bytes(int display)>& userData,
                            int* pictures = nullptr);

// A pop-on caption in channel 1 (EIA-608): erase the hidden memory, place row 15, the text,
// swap memories; control codes sent twice as broadcasters do. Field-1 pairs with parity.
std::vector<std::pair<uint8_t, uint8_t>> PopOnCaption(const std::string& text);
