#include "shell/pending_ui.h"

namespace pending_ui {

namespace {

std::vector<std::string>* g_log = nullptr;

void Note(const char* text) {
  if (g_log) g_log->emplace_back(text);
}

}  // namespace

void SetCallLog(std::vector<std::string>* log) { g_log = log; }

HRESULT StopTunerGraph(CBDAFilterGraph&) {
  Note("StopTunerGraph");
  return E_NOTIMPL;
}

}  // namespace pending_ui
