// Modulation mask values, and the one-byte form in which tune requests, channel records and
// the section store keep a modulation.
#pragma once

#include <cstdint>

// One bit per mode. A tune carries exactly one bit; a tuner's capabilities are several.
enum : uint32_t {
  kModulation8Vsb = 1,
  kModulation64Qam = 2,
  kModulation256Qam = 4,
  kModulationVsbAuto = 8,
  kModulationQamAuto = 16,
  kModulationCofdmQpsk = 32,
  kModulationCofdm16Qam = 64,
  kModulationCofdm64Qam = 128,
  kModulationCofdmAuto = 256,
};

// COFDM automatic does not fit in a byte. It is stored as the three COFDM constellations
// together, the set it chooses from; no single mode has that value, so it maps back to 256.
// Every other byte is the mask value itself.
inline constexpr uint8_t kModulationByteCofdmAuto = 0xE0;

// A mask value that is neither one byte nor COFDM automatic has no byte form: 0.
constexpr uint8_t ModulationToByte(uint32_t modulation) {
  if (modulation == kModulationCofdmAuto) return kModulationByteCofdmAuto;
  return modulation <= 0xFF ? uint8_t(modulation) : 0;
}

constexpr uint32_t ModulationFromByte(uint8_t stored) {
  return stored == kModulationByteCofdmAuto ? uint32_t(kModulationCofdmAuto) : stored;
}
