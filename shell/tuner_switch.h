// Viewing another tuner, and coming back to live viewing after the window was sent to the
// background.
#pragma once

#include <windows.h>

// The next tuner becomes current and is viewed through its time-shift buffer. Always 0.
int SwitchToNextTuner();
// Shows the main window and restarts viewing on the current graph through the time-shift
// buffer.
HRESULT ResumeLiveView();
