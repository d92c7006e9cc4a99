// The modulation and channel-map choices the scan dialogs offer for the tuner's capabilities,
// kept process-wide between openings (each opening lists them again).
#pragma once

#include <windows.h>

#include <cstdint>

struct ScanChoice {
  uint32_t value;  // a modulation mask value, or a channel map number
  const char* name;
};

struct ScanChoices {
  ScanChoice entries[9];
  int count = 0;
};

// The current graph's provider's modulation mask; 0 without a provider or capabilities.
uint32_t CurrentModulationCaps();
// The modulations of `caps` in box order; `withCofdm` false leaves the COFDM ones out.
void ListModulations(ScanChoices& choices, uint32_t caps, bool withCofdm);
// The channel maps the modulations of `caps` can tune.
void ListChannelMaps(ScanChoices& choices, uint32_t caps);
// Fills a drop-down list (item data = value) and selects the entry equal to `current`, else entry
// 0; returns the selected entry's index, -1 for an empty box.
int FillChoiceBox(HWND box, const ScanChoices& choices, uint32_t current);
// The value of the box's selected entry; false when none is selected.
bool SelectedChoice(HWND box, uint32_t* value);
