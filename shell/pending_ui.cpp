#include "shell/pending_ui.h"

#include <cstdio>

namespace pending_ui {

namespace {

std::vector<std::string>* g_log = nullptr;

void Note(const char* text) {
  if (g_log) g_log->emplace_back(text);
}

INT_PTR NoDialog(const char* name) {
  Note(name);
  return IDCANCEL;
}

}  // namespace

void SetCallLog(std::vector<std::string>* log) { g_log = log; }

HWND g_Guide = nullptr;

void ShowGuide() { Note("ShowGuide"); }
void CreateGuideViewState() {}

INT_PTR ShowChannelsDialog(HWND) { return NoDialog("ChannelsDialog"); }
INT_PTR ShowSetTimerDialog(HWND) { return NoDialog("SetTimerDialog"); }
INT_PTR ShowTimersDialog(HWND) { return NoDialog("TimersDialog"); }
INT_PTR ShowNextRecordTimeDialog(HWND) { return NoDialog("NextRecordTimeDialog"); }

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
