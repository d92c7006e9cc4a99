// The graph-mode transition table of a tuner engine: for a current mode (TunerState,
// PlayerState) and a target mode, the steps that build or tear down the tuner graph and the player
// chain, and what undoes them when a tested step fails. The table is data; the steps themselves
// are carried out by a ModeStepExecutor (the tuner engine, or a recorder in tests).
#pragma once

#include <cstdint>

#include "common/hresult.h"

enum class ModeStep : uint8_t {
  BuildTuner16,
  BuildTuner32,
  DestroyTuner,
  StopTuner,
  Pids,
  NewPlayer,
  BuildPlayerLive,  // the player chain in the tuner graph
  BuildPlayer2,     // the live time-shift buffer in the player graph
  BuildPlayer3,     // the chosen recording in the player graph
  DestroyPlayer,
  StopPlayer,
  RunPlayer,
  Rewind,
  // The newest position of a time-shift buffer that was already running when its player was
  // built: a run without it starts at the buffer's oldest file. Does nothing when no player over
  // the buffer was built; a failed seek shows its box.
  SeekToLive,
  Record,
  StopRecord,
  // Fails (after showing "Incompatible tuner player combination") when the tuner graph just built
  // is neither live (16) nor recording (48).
  CheckLiveTuner,
};

const char* ModeStepName(ModeStep step);

class ModeStepExecutor {
 public:
  virtual HRESULT RunStep(ModeStep step) = 0;

 protected:
  ~ModeStepExecutor() = default;
};

// S_FALSE when the table says the graph already is in the target mode, S_OK when the entry's steps
// ran, E_FAIL when there is no entry for the pair or a tested step failed (its undo steps ran).
HRESULT RunModeTransition(uint8_t tunerState, uint8_t playerState, uint8_t targetTuner, uint8_t targetPlayer,
                          ModeStepExecutor& executor);
