#include "shell/pending_ui.h"

#include <cstdio>

namespace pending_ui {

namespace {

std::vector<std::string>* g_log = nullptr;

void Note(const char* text) {
  if (g_log) g_log->emplace_back(text);
}

}  // namespace

void SetCallLog(std::vector<std::string>* log) { g_log = log; }

void StepVolume(int step) {
  char text[32];
  std::snprintf(text, sizeof text, "StepVolume(%d)", step);
  Note(text);
}

HRESULT SkipBy(CBDAFilterGraph&, LONGLONG delta) {
  char text[48];
  std::snprintf(text, sizeof text, "SkipBy(%lld)", static_cast<long long>(delta));
  Note(text);
  return E_NOTIMPL;
}

HRESULT StopTunerGraph(CBDAFilterGraph&) {
  Note("StopTunerGraph");
  return E_NOTIMPL;
}

}  // namespace pending_ui
