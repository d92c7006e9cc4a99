// The content-advisory text of an event's descriptor loop.
#pragma once

#include <cstddef>
#include <cstdint>

// Walks the loop for its content_advisory_descriptors (tag 0x87) and writes the rating text of
// rating region 1 ("TV-PG,V"): the table texts of each region-1 rating, a "," between two
// dimensions of a region; other regions are skipped, since the table is region 1's. At most
// capacity - 1 bytes and always a NUL; an empty text when there is none or loopLength is 0 or
// less. A descriptor that runs past the loop is read as far as the loop goes. A capacity of 0
// writes nothing.
void ParseDescriptors(const uint8_t* loop, int loopLength, char* rating, size_t capacity);
