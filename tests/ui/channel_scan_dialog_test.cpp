// The Channels dialog's scan on the test display, against a tuner double that locks on two
// physical channels: the walk over the range (unlocked channels skipped at once, 4 s of table
// wait on locked ones), the channels made from the tables stored meanwhile, the tree, "PSIP.txt";
// Stop and Scan again with a late answer of the abandoned step; Cancel and Close in the middle;
// the Edit Channel dialog taking the scan's messages and giving them back.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_messages.h"
#include "common/data_file_path.h"
#include "common/psi_section.h"
#include "resources/dialogs_ids.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tests/doubles/wait_until.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_encoders.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/scan_double.h"
#include "ui/channel_scan.h"
#include "ui/channel_scan_dialog.h"

namespace {

constexpr uint8_t kAtscChannel = 7, kDvbChannel = 9, kUnlockedChannel = 11;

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

// The check box image of a row (1 unchecked, 2 checked).
int RowCheck(HWND dialog, int row) {
  HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
  HTREEITEM item = TreeView_GetRoot(tree);
  for (int i = 0; i < row && item; ++i) item = TreeView_GetNextSibling(tree, item);
  return item ? int(TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12) : -1;
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ChannelScanDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    TuneRequest current = {};
    current.key = ChannelKey::Make(3, 1, 4);
    current.modulation = 1;
    AddGraph(current);
    tuner = new ScanDouble();
    tuner->lockedChannels = {kAtscChannel, kDvbChannel};
    tuner->AddRef();
    graph->networkProvider = tuner;
    tuner->AddRef();
    graph->tunerChain[0] = tuner;
    graph->tunerChainLength = 1;
    manager->options.ChannelMap = 0;
    manager->options.Modulation = 1;
    manager->options.ScanFlags = 0;  // "Slow Scan" unticked

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"quillon-scan-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    lstrcpynW(g_DataFolder, folder.c_str(), MAX_PATH);
    psipPath = folder + L"\\PSIP.txt";
    DeleteFileW(psipPath.c_str());
  }
  void TearDown() override {
    EXPECT_EQ(g_ChannelDialog, nullptr);
    DialogFixture::TearDown();  // the graph lets its references go
    tuner->Release();
    DeleteFileW(psipPath.c_str());
    g_DataFolder[0] = 0;
  }

  // The tables the section buffer would deliver while the locked channels are tuned (and some of
  // a channel without signal, which the scan never waits on).
  void StoreTables() {
    const Bytes vctTs = ReadFixture("pmt-vct.ts");
    PatSection pat;
    pat.header = LongHeader(kTableIdPat, 0x1FE1);
    *pat.programs.Add() = {3, 0x30};
    Store(EncodePat(pat), kPidPat, kAtscChannel);
    Store(SectionFromTs(vctTs, 0x30), 0x30, kAtscChannel);
    Store(SectionFromTs(vctTs, kPidAtscBase), kPidAtscBase, kAtscChannel);
    std::ifstream in(QUILLON_SCAN_FIXTURES "/dvb-utf8.ts", std::ios::binary);
    const Bytes dvbTs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint8_t channel : {kDvbChannel, kUnlockedChannel})
      for (uint16_t pid : {kPidDvbSdt, kPidPat, uint16_t(4096), uint16_t(4097)})
        Store(SectionFromTs(dvbTs, pid), pid, channel);
  }
  static void Store(const Bytes& section, uint16_t pid, uint8_t physical) {
    EXPECT_TRUE(StoreSection(section.data(), section.size(), 1, 0, physical, pid));
  }

  static HWND Channels() { return FindDialog(L"Channels"); }
  std::vector<ChannelRecord> ChannelRecords() {
    std::vector<ChannelRecord> out;
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (const ChannelNode* node = walk.TakeNext()) out.push_back(node->record);
    return out;
  }

  ScanDouble* tuner = nullptr;
  std::wstring folder, psipPath;
};

const std::vector<std::wstring> kScannedRows = {
    L"00001 (A9) Caf\u00E9 Uno", L"00002 (A9) \u03A8\u03B7\u03C6\u03B9\u03B1\u03BA\u03CC",
    L"00010.1 (A7) KULX   ",     L"00010.2 (A7) TelXito",
    L"00010.3 (A7) LightTV",     L"00010.4 (A7) Quest  ",
};

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int c = first; c <= last; ++c) out.push_back(c);
  return out;
}

