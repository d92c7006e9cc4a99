// What the program's files and texts must hold after the journey, worked out from the lineup the
// broadcast was made from, and readers of those files written from their published layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/channel_lineup.h"

// "Settings v2.bin", chunk by chunk.
struct SettingsChannel {
  std::wstring name;
  uint64_t key = 0;
  uint8_t channelMap = 0, modulation = 0, enabled = 0;
  uint16_t sourceId = 0, tsid = 0;
  int16_t programNumber = 0;
  uint32_t audioPid = 0, videoPid = 0, pcrPid = 0;
  int16_t videoStreamType = 0, audioStreamType = 0;
};
struct SettingsTimer {
  uint64_t channelKey = 0;
  uint32_t start = 0, end = 0;
  std::wstring name;
  uint8_t mode = 0;
};
struct SettingsFile {
  bool ok = false;
  std::string error;
  std::vector<SettingsChannel> channels;
  std::vector<std::wstring> tuners;  // friendly names
  std::wstring videoDecoder, audioDecoder;
  uint32_t rendererType = 0;
  std::vector<SettingsTimer> timers;
};
SettingsFile ReadSettingsFile(const std::wstring& path);

std::wstring ReadUtf16File(const std::wstring& path);  // without the byte-order mark; empty when missing
std::string ReadTextFile(const std::wstring& path);

// The channel scan dialog's tree text of a channel: "00007.1 (A7) QLN-HD".
std::wstring ScanTreeText(const VirtualChannel& c, uint8_t physical);
// The banner's time line of an event: "8:30 PM - 11:00 PM  TV-PG,V".
std::wstring TimeLine(const GuideEvent& e);

// Each check reports through the test framework.
void ExpectChannels(const SettingsFile& settings, const Lineup& lineup);
// "Guide.txt": one line per channel in key order; the events of the channels on `complete`'s
// multiplex all there, those of the other multiplex as far as they were received, never one
// that the broadcast did not carry.
void ExpectGuideText(const std::wstring& text, const Lineup& lineup, uint8_t complete = 7);
// "PSIP.txt": both multiplexes with their tables and the first channel's decoded titles.
void ExpectPsipText(const std::string& text, const Lineup& lineup);
