/*
 * Pairs each configured tuner with the present devices of the same display name and makes an
 * engine for each match. The device list and the engine maker are function pointers that can be
 * replaced, and creation reads both. Engines fill manager.graphs from the front without gaps.
 * Creation zeroes the count without destroying anything, so existing engines must go through
 * DestroyTunerGraphs first.
 */
#include "app/tuner_graphs.h"

#include "app/bda_filter_graph.h"
#include "app/error_box.h"

namespace {

PresentTunerSource g_presentTuners = nullptr;

CBDAFilterGraph* NewGraph() { return new CBDAFilterGraph(); }
TunerGraphFactory g_factory = NewGraph;

// Compares up to the first common terminator, or all 256 characters, so an unterminated name is
// never read past its array.
bool SameName(const char16_t (&a)[256], const char16_t (&b)[256]) {
  for (size_t i = 0; i < 256; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

void SetPresentTunerSource(PresentTunerSource source) { g_presentTuners = source; }

void SetTunerGraphFactory(TunerGraphFactory factory) { g_factory = factory ? factory : NewGraph; }

void CreateTunerGraphs(TunerManager& manager) {
  ResetGraphNumbering();
  const std::vector<TunerEntry> present = g_presentTuners ? g_presentTuners() : std::vector<TunerEntry>();
  manager.graphCount = 0;
  for (uint32_t i = 0; i < manager.tunerCount && i < kMaxTuners; ++i) {
    const TunerEntry& configured = manager.tuners[i];
    for (const TunerEntry& device : present) {
      // Two configured entries naming one device each get an engine; the table holds 16.
      if (manager.graphCount >= kMaxTuners) return;
      if (!SameName(configured.DisplayName, device.DisplayName)) continue;
      CBDAFilterGraph* graph;
      try {
        graph = g_factory();
      } catch (const char* text) {
        ShowErrorBox("%s", text);
        // Nothing was stored, so the next engine takes this slot.
        continue;
      }
      manager.graphs[manager.graphCount++] = graph;
      graph->currentChannel = manager.options.LastChannel;
      for (size_t k = 0; k < 128; ++k) graph->friendlyName[k] = wchar_t(configured.FriendlyName[k]);
      for (size_t k = 0; k < 256; ++k) graph->displayName[k] = wchar_t(configured.DisplayName[k]);
      // A source name that fills its array has no terminator of its own.
      graph->friendlyName[127] = graph->displayName[255] = L'\0';
    }
  }
}

void DestroyTunerGraphs(TunerManager& manager) {
  for (uint32_t i = 0; i < manager.graphCount && i < kMaxTuners; ++i) {
    // An engine whose graph thread did not stop stays allocated for that thread.
    CBDAFilterGraph::Destroy(manager.graphs[i]);
    manager.graphs[i] = nullptr;
  }
}
