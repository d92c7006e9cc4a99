/*
 * Drives RunModeTransition through a table of from/to mode pairs and checks both the exact
 * sequence of steps it requests and the HRESULT it returns. A fake executor stands in for the real
 * work: it writes down each step and answers success or failure, so no graph is built. The table
 * row supplies the step to fail, the expected log and the expected result. Failing one step at a
 * time shows which steps are undone, which end the transition and which failures are tolerated.
 */
#include "app/graph_mode_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Logs every step; one named step fails.
class RecordingExecutor : public ModeStepExecutor {
 public:
  explicit RecordingExecutor(std::string failing) : failing_(std::move(failing)) {}
  HRESULT RunStep(ModeStep step) override {
    std::string name = ModeStepName(step);
    // The name is appended before the outcome is decided, so a failing step also appears in the
    // log, followed by whatever undo steps the transition runs.
    log += (log.empty() ? "" : " ") + name;
    // The match is on the full text, argument included: "BuildTuner(16)" does not fail
    // BuildTuner(32). A step that runs twice under the same name fails both times, and a name that
    // matches no step run leaves them all succeeding.
    return name == failing_ ? E_FAIL : S_OK;
  }
  std::string log;

 private:
  std::string failing_;
};

struct Case {
  // Plain int rather than uint8_t, because a stream would print uint8_t values as characters in
  // PrintTo.
  int from[2], to[2];
  const char* failing;
  // The whole expected log in order, separated by single spaces; empty when the transition must
  // run no step.
  const char* steps;
  HRESULT result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case; without it a failing row would be shown as raw bytes. The expected steps and result are
// left out because the EXPECT lines print them.
void PrintTo(const Case& c, std::ostream* os) {
  *os << "(" << c.from[0] << "," << c.from[1] << ")->(" << c.to[0] << "," << c.to[1] << ") failing '" << c.failing
      << "'";
}

class ModeTransition : public ::testing::TestWithParam<Case> {};

TEST_P(ModeTransition, RunsTheEntryAndItsUndoSteps) {
  const Case& c = GetParam();
  // A new executor for each row, so the log starts empty.
  RecordingExecutor executor(c.failing);
  HRESULT hr = RunModeTransition(uint8_t(c.from[0]), uint8_t(c.from[1]), uint8_t(c.to[0]), uint8_t(c.to[1]), executor);
  // EXPECT rather than ASSERT, so a wrong step list does not hide a wrong result.
  EXPECT_EQ(executor.log, c.steps);
  // Compared exactly, since S_OK and S_FALSE both count as success but mean different things here.
  EXPECT_EQ(hr, c.result);
}

// Fields are from, to, failing step, expected log, expected result. For example, {0,0} to {16,1}
// with CheckLiveTuner failing logs BuildTuner(16), then CheckLiveTuner, which returns E_FAIL;
// DestroyTuner then undoes the build and the transition answers E_FAIL. A failing step does not
// always mean E_FAIL: {0,0} to {32,0} carries on to Pids after BuildTuner(32) fails and answers
// S_OK.
const Case kCases[] = {
    // Asked for again: S_FALSE, nothing touched.
    {{0, 0}, {0, 0}, "", "", S_FALSE},
    {{16, 0}, {16, 0}, "", "", S_FALSE},
    {{16, 1}, {16, 1}, "", "", S_FALSE},
    {{32, 2}, {32, 2}, "", "", S_FALSE},
    // Start-up's live view and its failures.
    {{0, 0}, {16, 1}, "", "BuildTuner(16) CheckLiveTuner BuildPlayer(live) Pids", S_OK},
    {{0, 0}, {16, 1}, "BuildTuner(16)", "BuildTuner(16)", E_FAIL},
    {{0, 0}, {16, 1}, "CheckLiveTuner", "BuildTuner(16) CheckLiveTuner DestroyTuner", E_FAIL},
    {{0, 0}, {16, 1}, "BuildPlayer(live)", "BuildTuner(16) CheckLiveTuner BuildPlayer(live) DestroyTuner", E_FAIL},
    {{0, 0},
     {16, 1},
     "Pids",
     "BuildTuner(16) CheckLiveTuner BuildPlayer(live) Pids DestroyPlayer DestroyTuner",
     E_FAIL},
    // The tuner graph stays built when Pids fails; the answer is Pids'.
    {{0, 0}, {16, 0}, "Pids", "BuildTuner(16) Pids", E_FAIL},
    {{0, 0}, {32, 0}, "BuildTuner(32)", "BuildTuner(32) Pids", S_OK},
    // The time-shifted view: every tested step's undo list.
    {{0, 0}, {32, 2}, "", "BuildTuner(32) NewPlayer BuildPlayer(2) Pids RunPlayer", S_OK},
    {{0, 0}, {32, 2}, "BuildPlayer(2)", "BuildTuner(32) NewPlayer BuildPlayer(2) DestroyTuner", E_FAIL},
    {{0, 0},
     {32, 2},
     "RunPlayer",
     "BuildTuner(32) NewPlayer BuildPlayer(2) Pids RunPlayer StopTuner DestroyPlayer DestroyTuner",
     E_FAIL},
    {{0, 3}, {32, 2}, "NewPlayer", "StopPlayer DestroyPlayer BuildTuner(32) NewPlayer DestroyTuner", E_FAIL},
    {{16, 0}, {32, 2}, "", "StopTuner DestroyTuner BuildTuner(32) NewPlayer BuildPlayer(2) Pids RunPlayer", S_OK},
    {{0, 0}, {48, 0}, "Record", "BuildTuner(32) Pids Record", S_OK},
    // Recordings.
    {{0, 0}, {0, 3}, "RunPlayer", "NewPlayer BuildPlayer(3) Rewind RunPlayer", E_FAIL},
    {{0, 0}, {0, 3}, "BuildPlayer(3)", "NewPlayer BuildPlayer(3)", E_FAIL},
    {{0, 3}, {0, 0}, "DestroyPlayer", "StopPlayer DestroyPlayer", E_FAIL},
    {{0, 3}, {0, 0}, "StopPlayer", "StopPlayer", E_FAIL},
    {{0, 3},
     {0, 3},
     "RunPlayer",
     "StopPlayer DestroyPlayer NewPlayer BuildPlayer(3) Rewind RunPlayer DestroyPlayer",
     E_FAIL},
    {{0, 3}, {48, 3}, "Record", "BuildTuner(32) Pids Record StopTuner DestroyTuner", E_FAIL},
    {{32, 2},
     {0, 3},
     "BuildPlayer(3)",
     "StopPlayer DestroyPlayer StopTuner DestroyTuner NewPlayer BuildPlayer(3)",
     E_FAIL},
    {{32, 2}, {32, 3}, "", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(3) Rewind RunPlayer", S_OK},
    {{48, 3}, {0, 3}, "", "StopRecord StopTuner DestroyTuner", S_OK},
    {{48, 3}, {0, 0}, "", "StopPlayer DestroyPlayer StopRecord StopTuner DestroyTuner", S_OK},
    {{48, 2}, {48, 3}, "RunPlayer", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(3) Rewind RunPlayer", E_FAIL},
    {{32, 3}, {48, 3}, "Record", "Record", E_FAIL},
    // The irregular entries: a failed player rebuild runs RunPlayer and answers S_OK.
    {{32, 3}, {32, 2}, "NewPlayer", "StopPlayer DestroyPlayer NewPlayer RunPlayer", S_OK},
    // A player built over a buffer that has been running starts at its newest position; one that
    // cannot get there is taken down again, not run behind live.
    {{32, 0}, {32, 2}, "", "NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{32, 0}, {32, 2}, "SeekToLive", "NewPlayer BuildPlayer(2) SeekToLive DestroyPlayer", E_FAIL},
    {{48, 0}, {48, 2}, "", "NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{48, 0}, {48, 2}, "SeekToLive", "NewPlayer BuildPlayer(2) SeekToLive DestroyPlayer RunPlayer", S_OK},
    {{32, 3}, {32, 2}, "", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{32, 3}, {16, 2}, "", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{48, 3}, {48, 2}, "", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{32, 3},
     {32, 2},
     "SeekToLive",
     "StopPlayer DestroyPlayer NewPlayer BuildPlayer(2) SeekToLive DestroyPlayer RunPlayer",
     S_OK},
    {{32, 3}, {16, 3}, "BuildPlayer(3)", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(3) RunPlayer", S_OK},
    {{48, 0}, {48, 2}, "NewPlayer", "NewPlayer RunPlayer", S_OK},
    {{48, 3}, {16, 2}, "BuildPlayer(2)", "StopPlayer DestroyPlayer NewPlayer BuildPlayer(2) SeekToLive RunPlayer", S_OK},
    {{48, 0}, {0, 0}, "StopRecord", "StopRecord", E_FAIL},
    // The live view already serves live targets while time-shifted; a live graph cannot switch.
    {{32, 2}, {16, 1}, "", "", S_OK},
    {{48, 3}, {16, 1}, "", "", S_OK},
    {{16, 1}, {32, 2}, "", "", E_FAIL},
    {{16, 1}, {0, 0}, "DestroyTuner", "StopTuner DestroyPlayer DestroyTuner", E_FAIL},
    {{16, 1}, {0, 0}, "DestroyPlayer", "StopTuner DestroyPlayer", E_FAIL},
    // Not listed.
    {{32, 0}, {32, 0}, "", "", E_FAIL},
    {{0, 0}, {0, 1}, "", "", E_FAIL},
    {{48, 2}, {0, 0}, "", "", E_FAIL},
};

// Each row becomes its own test, numbered from 0 in table order, so inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, ModeTransition, ::testing::ValuesIn(kCases));

}  // namespace
