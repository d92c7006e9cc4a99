#pragma once

#include <cstddef>
#include <cstdint>

// The short name of a table ("PAT", "EIT", ...). Any other table_id is formatted "0x%2X" into
// the caller's buffer, which is then returned.
const char* GetTableName(uint8_t tableId, char* buffer, size_t capacity);
