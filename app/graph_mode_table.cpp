#include "app/graph_mode_table.h"

#include <initializer_list>

namespace {

using enum ModeStep;

// What a step's failure does: nothing (the entry goes on), run the undo steps and answer E_FAIL,
// or run the undo steps and RunPlayer and answer S_OK (a player rebuild that failed ends with no
// player; the failed step has shown its box).
enum class OnFail : uint8_t { Go, Undo, RunPlayerOk };

struct Rule {
  ModeStep step = BuildTuner16;
  OnFail onFail = OnFail::Go;
  uint8_t undoCount = 0;
  ModeStep undo[3] = {};
};

// Untested step.
constexpr Rule S(ModeStep step) { return Rule{step, OnFail::Go, 0, {}}; }
// Tested step with its undo steps ("[-]" is an empty list).
constexpr Rule T(ModeStep step, std::initializer_list<ModeStep> undo = {}) {
  Rule r{step, OnFail::Undo, uint8_t(undo.size()), {}};
  uint8_t i = 0;
  for (ModeStep u : undo) r.undo[i++] = u;
  return r;
}
// A failure runs the undo steps, then RunPlayer, and the entry answers S_OK.
constexpr Rule P(ModeStep step, std::initializer_list<ModeStep> undo = {}) {
  Rule r = T(step, undo);
  r.onFail = OnFail::RunPlayerOk;
  return r;
}

// What the entry answers when its steps ran: S_FALSE, S_OK, or the result of its last step.
enum class Answer : uint8_t { False, Ok, LastStep };

struct Entry {
  uint8_t tuner, player, toTuner, toPlayer;
  Answer answer;
  uint8_t count;
  Rule rules[10];
};

template <typename... R>
constexpr Entry E(uint8_t tuner, uint8_t player, uint8_t toTuner, uint8_t toPlayer, Answer answer, R... rules) {
  return Entry{tuner, player, toTuner, toPlayer, answer, uint8_t(sizeof...(rules)), {rules...}};
}

// The steps from (0, 0) to the time-shifted live view, which two other entries repeat.
#define TO_TIMESHIFT_VIEW                                                         \
  T(BuildTuner32), T(NewPlayer, {DestroyTuner}), T(BuildPlayer2, {DestroyTuner}), \
      T(Pids, {DestroyPlayer, DestroyTuner}), T(RunPlayer, {StopTuner, DestroyPlayer, DestroyTuner})
// Replace whatever plays in the player graph with a chosen recording from its start.
#define REPLAY_RECORDING T(StopPlayer), T(DestroyPlayer), T(NewPlayer), T(BuildPlayer3), S(Rewind)
// Rebuild the player over the time-shift buffer or a recording; a failed rebuild leaves no player.
// A player over the buffer that cannot be moved to live is not run from the buffer's oldest file,
// far behind live with nothing to tell the viewer so: it goes, after the seek's box.
#define REBUILD_PLAYER_2 \
  S(StopPlayer), S(DestroyPlayer), P(NewPlayer), S(BuildPlayer2), P(SeekToLive, {DestroyPlayer}), S(RunPlayer)
#define REBUILD_PLAYER_3 S(StopPlayer), S(DestroyPlayer), P(NewPlayer), P(BuildPlayer3), S(Rewind), S(RunPlayer)

constexpr Answer kFalse = Answer::False, kOk = Answer::Ok, kLast = Answer::LastStep;

const Entry kTable[] = {
    // From (0, 0)
    E(0, 0, 0, 0, kFalse),
    E(0, 0, 16, 0, kLast, T(BuildTuner16), S(Pids)),
    E(0, 0, 16, 1, kOk, T(BuildTuner16), T(CheckLiveTuner, {DestroyTuner}), T(BuildPlayerLive, {DestroyTuner}),
      T(Pids, {DestroyPlayer, DestroyTuner})),
    E(0, 0, 32, 0, kOk, S(BuildTuner32), S(Pids)),
    E(0, 0, 32, 2, kOk, TO_TIMESHIFT_VIEW),
    E(0, 0, 48, 0, kOk, S(BuildTuner32), S(Pids), S(Record)),
    E(0, 0, 0, 3, kLast, T(NewPlayer), T(BuildPlayer3), S(Rewind), S(RunPlayer)),
    // From (0, 3)
    E(0, 3, 0, 0, kLast, T(StopPlayer), S(DestroyPlayer)),
    E(0, 3, 0, 3, kOk, REPLAY_RECORDING, T(RunPlayer, {DestroyPlayer})),
    E(0, 3, 32, 2, kOk, S(StopPlayer), S(DestroyPlayer), TO_TIMESHIFT_VIEW),
    // Pids has set the tuner graph running: a graph is stopped before its filters can go.
    E(0, 3, 48, 3, kOk, T(BuildTuner32), T(Pids, {DestroyTuner}), T(Record, {StopTuner, DestroyTuner})),
    // From (16, 0)
    E(16, 0, 16, 0, kFalse),
    E(16, 0, 0, 0, kOk, S(StopTuner), S(DestroyTuner)),
    E(16, 0, 32, 2, kOk, S(StopTuner), S(DestroyTuner), TO_TIMESHIFT_VIEW),
    E(16, 0, 48, 0, kOk, S(StopTuner), S(DestroyTuner), S(BuildTuner32), S(Pids), S(Record)),
    // From (16, 1)
    E(16, 1, 16, 1, kFalse),
    E(16, 1, 0, 0, kLast, S(StopTuner), T(DestroyPlayer), S(DestroyTuner)),
    // From (32, 0)
    E(32, 0, 0, 0, kOk, S(StopTuner), S(DestroyTuner)),
    // The buffer has been running: the view starts at its newest position, as a tune's does, or
    // the change fails like its other steps.
    E(32, 0, 32, 2, kOk, T(NewPlayer), T(BuildPlayer2), T(SeekToLive, {DestroyPlayer}), T(RunPlayer, {DestroyPlayer})),
    // From (32, 2): the time-shifted live view already serves the live targets.
    E(32, 2, 32, 2, kFalse),
    E(32, 2, 0, 2, kOk),
    E(32, 2, 16, 0, kOk),
    E(32, 2, 16, 1, kOk),
    E(32, 2, 16, 2, kOk),
    E(32, 2, 16, 3, kOk),
    E(32, 2, 0, 0, kOk, S(StopPlayer), S(DestroyPlayer), S(StopTuner), S(DestroyTuner)),
    E(32, 2, 0, 3, kOk, T(StopPlayer), T(DestroyPlayer), S(StopTuner), S(DestroyTuner), T(NewPlayer), T(BuildPlayer3),
      S(Rewind), T(RunPlayer, {DestroyPlayer})),
    E(32, 2, 32, 0, kOk, S(StopPlayer), S(DestroyPlayer)),
    E(32, 2, 32, 3, kOk, REPLAY_RECORDING, T(RunPlayer, {DestroyPlayer})),
    E(32, 2, 48, 2, kOk, S(Record)),
    // From (32, 3)
    E(32, 3, 16, 0, kOk),
    E(32, 3, 16, 1, kOk),
    E(32, 3, 0, 0, kOk, S(StopPlayer), S(DestroyPlayer), S(StopTuner), S(DestroyTuner)),
    E(32, 3, 0, 3, kOk, S(StopTuner), S(DestroyTuner)),
    E(32, 3, 16, 2, kOk, REBUILD_PLAYER_2),
    E(32, 3, 32, 2, kOk, REBUILD_PLAYER_2),
    E(32, 3, 16, 3, kOk, REBUILD_PLAYER_3),
    E(32, 3, 32, 0, kOk, S(StopPlayer), S(DestroyPlayer)),
    E(32, 3, 32, 3, kOk, REPLAY_RECORDING, T(RunPlayer, {DestroyPlayer})),
    E(32, 3, 48, 3, kLast, S(Record)),
    // From (48, 0)
    E(48, 0, 0, 0, kOk, T(StopRecord), S(StopTuner), S(DestroyTuner)),
    E(48, 0, 48, 2, kOk, P(NewPlayer), S(BuildPlayer2), P(SeekToLive, {DestroyPlayer}), S(RunPlayer)),
    // From (48, 2)
    E(48, 2, 32, 2, kOk, S(StopRecord)),
    E(48, 2, 48, 0, kOk, S(StopPlayer), S(DestroyPlayer)),
    E(48, 2, 48, 3, kLast, REPLAY_RECORDING, S(RunPlayer)),
    // From (48, 3): a recording that runs goes on unless the target's tuner half is 0.
    E(48, 3, 16, 0, kOk),
    E(48, 3, 16, 1, kOk),
    E(48, 3, 16, 2, kOk, REBUILD_PLAYER_2),
    E(48, 3, 32, 2, kOk, REBUILD_PLAYER_2),
    E(48, 3, 48, 2, kOk, REBUILD_PLAYER_2),
    E(48, 3, 16, 3, kOk, REBUILD_PLAYER_3),
    E(48, 3, 32, 3, kOk, REBUILD_PLAYER_3),
    E(48, 3, 48, 3, kLast, REPLAY_RECORDING, S(RunPlayer)),
    E(48, 3, 0, 0, kOk, S(StopPlayer), S(DestroyPlayer), S(StopRecord), S(StopTuner), S(DestroyTuner)),
    E(48, 3, 0, 3, kOk, S(StopRecord), S(StopTuner), S(DestroyTuner)),
    E(48, 3, 32, 0, kOk, S(StopPlayer), S(DestroyPlayer)),
    E(48, 3, 48, 0, kOk, S(StopPlayer), S(DestroyPlayer)),
};

#undef TO_TIMESHIFT_VIEW
#undef REPLAY_RECORDING
#undef REBUILD_PLAYER_2
#undef REBUILD_PLAYER_3

}  // namespace

