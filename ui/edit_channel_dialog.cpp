#include "ui/edit_channel_dialog.h"

#include "app/bda_filter_graph.h"
#include "app/center_window.h"
#include "app/tuner_manager.h"
#include "app/window_messages.h"
#include "common/format_text.h"
#include "resources/dialogs_ids.h"
#include "tables/names/channel_map_name.h"
#include "ui/channel_scan.h"
#include "ui/scan_choices.h"

namespace {

// The scan shows nothing here: the dialog has no progress fields and no tree.
class SilentView final : public CIScanView {
 public:
  void ShowProgress(uint32_t, int32_t) override {}
  void ShowScanFinished() override {}
  void AddChannelsOf(uint8_t) override {}
};

struct EditDialog {
  SilentView view;
  CChannelScan scan{kEditChannelScan, view};
  HWND previous = nullptr;
  ScanChoices modulations;
};
EditDialog g_Dialog;

constexpr int kPidCount = 0x2000;

OptionsBlock* Options() { return g_tunerManager ? &g_tunerManager->options : nullptr; }

void FillPidBox(HWND dialog, int id, int selected) {
  HWND box = GetDlgItem(dialog, id);
  SendMessageW(box, CB_INITSTORAGE, kPidCount, kPidCount * 7 * sizeof(wchar_t));
  wchar_t text[8];
  for (int pid = 0; pid < kPidCount; ++pid) {
    FormatWide(text, 8, L"0x%04X", pid);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  FormatWide(text, 8, L"0x%04X", selected);
  SendMessageW(box, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
}

void Init(HWND dialog) {
  g_Dialog.scan.Attach(dialog);
  g_Dialog.previous = g_ChannelDialog;
  g_ChannelDialog = dialog;
  CenterWindow(dialog);
  OptionsBlock* options = Options();

  ListModulations(g_Dialog.modulations, CurrentModulationCaps(), false);
  FillChoiceBox(GetDlgItem(dialog, IDC_EDIT_MODULATION), g_Dialog.modulations, options ? options->Modulation : 0);
  FillPidBox(dialog, IDC_EDIT_VIDEO_PID, 0x0031);
  FillPidBox(dialog, IDC_EDIT_AUDIO_PID, 0x0034);

  HWND maps = GetDlgItem(dialog, IDC_EDIT_CHANNEL_MAP);
  for (int map = 0; map < 4; ++map)
    SendMessageA(maps, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetChannelMapName(map)));
  const uint32_t map = options ? options->ChannelMap : 0;
  SendMessageW(maps, CB_SETCURSEL, map < 4 ? map : 0, 0);
  SetScanRangeForChoice(map);
}

void OnCommand(HWND dialog, int id) {
  OptionsBlock* options = Options();
  switch (id) {
    case IDOK:
      // Ends a running scan; the first channel is tuned without becoming the current one.
      CChannelScan::Stop(false, false);
      EndDialog(dialog, 0);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    case IDC_EDIT_CHANNEL_MAP: {
      const LRESULT index = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
      if (options && index >= 0) {
        options->ChannelMap = uint32_t(index);
        SetScanRangeForChoice(uint32_t(index));
      }
      return;
    }
    case IDC_EDIT_MODULATION: {
      uint32_t value = 0;
      if (options && SelectedChoice(GetDlgItem(dialog, id), &value)) options->Modulation = value;
      return;
    }
  }
}

}  // namespace

INT_PTR CALLBACK EditChannelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (g_Dialog.scan.OnMessage(message, wParam)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      // Gives the graph thread's messages back to the dialog that had them (the Channels dialog).
      // A step of a running scan that was waiting here (for its tune or its tables) dies with
      // this window: that dialog takes the scan channel up again.
      if (g_ChannelDialog == dialog) g_ChannelDialog = g_Dialog.previous;
      if (CChannelScan::Running() && g_Dialog.previous)
        PostMessageW(g_Dialog.previous, WM_SCAN_CHANNEL, kScanChannelParam, 0);
      break;
  }
  return FALSE;
}
