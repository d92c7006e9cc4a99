// The settings of the BDA tuner double: from QUILLON_TUNER_<NAME> environment variables, else
// from the values of HKEY_CURRENT_USER "Software\Quillon\Tuner Double", else the defaults;
// ITunerDouble::SetConfig changes one while the double lives. The names are in README.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Demodulator and other control nodes the topology can have.
enum TunerNode : unsigned {
  kNodeRfTuner = 1u << 0,
  kNodeLnbInfo = 1u << 1,  // IBDA_LNBInfo on the RF tuner node
  kNode8Vsb = 1u << 2,
  kNodeQam = 1u << 3,
  kNodeCofdm = 1u << 4,
  kNodePidFilter = 1u << 5,
  kNodePidFilterMode = 1u << 6,  // the mode interface on the PID filter node
};

// A physical channel with signal: in one map (or in every map when map is -1), streaming its
// own file or the default one.
struct LockedChannel {
  int map = -1;
  int channel = 0;
  std::wstring file;
};

struct TunerDoubleConfig {
  std::wstring file;                    // "File"
  bool channelsGiven = false;           // no "Channels": every tune has signal
  std::vector<LockedChannel> channels;  // "Channels"
  uint32_t bitrate = 19392658;          // "Bitrate", bits per second; 0: as fast as taken
  bool loop = true;                     // "Loop"
  unsigned nodes =
      kNodeRfTuner | kNodeLnbInfo | kNode8Vsb | kNodeQam | kNodeCofdm | kNodePidFilter | kNodePidFilterMode;  // "Nodes"
  unsigned autoDemodulate = kNode8Vsb | kNodeQam | kNodeCofdm;  // "AutoDemodulate"
  LONG signalQuality = 100;                                     // "SignalQuality", percent while locked
  LONG signalStrength = -30;                                    // "SignalStrength", dB while locked
  bool pinsOnDemand = false;                                    // "PinsOnDemand": the output pin comes from CreatePin
  std::wstring logPath;                                         // "Log": a file every log line is appended to

  // False for an unknown name or a value that does not parse (nothing changes then).
  bool Set(const std::wstring& name, const std::wstring& value);
};

// The settings this process starts a new double with.
TunerDoubleConfig LoadTunerDoubleConfig();

// The hertz a frequency filter ends up at for a channel of a map (0: none), the way the
// network provider programs it.
uint64_t LockedChannelHertz(int map, int channel);
