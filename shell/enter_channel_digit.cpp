// Direct channel entry: digits and dots build the number on the banner, Enter tunes it.
#include <cstring>

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"
#include "common/modulation.h"
#include "shell/channel_entry.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/view_mode.h"
#include "ui/channel_banner.h"

void EnterChannelDigit(char c) {
  ShellState& s = g_Shell;
  if (((c >= '0' && c <= '9') || c == '.') && s.typedDigitCount >= 0 && size_t(s.typedDigitCount) < kMaxTypedDigits) {
    s.typedDigits[s.typedDigitCount++] = c;
    SetViewMode(kViewDigits);
  }
  // Every character keeps the banner with the typed number for six more seconds.
  s.bannerCountdown = 6;
  ShowChannelBanner(true, false);
  if (c != '\n') return;

  const size_t count = s.typedDigitCount > 0 ? size_t(s.typedDigitCount) : 0;
  const ChannelEntry entry = ParseChannelEntry(s.typedDigits, count);
  const OptionsBlock& o = g_tunerManager->options;
  TuneRequest request;
  CBDAFilterGraph* graph = CurrentGraph();
  if (graph && ResolveChannelEntry(entry, uint8_t(o.ChannelMap), ModulationToByte(o.Modulation), &request))
    graph->PostTuneRequest(request, true);
  s.typedDigitCount = 0;
  SetViewMode(kViewLive);
  std::memset(s.typedDigits, 0, sizeof s.typedDigits);
}