TEST_F(ChannelScanDialog, AWholeScanWalksTheRangeAndMakesTheChannelsOfTheLockedOnes) {
  HWND dialog = nullptr;
  const DWORD started = GetTickCount();
  const INT_PTR result =
      driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                 {[&] {
                    if (!(dialog = Channels())) return false;
                    EXPECT_EQ(g_ChannelDialog, dialog);
                    EXPECT_EQ(ComboTexts(dialog, IDC_SCAN_MODULATION), std::vector<std::wstring>{L"VSB:8-VSB"});
                    EXPECT_EQ(ComboTexts(dialog, IDC_SCAN_CHANNEL_MAP), std::vector<std::wstring>{L"Antenna US"});
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_PHYSICAL), L"4");
                    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SCAN_SLOW), BST_UNCHECKED);
                    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDC_SCAN_TREE), GWL_STYLE) & TVS_CHECKBOXES);
                    ClickButton(dialog, IDC_SCAN_BUTTON);
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_BUTTON), L"Stop");
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_STATUS), L"Scanning");
                    StoreTables();
                    return true;
                  },
                  [&] { return ItemText(dialog, IDC_SCAN_STATUS) == L"Finished"; },
                  [&] {
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_BUTTON), L"Scan");
                    EXPECT_EQ(graph->scanChannel, 0u);
                    EXPECT_EQ(TreeRows(dialog), kScannedRows);
                    EXPECT_EQ(RowCheck(dialog, 0), 2);
                    SaveWindowShot(dialog, "channels_scanned");
                    // Unticking a row and closing disables that channel.
                    HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
                    TreeView_SetItemState(tree, TreeView_GetRoot(tree), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
                    ClickButton(dialog, IDOK);
                    return true;
                  }},
                 40000);
  EXPECT_EQ(result, 0);
  // Two table waits of 4 s; every other channel was skipped at once.
  const DWORD took = GetTickCount() - started;
  EXPECT_GE(took, 8000u);
  EXPECT_LT(took, 30000u);

  // Each channel of the range tuned once, in order; then the first channel of the list.
  WaitUntil([&] { return tuner->Log().size() >= 70; });
  std::vector<int> selected = tuner->Selected();
  ASSERT_GE(selected.size(), 69u);
  EXPECT_EQ(std::vector<int>(selected.begin(), selected.begin() + 68), Range(2, 69));
  EXPECT_EQ(selected[68], kDvbChannel);  // program 1 on channel 9 has the lowest key
  EXPECT_EQ(graph->currentChannel.key, ChannelKey::Make(1, 0, kDvbChannel));

  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), 6u);
  // The service names carry a character-table selector (UTF-8).
  EXPECT_EQ(std::u16string(channels[0].name), u"Caf\u00E9 Uno");
  EXPECT_EQ(std::u16string(channels[1].name), u"\u03A8\u03B7\u03C6\u03B9\u03B1\u03BA\u03CC");
  EXPECT_EQ(channels[0].enabled, 0);  // unticked before Close
  EXPECT_EQ(channels[1].enabled, 1);
  EXPECT_EQ(channels[0].channelTsid, 0x0202);
  EXPECT_EQ(channels[0].videoPid, 0x100u);
  EXPECT_EQ(channels[0].audioPid, 0x101u);  // AC-3
  EXPECT_EQ(channels[1].audioPid, kNoPid);
  EXPECT_EQ(channels[2].Key(), ChannelKey::Make(10, 1, kAtscChannel));
  EXPECT_EQ(channels[2].videoPid, 0x31u);

  const std::string dump = ReadFile(psipPath);
  EXPECT_NE(dump.find("VSB:8-VSB Antenna US 7"), std::string::npos);
  EXPECT_NE(dump.find("VSB:8-VSB Antenna US 9"), std::string::npos);
}

TEST_F(ChannelScanDialog, StopThenScanAgainDropsTheLateAnswerOfTheAbandonedStep) {
  HWND dialog = nullptr;
  int tunesBeforeRestart = 0;
  const INT_PTR result =
      driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                 {[&] {
                    if (!(dialog = Channels())) return false;
                    ClickButton(dialog, IDC_SCAN_BUTTON);
                    StoreTables();
                    return true;
                  },
                  // Waiting for the tables of channel 7.
                  [&] { return graph->scanChannel == kAtscChannel && tuner->Selected().back() == kAtscChannel; },
                  [&] {
                    Pump(300);
                    ClickButton(dialog, IDC_SCAN_BUTTON);  // Stop
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_STATUS), L"Finished");
                    EXPECT_EQ(ItemText(dialog, IDC_SCAN_BUTTON), L"Scan");
                    EXPECT_EQ(GetFileAttributesW(psipPath.c_str()) != INVALID_FILE_ATTRIBUTES, true);
                    EXPECT_EQ(graph->scanChannel, 0u);
                    return true;
                  },
                  // Stop's tune of the first channel has run; then Scan again, and the answer of the
                  // abandoned step comes late.
                  [&] {
                    if (tuner->Log().empty() || tuner->Log().back().rfind("Pids", 0) != 0) return false;
                    tunesBeforeRestart = tuner->Tunes();
                    tuner->ClearLog();
                    ClickButton(dialog, IDC_SCAN_BUTTON);  // empties the section store
                    StoreTables();
                    PostMessageW(dialog, WM_CHANNEL_CHANGED, kAtscChannel, 0);
                    return true;
                  },
                  [&] { return ItemText(dialog, IDC_SCAN_STATUS) == L"Finished"; },
                  [&] {
                    ClickButton(dialog, IDOK);
                    return true;
                  }},
                 40000);
  EXPECT_EQ(result, 0);
  EXPECT_GT(tunesBeforeRestart, 0);
  WaitUntil([&] { return tuner->Selected().size() >= 69; });
  const std::vector<int> selected = tuner->Selected();
  ASSERT_GE(selected.size(), 68u);
  EXPECT_EQ(std::vector<int>(selected.begin(), selected.begin() + 68), Range(2, 69));
  EXPECT_EQ(ChannelRecords().size(), 6u);
}

