#pragma once

// The name of a channel map number as the dialogs and "PSIP.txt" show it; "Unknown" otherwise.
const char* GetChannelMapName(int channelMap);
