// The "Channels" dialog (template 102): the channel map and modulation of the current tuner, the
// scan of a range of physical channels, every known channel in a tree with a check box (checked:
// offered by channel up/down and the guide), and emptying the channel list. Modal; it works on
// the current graph and does nothing without one. It writes nothing but "PSIP.txt" (at the end
// of a scan's range and on Stop).
#pragma once

#include <windows.h>

// DialogBoxParamW(IDD_CHANNELS, owner, ChannelScanDlgProc, 0); returns 0.
INT_PTR CALLBACK ChannelScanDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
