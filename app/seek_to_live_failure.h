// A player over the time-shift buffer that could not be moved to live plays the buffer from
// where it was, far behind live with nothing else to tell the viewer so: the failure is shown,
// in the same words whether a mode change or a channel change asked for the seek.
#pragma once

#include <windows.h>

// The box, on the UI thread.
void ShowSeekToLiveFailure(HRESULT hr);
// From the graph thread: a failed seek is posted to the main window (WM_SEEK_TO_LIVE_FAILED),
// which shows it; the tune goes on without waiting for the box. A success posts nothing.
void PostSeekToLiveFailure(HRESULT hr);
