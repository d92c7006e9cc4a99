/*
 * Finds the tuner setting by comparing the whole value with each table row, not bit by bit;
 * without a match the caller's setting stays untouched.
 */
#include "filters/modulation_table.h"

#include "common/modulation.h"

namespace {

// BDA_MOD_16QAM 1, BDA_MOD_64QAM 3, BDA_MOD_256QAM 11, BDA_MOD_QPSK 20, BDA_MOD_8VSB 23.
struct Entry {
  uint32_t modulation;
  ModulationSetting setting;
};
// The type alone does not identify a row: 3 stands for 64QAM on both the Qam and the Cofdm node.
constexpr Entry kTable[] = {
    {kModulation8Vsb, {DemodulatorNode::Vsb8, false, 23}},
    {kModulation64Qam, {DemodulatorNode::Qam, false, 3}},
    {kModulation256Qam, {DemodulatorNode::Qam, false, 11}},
    {kModulationVsbAuto, {DemodulatorNode::Vsb8, true, 0}},
    {kModulationQamAuto, {DemodulatorNode::Qam, true, 0}},
    {kModulationCofdmQpsk, {DemodulatorNode::Cofdm, false, 20}},
    {kModulationCofdm16Qam, {DemodulatorNode::Cofdm, false, 1}},
    {kModulationCofdm64Qam, {DemodulatorNode::Cofdm, false, 3}},
    {kModulationCofdmAuto, {DemodulatorNode::Cofdm, true, 0}},
};

}  // namespace

bool GetModulationSetting(int32_t modulation, ModulationSetting* setting) {
  if (!setting) return false;
  uint32_t value = uint32_t(modulation);
  // The byte form has no row, so it is mapped to the value that has one before the search.
  if (value == kModulationByteCofdmAuto) value = kModulationCofdmAuto;
  for (const Entry& entry : kTable) {
    if (entry.modulation == value) {
      *setting = entry.setting;
      return true;
    }
  }
  return false;
}
