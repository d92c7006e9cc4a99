#pragma once

#include <cstddef>

// The symbolic name of a filter-graph event code. Unknown codes are formatted into the caller's
// buffer ("EC_USER 0x%X" above 0x7FFF, else "Unknown event 0x%X"), which is then returned.
const char* GetGraphEventName(long code, char* buffer, size_t capacity);