TEST_F(ChannelScanDialog, CancelInTheMiddleEndsTheScanWithoutTheDumpOrTheChecks) {
  // A channel from an earlier scan, enabled.
  ChannelRecord kept{};
  kept.tune.key = ChannelKey::Make(5, 1, 30);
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
                    if (!(dialog = Channels())) return false;
                    EXPECT_EQ(TreeRows(dialog), std::vector<std::wstring>{L"00005.1 (A30) K"});
                    HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
                    TreeView_SetItemState(tree, TreeView_GetRoot(tree), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
                    ClickButton(dialog, IDC_SCAN_BUTTON);
                    return true;
                  },
                  [&] { return graph->scanChannel >= 5; },
                  [&] {
                    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // Escape
                    return true;
                  }},
                 20000);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(graph->scanChannel, 0u);
  EXPECT_EQ(GetFileAttributesW(psipPath.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::vector<ChannelRecord> channels = ChannelRecords();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].enabled, 1);
  // The first channel is tuned again.
  WaitUntil([&] { return !tuner->Selected().empty() && tuner->Selected().back() == 30; });
  EXPECT_EQ(tuner->Selected().back(), 30);
}

TEST_F(ChannelScanDialog, TheEditDialogTakesTheScansMessagesAndGivesThemBack) {
  HWND channels = nullptr, edit = nullptr;
  uint32_t reached = 0;
  const INT_PTR result = driver.Run(
      main, IDD_CHANNELS, ChannelScanDlgProc,
      {[&] {
         if (!(channels = Channels())) return false;
         ClickButton(channels, IDC_SCAN_BUTTON);
         // "Add Channel" opens the Edit Channel dialog; posted, so that this step returns first.
         PostMessageW(channels, WM_COMMAND, IDC_SCAN_ADD_CHANNEL, 0);
         return true;
       },
       [&] {
         if (!(edit = FindDialog(L"Edit Channel"))) return false;
         EXPECT_EQ(g_ChannelDialog, edit);
         EXPECT_EQ(ComboTexts(edit, IDC_EDIT_MODULATION), std::vector<std::wstring>{L"VSB:8-VSB"});
         EXPECT_EQ(ComboTexts(edit, IDC_EDIT_CHANNEL_MAP),
                   (std::vector<std::wstring>{L"Antenna US", L"Cable (Standard)", L"Cable (HRC)", L"Cable (IRC)"}));
         EXPECT_EQ(ComboSelection(edit, IDC_EDIT_CHANNEL_MAP), 0);
         EXPECT_EQ(SendDlgItemMessageW(edit, IDC_EDIT_VIDEO_PID, CB_GETCOUNT, 0, 0), 0x2000);
         EXPECT_EQ(ItemText(edit, IDC_EDIT_VIDEO_PID), L"0x0031");
         EXPECT_EQ(ItemText(edit, IDC_EDIT_AUDIO_PID), L"0x0034");
         reached = graph->scanChannel;
         return true;
       },
       // The scan goes on in the Edit dialog.
       [&] { return graph->scanChannel >= reached + 2; },
       [&] {
         SendMessageW(edit, WM_COMMAND, IDCANCEL, 0);
         return true;
       },
       [&] {
         if (FindDialog(L"Edit Channel")) return false;
         EXPECT_EQ(g_ChannelDialog, channels);
         reached = graph->scanChannel;
         EXPECT_NE(reached, 0u);
         return true;
       },
       // ... and in the Channels dialog again once the Edit dialog is gone.
       [&] { return graph->scanChannel >= reached + 2 || ItemText(channels, IDC_SCAN_STATUS) == L"Finished"; },
       [&] {
         ClickButton(channels, IDOK);
         return true;
       }},
      30000);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(graph->scanChannel, 0u);
}

TEST(ScanRange, ByChannelMapWhenTheDialogOpensAndWhenAMapIsChosen) {
  struct Case {
    uint32_t map;
    ScanRange opening, choice;
  } cases[] = {
      {0, {2, 69}, {2, 69}}, {1, {2, 135}, {2, 135}}, {2, {2, 135}, {1, 135}}, {3, {2, 135}, {1, 135}},
      {4, {5, 69}, {5, 69}}, {5, {5, 69}, {9, 99}},   {6, {14, 69}, {9, 99}},  {7, {9, 99}, {9, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    g_ScanRange = {9, 99};
    SetScanRangeForOpening(c.map);
    EXPECT_EQ(g_ScanRange.first, c.opening.first);
    EXPECT_EQ(g_ScanRange.last, c.opening.last);
    g_ScanRange = {9, 99};
    SetScanRangeForChoice(c.map);
    EXPECT_EQ(g_ScanRange.first, c.choice.first);
    EXPECT_EQ(g_ScanRange.last, c.choice.last);
  }
  g_ScanRange = {2, 69};
}

}  // namespace
