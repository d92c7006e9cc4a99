// What the tuner double's filter, pins and control nodes share: the settings, the log, the
// changes being made through IBDA_DeviceControl and the committed tuning that decides what the
// output pin streams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dshow/crit_sec.h"
#include "tests/doubles/tuner_double_config.h"

// What the output pin should stream: a new generation each time a frequency is committed.
struct TunerStreamSource {
  LONG generation = 0;
  bool locked = false;
  std::wstring file;  // empty: nothing to stream
};

class CTunerDoubleState {
 public:
  explicit CTunerDoubleState(const TunerDoubleConfig& config) : m_Config(config) {}

  void Log(const char* format, ...);
  std::wstring LogText();
  void ClearLog();

  TunerDoubleConfig Config();
  bool SetConfig(const std::wstring& name, const std::wstring& value);
  bool HasNode(unsigned node);
  bool AcceptsAutoDemodulate(unsigned node);

  // A change set begins: a frequency given before it and not committed is dropped.
  void StartChanges();
  // Values the nodes were given since the change set began.
  void SetPendingFrequency(ULONG frequency);
  void SetPendingMultiplier(ULONG multiplier);
  void SetPendingBandwidth(ULONG bandwidth);
  // Committing a frequency retunes: the stream follows the channel found at it.
  void Commit();
  ULONG Frequency();  // as committed, in units of the multiplier
  ULONG Multiplier();
  ULONG Bandwidth();

  TunerStreamSource Source();
  bool Locked();
  void AddDelivered(LONGLONG bytes);
  LONGLONG Delivered();

 private:
  CCritSec m_Lock;
  TunerDoubleConfig m_Config;
  std::vector<std::string> m_Log;
  bool m_FrequencyPending = false;
  ULONG m_PendingFrequency = 0, m_PendingMultiplier = 1000, m_PendingBandwidth = ULONG(-1);
  ULONG m_Frequency = 0, m_Multiplier = 1000, m_Bandwidth = ULONG(-1);
  TunerStreamSource m_Source;
  LONGLONG m_Delivered = 0;
};

using TunerDoubleStatePtr = std::shared_ptr<CTunerDoubleState>;
