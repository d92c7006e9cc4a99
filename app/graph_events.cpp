/*
 * Empties the event queues of the current graph's player and tuner filter graphs and reacts to a
 * few codes. Both handlers pass a lambda to DrainEvents, which fetches, traces, dispatches and
 * frees each event. Reactions go through the engine hooks, where a null entry is skipped, through
 * commands sent to the main window, or through a warning box.
 */
#include "app/graph_events.h"

#include <control.h>
#include <evcode.h>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "common/format_text.h"
#include "app/graph_event_name.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "filters/sink_events.h"

namespace {

// Left out of the trace only; the event is still dispatched and freed.
constexpr long kIgnoredSourceEvent = 0x8065;
constexpr long kTimeHole = 806, kStaleFileDeleted = 808, kContentBecomingStale = 809, kRateChanged = 813;

// Null without a manager or with an index out of range. The callers test the result, which also
// covers an empty slot.
CBDAFilterGraph* CurrentGraph() {
  if (!g_tunerManager || g_tunerManager->currentGraph >= g_tunerManager->graphCount) return nullptr;
  return g_tunerManager->graphs[g_tunerManager->currentGraph];
}

void ShowStatus() {
  if (g_EngineHooks.showStatusOsd) g_EngineHooks.showStatusOsd();
}

// The size is read first because the window is placed from the picture's new size.
void FollowVideoSize(CBDAFilterGraph& graph) {
  if (g_EngineHooks.readVideoSize) g_EngineHooks.readVideoSize(graph);
  if (g_EngineHooks.placeVideoWindow) g_EngineHooks.placeVideoWindow();
}

// A sink could not write: a full disk stops it and says so; any other failure (access denied, a
// lost network drive) names its error and claims no stop, for not every one stops the sink (a
// time-shift list that cannot be replaced is reported while the ring goes on).
void ReportSinkFailure(HRESULT error) {
  constexpr char kClearing[] = "You must set a new dump file name or restart the graph to clear this filter error.";
  // Two Win32 codes mean a full disk, 112 and 39; as HRESULTs they are 0x80070070 and 0x80070027.
  const bool full = error == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || error == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
  char text[kErrorBoxChars + 1];
  if (full)
    FormatText(text, sizeof text,
               "The disk containing dump file has run out of space, so the dump filter has been stopped.\r\n\r\n%s",
               kClearing);
  else
    FormatText(text, sizeof text, "The dump filter could not write its file. Error: %s\r\n\r\n%s",
               GetHResultName(error), kClearing);
  ShowWarningBox("Dump Filter failure", text);
}

// Takes every pending event; `react` gets each one with its first parameter.
template <typename React>
HRESULT DrainEvents(IGraphBuilder* graph, const char* traceFormat, long skipTrace, React react) {
  // This reference also keeps the filter graph alive should a reaction release the graph being
  // drained.
  IMediaEventEx* events = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  if (FAILED(hr)) return hr;
  long code;
  LONG_PTR first, second;
  // The timeout of 0 makes GetEvent return at once, with E_ABORT when the queue is empty. The loop
  // therefore ends on a failure code, and that is what the caller gets after a normal drain.
  while (SUCCEEDED(hr = events->GetEvent(&code, &first, &second, 0))) {
    if (code != skipTrace) {
      // Room for the text of an unknown code, which is formatted here.
      char name[40];
      Trace(traceFormat, GetGraphEventName(code, name, sizeof name), int(first), int(second));
    }
    react(code, first);
    // Parameters can hold strings or interfaces owned by the event, so they are freed only after
    // the reaction has used them.
    events->FreeEventParams(code, first, second);
  }
  events->Release();
  return hr;
}

}  // namespace

HRESULT HandleSourceGraphEvents() {
  CBDAFilterGraph* graph = CurrentGraph();
  // Without a player graph there is nothing to drain, and the answer is 0 rather than an error.
  if (!graph || !graph->playerGraph) return 0;
  return DrainEvents(graph->playerGraph, "source graph event code: %s\n Params: %d, %d\n", kIgnoredSourceEvent,
                     [graph](long code, LONG_PTR) {
                       switch (code) {
                         case EC_COMPLETE:
                           if (g_EngineHooks.onPlaybackComplete) g_EngineHooks.onPlaybackComplete(*graph);
                           break;
                         case EC_VIDEO_SIZE_CHANGED:
                         case EC_VMR_RENDERDEVICE_SET:
                           FollowVideoSize(*graph);
                           break;
                         case kTimeHole:
                           ShowStatus();
                           break;
                         case kStaleFileDeleted:
                         case kContentBecomingStale:
                           // Only a paused player is moved on before its content goes.
                           if (graph->playerRunState == 1) {
                             HWND main = g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr;
                             // SendMessageW returns only after the command is handled, so play is
                             // done before the rate command and the status display follow.
                             SendMessageW(main, WM_COMMAND, kCommandPlay, 0);
                             SendMessageW(main, WM_COMMAND, kCommandRateOne, 0);
                             ShowStatus();
                           }
                           break;
                         default:
                           break;
                       }
                     });
}

HRESULT HandleSinkGraphEvents() {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || !graph->tunerGraph) return 0;
  // Passing -1 as the code to skip means that 0x8065 is traced here, unlike in the source graph.
  return DrainEvents(graph->tunerGraph, "sink graph event code: %s\n Params: %d, %d\n", -1, [graph](long code,
                                                                                                 LONG_PTR first) {
    switch (code) {
      case EC_COMPLETE: {
        // These defaults are what the trace shows when the hook is missing.
        int state = 0;
        double rate = 0;
        bool transitioning = false;
        if (g_EngineHooks.getPlaybackState) g_EngineHooks.getPlaybackState(*graph, &state, &rate, &transitioning);
        static const char* const kStates[] = {"State_Stopped", "State_Paused", "State_Running"};
        // A state outside 0 to 2 is shown as stopped, which keeps the index inside the table.
        Trace("ec_complete status %s %f transitioning = %s", kStates[state >= 0 && state <= 2 ? state : 0], rate,
              transitioning ? "true" : "false");
        ShowStatus();
        break;
      }
      case EC_VIDEO_SIZE_CHANGED:
      case EC_VMR_RENDERDEVICE_SET:
        FollowVideoSize(*graph);
        break;
      case kRateChanged:
        ShowStatus();
        break;
      case EC_DUMP_DISK_FULL:
        // The event's first parameter carries the sink's error code, narrowed from pointer size to
        // 32 bits.
        ReportSinkFailure(HRESULT(first));
        break;
      default:
        break;
    }
  });
}
