// The Channels dialog scanning through a real tuner graph: the application's network provider,
// demultiplexer and section buffer behind the registered BDA tuner double, which locks only on
// the physical channels that have a fixture and streams a different one on each (an ATSC
// multiplex with its virtual channel table on 7, a DVB multiplex with its SDT on 9, PAT and PMT
// only on 11). The poll of the main window's one-second timer moves the sections into the
// section store meanwhile. Checked: the tree's rows, the channel list afterwards and "PSIP.txt";
// Stop and Scan again with a late answer of the abandoned step; Close or Cancel in the middle.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/device_enum.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "tests/app/error_box_recorder.h"
#include "app/graph_hooks.h"
#include "app/own_filters.h"
#include "app/window_messages.h"
#include "common/data_file_path.h"
#include "resources/dialogs_ids.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/doubles/wait_until.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tests/ui/channel_records.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/channel_scan_dialog.h"

namespace {

constexpr uint8_t kAtscChannel = 7, kDvbChannel = 9, kPlainChannel = 11;


std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<std::wstring> TreeRows(HWND dialog) {
  HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
  std::vector<std::wstring> rows;
  for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
    wchar_t text[128] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 128;
    TreeView_GetItem(tree, &tv);
    rows.push_back(text);
  }
  return rows;
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The main window's one-second timer: the poll moves the section buffer's sections into the
// section store and the table handlers.
void CALLBACK PollTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_tunerManager && g_tunerManager->graphCount) g_tunerManager->graphs[0]->PollNow();
}

class TunerScan : public WithTunerDouble<DialogFixture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TunerDoubleRegistered());
    DialogFixture::SetUp();
    Boxes().clear();
    SetErrorBoxSink(&kRecorder);
    g_OwnFilters = DefaultOwnFilters();
    InstallGraphHooks();
    const std::string fixtures = QUILLON_SCAN_FIXTURES;
    const std::string channels =
        "0:7=" + fixtures + "/atsc-vct.ts; 0:9=" + fixtures + "/dvb-utf8.ts; 0:11=" + fixtures + "/plain.ts";
    SetEnvironmentVariableW(L"QUILLON_TUNER_CHANNELS", Wide(channels).c_str());
    SetEnvironmentVariableW(L"QUILLON_TUNER_BITRATE", L"2000000");

    TuneRequest current = {};
    current.key = ChannelKey::Make(3, 1, 4);
    current.modulation = 1;
    AddGraph(current);
    TunerEntry* tuners = nullptr;
    UINT count = 0;
    ASSERT_EQ(EnumTuners(&tuners, &count), S_OK);
    ASSERT_EQ(count, 1u);
    for (size_t k = 0; k < 256; ++k) graph->displayName[k] = wchar_t(tuners[0].DisplayName[k]);
    CoTaskMemFree(tuners);
    manager->options.ChannelMap = 0;
    manager->options.Modulation = 1;
    manager->options.ScanFlags = 0;  // "Slow Scan" unticked
    ASSERT_EQ(graph->SetMode(16, 0), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
    pollTimer = SetTimer(nullptr, 0, 1000, PollTick);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"quillon-tuner-scan";
    CreateDirectoryW(folder.c_str(), nullptr);
    lstrcpynW(g_DataFolder, folder.c_str(), MAX_PATH);
    psipPath = folder + L"\\PSIP.txt";
    DeleteFileW(psipPath.c_str());
  }

  void TearDown() override {
    KillTimer(nullptr, pollTimer);
    EXPECT_EQ(g_ChannelDialog, nullptr);
    if (graph) graph->SetMode(0, 0);
    DialogFixture::TearDown();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    SetErrorBoxSink(nullptr);
    g_EngineHooks = {};
    SetEnvironmentVariableW(L"QUILLON_TUNER_CHANNELS", nullptr);
    SetEnvironmentVariableW(L"QUILLON_TUNER_BITRATE", nullptr);
    DeleteFileW(psipPath.c_str());
    g_DataFolder[0] = 0;
  }

  // The frequencies the tuner double was tuned to, in order, with or without signal.
  std::vector<unsigned long long> Tuned() {
    std::vector<unsigned long long> hertz;
    for (const std::string& line : TunerDoubleLog(graph->tunerChain[0]))
      for (const char* prefix : {"Stream.Lock ", "Stream.NoSignal "})
        if (line.rfind(prefix, 0) == 0) hertz.push_back(std::stoull(line.substr(strlen(prefix))));
    return hertz;
  }
  void ClearTunerLog() {
    ITunerDouble* tuner = nullptr;
    if (SUCCEEDED(graph->tunerChain[0]->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&tuner)))) {
      tuner->ClearLog();
      tuner->Release();
    }
  }

  // Close (IDOK) or Cancel (IDCANCEL) pressed while the scan runs.
  void EndInTheMiddle(int button);

  UINT_PTR pollTimer = 0;
  std::wstring folder, psipPath;
};

