// The creation functions of the application's own filters that the tuner graph and the player
// chain insert, called directly (no COM registration). A filter whose creation function is
// null cannot be made: its step fails with its creation message. Tests may install others.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/unknown.h"

struct OwnFilterFactories {
  LPFNNewCOMObject networkProvider;  // CNetworkProvider
  LPFNNewCOMObject tee;              // CTee: "Smart Tee" and "Video Tee"
  LPFNNewCOMObject streamSink;       // CDump: "TS Sink"
  LPFNNewCOMObject demux;            // CMPEG2Demultiplexer: "Demux"
  LPFNNewCOMObject sectionBuffer;    // CPsiParserFilter
  LPFNNewCOMObject textSource;       // CTextSource
  LPFNNewCOMObject textRenderer;     // CTextOutFilter
  LPFNNewCOMObject mpeg2Source;      // CMPEG2Source: "MPEG-2 Source"
  LPFNNewCOMObject timeShiftSink;    // the own time-shift sink (recording format 0)
  LPFNNewCOMObject videoAnalyzer;    // its video analyzer
};

extern OwnFilterFactories g_OwnFilters;
// The factories of the filters this build has.
OwnFilterFactories DefaultOwnFilters();

// Calls a creation function and queries the new object: S_OK with a referenced interface,
// E_POINTER for a missing function or out pointer, E_FAIL when creation or the query fails.
HRESULT CreateFilterInstance(LPFNNewCOMObject create, LPUNKNOWN outer, REFIID iid, void** out);
