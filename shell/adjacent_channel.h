// Channel up and down: the next or previous enabled channel in channel-key order, wrapping
// around. A current channel that is not listed (or not enabled) takes its place in that order
// for the step; with no other enabled channel the current one is the answer.
#pragma once

#include "tables/store/tune_request.h"

// direction 1 is up; any other value is down.
TuneRequest GetAdjacentChannel(const TuneRequest& current, int direction);
