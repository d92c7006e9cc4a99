// The status display's text: what the player does ("Play", "Pause", "FF 4X", ...) followed by the
// time behind live (time-shift buffer) or the position and length (recording).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlaybackStatus {
  int playerState;  // 2 time-shift buffer, 3 recording; other values show no time
  int filterState;  // 0 stopped, 1 paused, 2 running; other values read "not set"
  double rate;
  bool havePositions;                 // current, earliest and latest were read
  int64_t current, earliest, latest;  // 100-ns units
};

// Writes the text (NUL-terminated, cut to fit) into `out`.
void FormatStatusText(const PlaybackStatus& status, wchar_t* out, size_t capacity);
