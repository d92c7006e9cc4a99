// The one application state record: options, tuners, decoders, graphs and the timer table.
// Created once by WinMain and reached through g_tunerManager; never copied.
#pragma once

#include <cstdint>

#include "app/options_block.h"
#include "app/timer_record.h"
#include "tables/store/tune_request.h"
#include "app/tuner_entry.h"

class CBDAFilterGraph;
struct HWND__;  // HWND without the platform headers

constexpr uint32_t kMaxTuners = 16;
constexpr size_t kDecoderNameChars = 256;

struct TunerManager {
  uint8_t viewMode;  // 0 none, 1 live, 2 guide, 3 digit entry (SetViewMode)
  TimerTable timers;
  OptionsBlock options;
  CBDAFilterGraph* graphs[kMaxTuners];  // one per running tuner
  uint32_t graphCount;
  TunerEntry tuners[kMaxTuners];  // only the first tunerCount entries are meaningful
  uint32_t tunerCount;
  TuneRequest tunerChannels[kMaxTuners];     // a last channel per configured tuner, kept in the file
  uint32_t currentGraph;                     // index into graphs
  char16_t videoDecoder[kDecoderNameChars];  // moniker display names
  char16_t audioDecoder[kDecoderNameChars];
  HWND__* mainWindow;

  TunerManager() = default;
  TunerManager(const TunerManager&) = delete;
  TunerManager& operator=(const TunerManager&) = delete;
};

extern TunerManager* g_tunerManager;

// Gives the record in `memory` its initial values (the timer table included).
void InitTunerManager(TunerManager* memory);
