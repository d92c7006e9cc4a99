// "Channel Properties" (template 116): what the broadcast tables say about the channel being
// watched. Read-only; a channel that is not in the list leaves the template's texts.
#pragma once

#include <windows.h>

// DialogBoxParamW(IDD_CHANNEL_PROPERTIES, owner, ChannelPropertiesDlgProc, 0); returns 0.
INT_PTR CALLBACK ChannelPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
