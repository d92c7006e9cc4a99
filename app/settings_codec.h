// The whole application state in "Settings v2.bin": one "CHAN" chunk per channel in list order,
// one "OPT" chunk, one "TIM " chunk per timer and an "END " chunk. Platform-free; the Windows
// side opens, replaces and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/settings_chunk.h"
#include "app/tuner_manager.h"
#include "tables/store/channel_record.h"

// How a read ended.
struct SettingsReadResult {
  bool damaged = false;    // short read, CRC mismatch or no "END " chunk: reading stopped there
  bool malformed = false;  // a chunk with a good CRC but an unusable payload was skipped
};

// Applies every chunk up to "END " to the state and the channel list. What was applied before a
// damaged chunk stays. With `channels`, the channel records go there in file order instead of
// into the channel list.
SettingsReadResult ReadSettingsChunks(BoundedReader& file, TunerManager* state,
                                      std::vector<ChannelRecord>* channels = nullptr);

// Applies one "OPT" payload: the whole payload is checked before anything is changed. False
// when it does not hold a well-formed options record.
bool ApplyOptionsPayload(const uint8_t* payload, size_t size, TunerManager* state);

void WriteCountedString(SettingsWriter& writer, const char16_t* text, size_t capacity);
void WriteChannelChunks(SettingsWriter& writer);
void WriteOptionsChunk(SettingsWriter& writer, const TunerManager& state);
void WriteTimerChunks(SettingsWriter& writer, const TimerTable& timers);
void WriteEndChunk(SettingsWriter& writer);

// Every chunk in file order; false when a write failed.
bool WriteSettingsChunks(SettingsSink& sink, const TunerManager& state);
