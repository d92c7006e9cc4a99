// The text of an ATSC multiple_string_structure (A/65 6.10): only the first string is decoded,
// whatever its language. Every caller gives the structure's byte count (title_length, descriptor
// length, section end); nothing past it is read, whatever the counts inside say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/text/multiple_string_structure.h"

// Into UTF-16: writes at most capacity - 1 units and the NUL; returns the units written plus one
// (1 for an empty structure). A capacity of 0 writes nothing and returns 0.
size_t DecodeMultipleString(char16_t* dest, size_t capacity, const MultipleStringStructure& text);
// The same from the structure's bytes: the whole segments before any fault are decoded.
size_t DecodeMultipleString(char16_t* dest, size_t capacity, const uint8_t* source, size_t sourceSize);

// Whether every segment of the first string is in a compression and mode that DecodeMultipleString
// reads: no compression in a mode of Unicode pages, SCSU or UTF-16, or one of the two Huffman
// tables. Another segment would come out skipped or as "?" units, so a caller can keep the text
// it has instead. A structure without strings or segments is readable (an empty text).
bool IsReadableFirstString(const MultipleStringStructure& text);

// Into 8-bit text: uncompressed segments only in mode 0x00 (copied byte for byte), Huffman
// segments as decoded; the same limits and result.
size_t DecodeMultipleStringAnsi(char* dest, size_t capacity, const MultipleStringStructure& text);
size_t DecodeMultipleStringAnsi(char* dest, size_t capacity, const uint8_t* source, size_t sourceSize);
