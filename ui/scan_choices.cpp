/*
 * Turns a tuner's capability mask into the entries of two drop-down lists and reads a chosen value
 * back. The mask comes from the network provider of the current graph; ListModulations and
 * ListChannelMaps filter it into a ScanChoices, and FillChoiceBox puts that into a box with each
 * value as item data. SelectedChoice later fetches the value from the box itself, so it needs no
 * list. A mask of 0 gives empty lists and a box with nothing selected.
 */
#include "ui/scan_choices.h"

#include <initializer_list>
#include <iterator>

#include "app/bda_filter_graph.h"
#include "common/modulation.h"
#include "filters/inetwork_provider.h"
#include "tables/names/channel_map_name.h"
#include "ui/current_graph.h"

namespace {

// The order here is the order of the box. The nine rows exactly fill ScanChoices::entries; Add
// drops whatever goes beyond that.
constexpr ScanChoice kModulations[] = {
    {kModulationVsbAuto, "VSB:Auto"},        {kModulation8Vsb, "VSB:8-VSB"},
    {kModulationQamAuto, "QAM:Auto"},        {kModulation64Qam, "QAM:64-QAM"},
    {kModulation256Qam, "QAM:256-QAM"},      {kModulationCofdmAuto, "COFDM:AUTO"},
    {kModulationCofdmQpsk, "COFDM:QPSK"},    {kModulationCofdm16Qam, "COFDM:16-QAM"},
    {kModulationCofdm64Qam, "COFDM:64-QAM"},
};
constexpr uint32_t kVsbModulations = kModulationVsbAuto | kModulation8Vsb;
constexpr uint32_t kQamModulations = kModulationQamAuto | kModulation64Qam | kModulation256Qam;
constexpr uint32_t kCofdmModulations =
    kModulationCofdmAuto | kModulationCofdmQpsk | kModulationCofdm16Qam | kModulationCofdm64Qam;

void Add(ScanChoices& choices, uint32_t value, const char* name) {
  if (choices.count < int(std::size(choices.entries))) choices.entries[choices.count++] = {value, name};
}

}  // namespace

uint32_t CurrentModulationCaps() {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || !graph->networkProvider) return 0;
  INetworkProvider* provider = nullptr;
  if (FAILED(graph->networkProvider->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(&provider))))
    return 0;
  // A failed query counts as no capabilities, and the reference from QueryInterface is released on
  // both outcomes.
  LONG mask = 0;
  if (FAILED(provider->GetModulationCaps(&mask))) mask = 0;
  provider->Release();
  return uint32_t(mask);
}

void ListModulations(ScanChoices& choices, uint32_t caps, bool withCofdm) {
  choices.count = 0;
  for (const ScanChoice& m : kModulations)
    if ((caps & m.value) && (withCofdm || !(m.value & kCofdmModulations))) Add(choices, m.value, m.name);
}

void ListChannelMaps(ScanChoices& choices, uint32_t caps) {
  choices.count = 0;
  const auto add = [&](uint32_t map) { Add(choices, map, GetChannelMapName(int(map))); };
  // Each modulation family brings its own map numbers: a mask with only QAM bits lists 1, 2 and 3,
  // and one with VSB and QAM bits lists 0 to 3.
  if (caps & kVsbModulations) add(0);
  if (caps & kQamModulations)
    for (uint32_t map : {1u, 2u, 3u}) add(map);
  if (caps & kCofdmModulations)
    for (uint32_t map : {4u, 5u, 6u}) add(map);
}

int FillChoiceBox(HWND box, const ScanChoices& choices, uint32_t current) {
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int selected = choices.count > 0 ? 0 : -1;
  for (int i = 0; i < choices.count; ++i) {
    const LRESULT index = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices.entries[i].name));
    if (index < 0) continue;
    // The data goes to the index the box returned, and an entry the box refused is skipped.
    SendMessageW(box, CB_SETITEMDATA, WPARAM(index), LPARAM(choices.entries[i].value));
    if (choices.entries[i].value == current) selected = int(index);
  }
  if (selected >= 0) SendMessageW(box, CB_SETCURSEL, WPARAM(selected), 0);
  return selected;
}

bool SelectedChoice(HWND box, uint32_t* value) {
  const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  // Map number 0 is a valid value, so "nothing selected" is told by the result and `*value` stays
  // untouched.
  if (index < 0) return false;
  *value = uint32_t(SendMessageW(box, CB_GETITEMDATA, WPARAM(index), 0));
  return true;
}
