#pragma once

#include <cstdint>

// The name of a program map table's stream_type (only its low 8 bits count); "unknown" for any
// type without one.
const char* GetStreamTypeName(unsigned streamType);
