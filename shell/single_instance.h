// One running copy per instance name. The running copy is found by its main window (class and
// title); a named mutex per title, taken before the window exists, closes the gap while a copy
// starts: a second copy started meanwhile waits for the first one's window instead of starting
// beside it.
#pragma once

#include <windows.h>

enum class InstanceCheck { Run, Exit };

// Run: this copy is the running one and holds `*mutex` (null when no mutex could be made) until
// ReleaseInstanceMutex. Exit: another copy runs; it was sent WM_COMMAND 40151 when its window
// appeared within `waitMs`, and this copy ends. When the other copy ends during the wait, this
// one runs.
InstanceCheck CheckSingleInstance(const wchar_t* title, DWORD waitMs, HANDLE* mutex);
void ReleaseInstanceMutex(HANDLE mutex);

// How long a second copy waits for the first one's window.
constexpr DWORD kInstanceWaitMs = 10000;
