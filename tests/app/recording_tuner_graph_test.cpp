// Recording on the whole time-shift tuner graph, reached through the engine's mode changes as
// the application makes them: the registered tuner double streams the fixture, the graph of
// each recording format is built, records beside its buffer with the ".ts" copy, and is torn
// down again; a start that fails on the way from a played recording to recording undoes the
// graph it has just built.
#include <windows.h>
#include <dshow.h>

#include <set>
#include <string>
#include <vector>

#include "app/filter_slots.h"
#include "app/graph_hooks.h"
#include "app/own_filters.h"
#include "common/modulation.h"
#include "dshow/base_object.h"
#include "tests/app/graph_test_support.h"
#include "tests/app/recording_test_support.h"
#include "tests/app/tuner_double_fixture.h"

namespace {

using namespace graph_test;
using namespace recording_test;

class RecordingTunerGraph : public TunerDoubleFixture {
 protected:
  void SetUp() override {
    TunerDoubleFixture::SetUp();
    if (HasFatalFailure()) return;
    g_OwnFilters = DefaultOwnFilters();
    InstallGraphHooks();
    buffers = TempFolderPath(L"quillon recording buffers");
    recordings = TempFolderPath(L"quillon recordings on air");
    RemoveFolder(buffers);
    RemoveFolder(recordings);
    CreateDirectoryW(buffers.c_str(), nullptr);
    SetPath(manager.options.BufferFolder, buffers);
    SetPath(manager.options.RecordingsFolder, recordings);
    manager.options.WholeTransportStream = 1;
    StreamFixture("demux/av.ts");
    fixture = Fixture("demux/av.ts");
    // The engine tunes the physical channel; each test sets the programme's streams itself.
    graph->currentChannel = TuneRequest{ChannelKey::Make(0, 0, 30), 1, kModulation256Qam, {}};
    objectsBefore = CBaseObject::ObjectsActive();
    // A mode change runs as the application makes it, inside a transition.
    InterlockedIncrement(&g_InTransition);
  }
  void TearDown() override {
    if (graph->tunerState) graph->SetMode(0, 0);
    InterlockedDecrement(&g_InTransition);
    StreamFixture(nullptr);
    TunerDoubleFixture::TearDown();
    RemoveFolder(buffers);
    RemoveFolder(recordings);
  }

  // Nothing of the tuner graph is left in the engine or alive.
  void ExpectTunerGraphGone() {
    EXPECT_EQ(graph->tunerState, 0);
    EXPECT_TRUE(FilterNames(graph->tunerGraph).empty());
    EXPECT_EQ(graph->networkProvider, nullptr);
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) EXPECT_EQ(graph->filterSlots[slot], nullptr) << slot;
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore);
  }

  std::wstring Path(const std::wstring& name) const { return recordings + L"\\" + name; }

  std::wstring buffers, recordings;
  Bytes fixture;
  LONG objectsBefore = 0;
};

TEST_F(RecordingTunerGraph, EachFormatRecordsTheProgrammeAndCopiesTheStream) {
  const std::wstring day = Today();
  // The second recording finds the first one's ".ts" copy: its own name takes a number although
  // no ".dvr-ms" of the first name exists.
  struct Case {
    uint8_t format;
    std::wstring recording, copy;
  } cases[] = {
      {0, day + L".mpg", day + L".ts"},
      {1, day + L" 2.dvr-ms", day + L" 2.ts"},
  };
  std::set<std::string> packets;
  for (size_t at = 0; at + 188 <= fixture.size(); at += 188)
    packets.insert(std::string(fixture.begin() + at, fixture.begin() + at + 188));

  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.recording));
    Boxes().clear();
    manager.options.TimeShiftFormat = c.format;
    ASSERT_EQ(graph->SetMode(48, 0), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_EQ(graph->tunerState, 48);
    EXPECT_EQ(graph->timeShiftSinkKind, c.format);
    EXPECT_EQ(std::wstring(graph->recordingPath), Path(c.recording));
    TuneFixture(TRUE);
    EXPECT_TRUE(WaitUntil(
        [&] {
          return ReadAll(Path(c.recording)).size() > 64 * 1024 && ReadAll(Path(c.copy)).size() > 3 * fixture.size();
        },
        15000));

    // Leaving the tuner stops the recording first, then the graph goes.
    ASSERT_EQ(graph->SetMode(0, 0), S_OK);
    EXPECT_EQ(graph->tunerGraph, nullptr);
    ExpectTunerGraphGone();
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(Closed(Path(c.recording)));
    EXPECT_TRUE(Closed(Path(c.copy)));

    const Bytes recorded = ReadAll(Path(c.recording));
    if (c.format == 0) {
      ASSERT_GE(recorded.size(), 4u);
      EXPECT_EQ(Bytes(recorded.begin(), recorded.begin() + 4), (Bytes{0, 0, 1, 0xBA})) << "a program stream";
    }
    // The copy is the tuner's stream as it came: whole packets of the fixture, every one of them.
    const Bytes copy = ReadAll(Path(c.copy));
    ASSERT_EQ(copy.size() % 188, 0u);
    std::set<std::string> seen;
    for (size_t at = 0; at < copy.size(); at += 188) {
      std::string packet(copy.begin() + at, copy.begin() + at + 188);
      ASSERT_TRUE(packets.count(packet)) << "packet at " << at;
      seen.insert(packet);
    }
    EXPECT_EQ(seen.size(), packets.size());
  }
}

TEST_F(RecordingTunerGraph, AStartThatFailsFromAPlayedRecordingUndoesTheGraph) {
  // The recordings folder cannot be made: a file has its name.
  HANDLE file = CreateFileW(recordings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  graph->playerState = 3;  // the entry leaves the player alone
  for (uint8_t format : {0, 1}) {
    SCOPED_TRACE(int(format));
    Boxes().clear();
    manager.options.TimeShiftFormat = format;
    EXPECT_EQ(graph->SetMode(48, 3), E_FAIL);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0], "Can not create folder \"" + Narrow(recordings) + "\".");
    EXPECT_EQ(graph->playerState, 3);
    ExpectTunerGraphGone();
  }
  graph->playerState = 0;
}

}  // namespace
