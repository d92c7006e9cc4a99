// Recording from the guide: a timer for a programme of a grid, once, daily, weekly, Monday to
// Friday, or as the viewer sets it in "Set Timer".
#pragma once

#include <windows.h>

#include <cstdint>

#include "tables/store/tune_request.h"

struct GuideEvent;

// The record menu's commands (menu 151) for a programme, its channel's tune request taken from
// the channel list by `channelKey`. Nothing happens when the channel has left the list. Returns
// whether a timer was added.
bool RecordFromGuide(HWND owner, int command, const GuideEvent& programme, uint64_t channelKey);
// A once timer of the programme on `channel` (the guide's own record command).
bool RecordOnce(const GuideEvent& programme, const TuneRequest& channel);
