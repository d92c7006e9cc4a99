#pragma once

// The content-advisory text of the US rating region for a rating dimension (0-7) and rating
// value (0-8); "" where none is given and for anything out of range.
const char* GetRatingText(unsigned dimension, unsigned value);
