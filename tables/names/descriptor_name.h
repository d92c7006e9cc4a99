#pragma once

#include <cstdint>

// The name of a descriptor tag; "unknown_descr" for a tag without one.
const char* GetDescriptorName(uint8_t tag);
