// Graph events of the application's own sinks (EC_USER-based). The tuner graph's event handler
// turns them into the error box on the UI thread.
#pragma once

#include <windows.h>
#include <evcode.h>

// A sink's disk ran full: the sink closed its file and drops what comes until it is given a new
// file name or the graph is restarted. Raised once per failure; param1 the write's HRESULT.
constexpr long EC_DUMP_DISK_FULL = EC_USER + 0x107;
