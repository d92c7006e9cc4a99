#pragma once

#include <cstddef>
#include <cstdint>

// One uncompressed multiple-string segment in its mode, into at most `capacity` UTF-16 units (no
// terminator); returns the units written. Modes 0x00-0x06, 0x09-0x10, 0x20-0x27 and 0x30-0x33
// select the Unicode page of each byte, 0x3E is SCSU, 0x3F is big-endian UTF-16 (an odd last
// byte is ignored); any other mode gives "?" for each byte.
size_t DecodeUncompressedSegment(char16_t* dest, size_t capacity, const uint8_t* bytes, size_t count, uint8_t mode);

// Whether DecodeUncompressedSegment reads the mode (any other gives "?" for each byte).
bool IsReadableMode(uint8_t mode);
