#pragma once

#include <cstddef>
#include <cstdint>

// The name of an ATSC service_type (6 bits). A reserved value is formatted "0x%02X - [Reserved]"
// into the caller's buffer, which is then returned.
const char* GetServiceTypeName(uint8_t serviceType, char* buffer, size_t capacity);
