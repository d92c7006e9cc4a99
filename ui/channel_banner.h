// The channel banner (what is on, the channel's number and name, picture size, signal, date and
// clock) and the description panel below it: borderless child dialogs of the main window laid
// over the picture, re-laid to the picture's height on every WM_SIZE.
#pragma once

#include <windows.h>

struct NowPlayingRecord;
class CBDAFilterGraph;

// Null while closed. The banner clears its own handle when it is destroyed; the description
// panel's handle is cleared by whoever destroys it (and by the panel itself as it goes).
extern HWND g_BannerWindow;
extern HWND g_DescriptionWindow;

// show: open the banner (and the description panel when withDescription) or refresh what they
// show. Not show: close both and leave channel-number entry.
void ShowChannelBanner(bool show, bool withDescription);
INT_PTR CALLBACK BannerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DescriptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What the banner announces for `graph`: the record the text stream carried with the pictures
// being played when the player is behind live or plays a recording, else the live one.
void GetBannerRecord(CBDAFilterGraph& graph, NowPlayingRecord* record);
