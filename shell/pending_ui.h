// Stand-ins for the engine steps that the main window calls but that the program does not have
// yet. Each one shows nothing (or answers E_NOTIMPL), so start-up and every
// command run without them; each is replaced by the real routine as it arrives. Calls are noted
// in a log that tests may attach.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CBDAFilterGraph;

namespace pending_ui {

// Null: calls are not noted.
void SetCallLog(std::vector<std::string>* log);

// Stops the tuner graph (the diagnostic "Stop Sink Graph" command).
HRESULT StopTunerGraph(CBDAFilterGraph& graph);

}  // namespace pending_ui
