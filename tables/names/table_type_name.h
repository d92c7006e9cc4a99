#pragma once

#include <cstddef>
#include <cstdint>

// The meaning of a master guide table's table_type (only its low 13 bits count). The EIT-k names
// are formatted "EIT-%d" into the caller's buffer, which is then returned.
const char* GetTableTypeName(uint16_t tableType, char* buffer, size_t capacity);
