// "Edit Channel" (template 174), behind the Channels dialog's "Add Channel" button: demodulator
// mode, channel map, physical channel, PIDs, name and virtual channel number. While it is open
// the graph thread's scan messages come here and a running scan goes on in it; the dialog that
// had them before gets them back when it closes.
#pragma once

#include <windows.h>

// DialogBoxParamW(IDD_EDIT_CHANNEL, owner, EditChannelDlgProc, 0); returns 0.
INT_PTR CALLBACK EditChannelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
