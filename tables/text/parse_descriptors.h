#pragma once

#include <cstddef>
#include <cstdint>

// Walks an event's descriptor loop for its content_advisory_descriptor (tag 0x87) and writes the
// rating text ("TV-PG,V"), at most capacity - 1 bytes and always a NUL; an empty text when there
// is none or loopLength is 0 or less. Every count and length inside is bounded by its descriptor
// and the loop. A capacity of 0 writes nothing.
void ParseDescriptors(const uint8_t* loop, int loopLength, char* rating, size_t capacity);
