// How each modulation of the mask (common/modulation.h) is set on a tuner: which demodulator
// node, and either a modulation type (a BDA ModulationType value) or automatic demodulation.
#pragma once

#include <cstdint>

enum class DemodulatorNode { Vsb8, Qam, Cofdm };

struct ModulationSetting {
  DemodulatorNode node;
  bool automatic;
  int32_t modulationType;  // BDA_MOD_*; unused when automatic
};

// False for a value that is not exactly one mode of the mask. The byte form of COFDM automatic
// is taken as COFDM automatic.
bool GetModulationSetting(int32_t modulation, ModulationSetting* setting);
