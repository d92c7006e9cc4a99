// The scan's message handling on the test display, against an in-process tuner double whose
// tunes the test can hold back on the graph thread: an answer for another channel than the one
// being scanned is dropped; the Edit Channel dialog takes the scan's messages and gives them back;
// the scan range of each channel map. (tuner_scan_test.cpp runs whole scans through a real tuner
// graph.)
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window_messages.h"
#include "common/data_file_path.h"
#include "resources/dialogs_ids.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/scan_double.h"
#include "tables/store/channel_node.h"
#include "ui/channel_scan.h"
#include "ui/channel_scan_dialog.h"
#include "ui/channel_tree.h"

namespace {

class ChannelScanDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    TuneRequest current = {};
    current.key = ChannelKey::Make(3, 1, 4);
    current.modulation = 1;
    AddGraph(current);
    tuner = new ScanDouble();
    tuner->lockedChannels = {7, 9};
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

  static HWND Channels() { return FindDialog(L"Channels"); }

  ScanDouble* tuner = nullptr;
  std::wstring folder, psipPath;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int c = first; c <= last; ++c) out.push_back(c);
  return out;
}

TEST_F(ChannelScanDialog, AnAnswerForAnotherChannelIsDropped) {
  // Stop, then Scan again: the answer of the abandoned step comes in while the new scan's first
  // tune is still on the graph thread. Taken as that tune's answer, it would move the scan on a
  // channel early and start a second chain of tunes beside the first.
  tuner->lockedChannels.clear();  // every answer moves the scan on at once
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND dialog = nullptr;
  const INT_PTR result = driver.Run(main, IDD_CHANNELS, ChannelScanDlgProc,
                                    {[&] {
                                       if (!(dialog = Channels())) return false;
                                       tuner->gate = gate;
                                       ClickButton(dialog, IDC_SCAN_BUTTON);
                                       return true;
                                     },
                                     [&] {
                                       if (tuner->entered != 2) return false;
                                       PostMessageW(dialog, WM_CHANNEL_CHANGED, 40, 0);
                                       return true;
                                     },
                                     [&] {
                                       EXPECT_EQ(graph->scanChannel, 2u);
                                       tuner->gate = nullptr;
                                       SetEvent(gate);
                                       return true;
                                     },
                                     [&] { return ItemText(dialog, IDC_SCAN_STATUS) == L"Finished"; },
                                     [&] {
                                       ClickButton(dialog, IDOK);
                                       return true;
                                     }},
                                    30000);
  EXPECT_EQ(result, 0);
  CloseHandle(gate);
  // Each channel of the range tuned once, in order; the list is empty, so nothing after.
  EXPECT_EQ(tuner->Selected(), Range(2, 69));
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

TEST(ChannelRow, CableMapsAreMarkedCAndEveryOtherMapA) {
  struct Case {
    uint16_t major, minor;
    uint8_t physical, channelMap;
    const wchar_t* row;
  } cases[] = {
      {10, 1, 7, 0, L"00010.1 (A7) Name"}, {10, 1, 7, 1, L"00010.1 (C7) Name"}, {10, 1, 7, 2, L"00010.1 (C7) Name"},
      {10, 1, 7, 3, L"00010.1 (C7) Name"}, {1, 0, 40, 4, L"00001 (A40) Name"},  {1, 0, 40, 5, L"00001 (A40) Name"},
      {1, 0, 40, 6, L"00001 (A40) Name"},
  };
  for (const Case& c : cases) {
    ChannelRecord r{};
    r.tune.key = ChannelKey::Make(c.major, c.minor, c.physical);
    r.tune.channelMap = c.channelMap;
    std::copy_n(u"Name", 5, r.name);
    ChannelNode* node = NewChannelNode(r);
    ASSERT_NE(node, nullptr);
    wchar_t text[64];
    FormatChannelRow(*node, text, 64);
    EXPECT_STREQ(text, c.row) << int(c.channelMap);
    FreeChannelNode(node);
  }
}

}  // namespace
