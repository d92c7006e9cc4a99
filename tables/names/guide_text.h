#pragma once

// Writes the channel list with every channel's guide events to "Guide.txt" in the data folder:
// UTF-16 little-endian with a byte-order mark and CR LF line ends. The text is written beside an
// older file and moved over it once whole; false when it could not be written (the older file is
// then left as it was).
bool WriteGuideText();
bool WriteGuideTextTo(const wchar_t* path);