const std::vector<std::wstring> kScannedRows = {
    L"00001 (A9) Caf\u00E9 Uno", L"00002 (A9) \u03A8\u03B7\u03C6\u03B9\u03B1\u03BA\u03CC",
    L"00010.1 (A7) KULX   ",     L"00010.2 (A7) TelXito",
    L"00010.3 (A7) LightTV",     L"00010.4 (A7) Quest  ",
    L"00011.7 (A11) 11.7",
};

TEST_F(TunerScan, AWholeScanMakesTheChannelsOfTheLockedPhysicalChannels) {
  HWND dialog = nullptr;
  const INT_PTR result =
      driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                 {[&] {
                    if (!(dialog = FindDialog(L"Channels"))) return false;
                    ClickButton(dialog, IDC_SCAN_BUTTON);
                    return true;
                  },
                  [&] { return ItemText(dialog, IDC_SCAN_STATUS) == L"Finished"; },
                  [&] {
                    EXPECT_EQ(TreeRows(dialog), kScannedRows);
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_BUTTON), L"Scan");
                    SaveWindowShot(dialog, "channels_tuner_scan");
                    // A row unticked before Close disables its channel.
                    HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
                    TreeView_SetItemState(tree, TreeView_GetRoot(tree), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
                    ClickButton(dialog, IDOK);
                    return true;
                  }},
                 60000);
  EXPECT_EQ(result, 0);

  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), kScannedRows.size());
  // DVB: named by the SDT, keyed by program number; PIDs from the PMTs (ffprobe: video 0x100,
  // AC-3 0x101 in program 1 only).
  EXPECT_EQ(channels[0].Key(), ChannelKey::Make(1, 0, kDvbChannel));
  EXPECT_EQ(channels[0].channelTsid, 0x0202);
  EXPECT_EQ(channels[0].videoPid, 0x100u);
  EXPECT_EQ(channels[0].audioPid, 0x101u);
  EXPECT_EQ(channels[0].audioStreamType, 0x81);
  EXPECT_EQ(channels[1].audioPid, kNoPid);
  // ATSC: the virtual channel table's four channels; 10.1 is program 3, whose PMT gives its PIDs
  // (ffprobe: video 0x31, AC-3 0x32); the PAT does not add program 3 again.
  EXPECT_EQ(channels[2].Key(), ChannelKey::Make(10, 1, kAtscChannel));
  EXPECT_EQ(channels[2].programNumber, 3);
  EXPECT_EQ(channels[2].videoPid, 0x31u);
  EXPECT_EQ(channels[2].audioPid, 0x32u);
  EXPECT_EQ(channels[2].cvctOrPat, 0);
  // PAT and PMT only: "physical.program".
  EXPECT_EQ(channels[6].Key(), ChannelKey::Make(kPlainChannel, 7, kPlainChannel));
  EXPECT_EQ(channels[6].channelTsid, 0x0303);
  EXPECT_EQ(channels[6].videoPid, 0x100u);
  EXPECT_EQ(channels[0].enabled, 0);
  for (size_t i = 1; i < channels.size(); ++i) EXPECT_EQ(channels[i].enabled, 1) << i;

  const std::string dump = ReadFile(psipPath);
  for (const char* line : {"VSB:8-VSB Antenna US 7", "VSB:8-VSB Antenna US 9", "VSB:8-VSB Antenna US 11"})
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  EXPECT_NE(dump.find("PAT TSID=0x0303"), std::string::npos);
  // The graph is tuned to the first channel of the list again.
  EXPECT_EQ(graph->currentChannel.key, channels[0].Key());
}

