// The settings of a run of Quillon in the test prefix: the tuners the device enumerator lists
// (the tuner double), the decoder doubles (or the first decoders listed), renderer type 6 (the
// one that works under Wine) and the two channels the tuner double streams live.ts on, tuned to
// the first.
#pragma once

#include <windows.h>

// The channels, on the antenna map with 8-VSB: physical 7 as 7.1 and physical 9 as 9.1, the
// program's video on PID 0x31, its AC-3 on 0x34 and the clock on the video PID.
constexpr wchar_t kRunTunerChannels[] = L"0:7;0:9";

// Writes "Settings v2.bin" into the data folder of an instance (empty: the default one).
HRESULT SeedRunSettings(const wchar_t* instance);