const char* ModeStepName(ModeStep step) {
  switch (step) {
    case BuildTuner16:
      return "BuildTuner(16)";
    case BuildTuner32:
      return "BuildTuner(32)";
    case DestroyTuner:
      return "DestroyTuner";
    case StopTuner:
      return "StopTuner";
    case Pids:
      return "Pids";
    case NewPlayer:
      return "NewPlayer";
    case BuildPlayerLive:
      return "BuildPlayer(live)";
    case BuildPlayer2:
      return "BuildPlayer(2)";
    case BuildPlayer3:
      return "BuildPlayer(3)";
    case DestroyPlayer:
      return "DestroyPlayer";
    case StopPlayer:
      return "StopPlayer";
    case RunPlayer:
      return "RunPlayer";
    case Rewind:
      return "Rewind";
    case SeekToLive:
      return "SeekToLive";
    case Record:
      return "Record";
    case StopRecord:
      return "StopRecord";
    case CheckLiveTuner:
      return "CheckLiveTuner";
  }
  return "?";
}

HRESULT RunModeTransition(uint8_t tunerState, uint8_t playerState, uint8_t targetTuner, uint8_t targetPlayer,
                          ModeStepExecutor& executor) {
  for (const Entry& e : kTable) {
    if (e.tuner != tunerState || e.player != playerState || e.toTuner != targetTuner || e.toPlayer != targetPlayer)
      continue;
    HRESULT last = S_OK;
    for (uint8_t i = 0; i < e.count; ++i) {
      const Rule& rule = e.rules[i];
      last = executor.RunStep(rule.step);
      if (SUCCEEDED(last) || rule.onFail == OnFail::Go) continue;
      for (uint8_t u = 0; u < rule.undoCount; ++u) executor.RunStep(rule.undo[u]);
      if (rule.onFail == OnFail::Undo) return E_FAIL;
      executor.RunStep(RunPlayer);
      return S_OK;
    }
    switch (e.answer) {
      case Answer::False:
        return S_FALSE;
      case Answer::Ok:
        return S_OK;
      case Answer::LastStep:
        return FAILED(last) ? E_FAIL : S_OK;
    }
  }
  return E_FAIL;
}