TEST_F(TunerScan, StopThenScanAgainDropsTheLateAnswerOfTheAbandonedStep) {
  HWND dialog = nullptr;
  const INT_PTR result = driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                                    {[&] {
                                       if (!(dialog = FindDialog(L"Channels"))) return false;
                                       ClickButton(dialog, IDC_SCAN_BUTTON);
                                       return true;
                                     },
                                     // Waiting for the tables of the ATSC channel; Stop writes "PSIP.txt" and tunes the
                                     // first channel of the list.
                                     [&] { return graph->scanChannel == kAtscChannel && graph->signalLocked; },
                                     [&] {
                                       ClickButton(dialog, IDC_SCAN_BUTTON);
                                       EXPECT_EQ(ItemText(dialog, IDC_SCAN_STATUS), L"Finished");
                                       EXPECT_EQ(ItemText(dialog, IDC_SCAN_BUTTON), L"Scan");
                                       EXPECT_EQ(graph->scanChannel, 0u);
                                       EXPECT_NE(GetFileAttributesW(psipPath.c_str()), INVALID_FILE_ATTRIBUTES);
                                       Pump(500);
                                       // Scan again; then the answer of the abandoned step arrives late.
                                       ClearTunerLog();
                                       ClickButton(dialog, IDC_SCAN_BUTTON);
                                       PostMessageW(dialog, WM_CHANNEL_CHANGED, kAtscChannel, 0);
                                       return true;
                                     },
                                     [&] { return ItemText(dialog, IDC_SCAN_STATUS) == L"Finished"; },
                                     [&] {
                                       EXPECT_EQ(TreeRows(dialog), kScannedRows);
                                       ClickButton(dialog, IDOK);
                                       return true;
                                     }},
                                    60000);
  EXPECT_EQ(result, 0);
  // The second scan tuned every channel of the range once, in order (US antenna frequencies
  // rise with the channel number), and nothing else came between.
  const std::vector<unsigned long long> tuned = Tuned();
  ASSERT_GE(tuned.size(), 68u);
  for (size_t i = 1; i < 68; ++i) EXPECT_GT(tuned[i], tuned[i - 1]) << i;
  EXPECT_EQ(ChannelRecords().size(), kScannedRows.size());
}

// Close or Cancel while the scan runs: the scan ends without "PSIP.txt"; the first channel of
// the list is tuned again; the channels found so far stay. Close keeps a check box change made in
// the meantime, Cancel loses it.
void TunerScan::EndInTheMiddle(int button) {
  ChannelRecord kept{};
  kept.tune.key = ChannelKey::Make(5, 1, 30);
  kept.tune.modulation = 1;
  kept.enabled = 1;
  kept.name[0] = u'K';
  {
    ChannelListGuard lock;
    ChannelList.Insert(NewChannelNode(kept));
  }
  HWND dialog = nullptr;
  const INT_PTR result =
      driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                 {[&] {
                    if (!(dialog = FindDialog(L"Channels"))) return false;
                    EXPECT_EQ(TreeRows(dialog), std::vector<std::wstring>{L"00005.1 (A30) K"});
                    HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
                    TreeView_SetItemState(tree, TreeView_GetRoot(tree), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
                    ClickButton(dialog, IDC_SCAN_BUTTON);
                    return true;
                  },
                  [&] { return graph->scanChannel > kAtscChannel; },
                  [&] {
                    ClearTunerLog();
                    SendMessageW(dialog, WM_COMMAND, button, 0);
                    return true;
                  }},
                 30000);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(graph->scanChannel, 0u);
  EXPECT_EQ(GetFileAttributesW(psipPath.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_GT(channels.size(), 1u);
  const auto found =
      std::find_if(channels.begin(), channels.end(), [&](const ChannelRecord& r) { return r.Key() == kept.tune.key; });
  ASSERT_NE(found, channels.end());
  EXPECT_EQ(found->enabled, button == IDOK ? 0 : 1);
  // The first channel of the list is tuned again, and the scan tunes nothing more.
  EXPECT_TRUE(WaitUntil([&] { return graph->currentChannel.key == channels.front().Key(); }));
  Pump(1500);
  EXPECT_LE(Tuned().size(), 1u);
}

TEST_F(TunerScan, CancelInTheMiddleEndsTheScanWithoutTheDumpOrTheChecks) { EndInTheMiddle(IDCANCEL); }

TEST_F(TunerScan, CloseInTheMiddleEndsTheScanWithoutTheDumpAndKeepsTheChecks) { EndInTheMiddle(IDOK); }

}  // namespace
