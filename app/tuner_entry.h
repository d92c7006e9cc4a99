// A configured tuner: what the device enumerators return and the tuner table holds.
#pragma once

#include <cstdint>

struct TunerEntry {
  char16_t FriendlyName[128];  // the device's "FriendlyName"
  char16_t DisplayName[256];   // the moniker's display name, to bind the device again
};
static_assert(sizeof(TunerEntry) == 768);
