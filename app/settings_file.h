// "Settings v2.bin" in the data folder: loading at start-up and saving whole. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/tuner_manager.h"
#include "tables/store/channel_record.h"

// The default renderer type: DetectVideoRenderers, then the first entry of its choice list.
// Device enumeration installs it; without one the type stays 0.
using DefaultRendererFunction = uint32_t (*)();
void SetDefaultRendererFunction(DefaultRendererFunction function);

// The options' defaults (g_tunerManager); the buffer folder is the data folder.
void SetDefaultOptions();

// 1 when the file cannot be read (nothing changes): without a box when it does not exist (file or
// folder not found), else with one naming the error. 0 when it was read, also when it turned out
// damaged (one "Error reading saved settings" box; what came before the damage stays loaded).
// A file that could not be read is not saved over until a later read succeeds (or it holds again
// what this run last read or wrote there); a damaged one is first kept beside it as
// "Settings v2.bin.bad".
int LoadSettings();

// "Load channel list": the file read whole into a scratch state, which takes the place of the
// current one only after a clean read.
struct LoadedSettings {
  std::unique_ptr<TunerManager> state;
  std::vector<ChannelRecord> channels;
};
// Null when the file is missing, could not be read or did not read clean (after its box, as
// LoadSettings gives it); nothing of the current state changes either way.
std::unique_ptr<LoadedSettings> ReadSettingsAside();
// The options, tuners, decoders, timers and channel list of a clean read in place of the current
// ones (the graphs stopped first: their channels and options change under them).
void ApplyLoadedSettings(const LoadedSettings& loaded);

// Rewrites the file whole: a temporary file beside it, every write checked, then it replaces the
// old one, so a failed save leaves the previous file as it was. S_OK; S_FALSE when there is no
// data folder (start-up has said so; traced only); E_FAIL after an error box naming the error,
// also when the file holds settings this run could not read.
HRESULT SaveSettings();

// LastChannel from the current graph (when there is one), then SaveSettings.
HRESULT SaveCurrentChannelAndSettings();

// The file writes go through this (tests make it fail). Null restores WriteFile.
using SettingsWriteFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED);
SettingsWriteFunction SetSettingsWriteFunction(SettingsWriteFunction write);
// The same for the reads. Null restores ReadFile.
using SettingsReadFunction = BOOL(WINAPI*)(HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED);
SettingsReadFunction SetSettingsReadFunction(SettingsReadFunction read);
