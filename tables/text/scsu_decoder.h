// Standard Compression Scheme for Unicode (Unicode Technical Standard #6), decoded to UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `count` bytes, from the scheme's initial state, into at most `capacity` units (no
// terminator); returns the units written. Characters above U+FFFF (windows beyond the BMP)
// become surrogate pairs, and a pair that does not fit is not started. Decoding stops at the end
// of the bytes, at a tag whose operands are missing, at a reserved tag or window offset, and
// when the room is used up.
size_t DecodeScsu(char16_t* dest, size_t capacity, const uint8_t* bytes, size_t count);
