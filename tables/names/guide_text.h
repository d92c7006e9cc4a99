#pragma once

// Writes the channel list with every channel's guide events to "Guide.txt" in the data folder:
// UTF-16 little-endian with a byte-order mark and CR LF line ends, replacing an older file.
// Returns false when the file could not be written.
bool WriteGuideText();
bool WriteGuideTextTo(const wchar_t* path);
