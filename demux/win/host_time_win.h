// The host time sources of the push clock: QueryPerformanceCounter, GetTickCount, timeGetTime.
#pragma once

#include "demux/host_time.h"

CIHostTime* WindowsHostTime();
