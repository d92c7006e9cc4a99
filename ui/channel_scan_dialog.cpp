/*
 * Shows the channel list and drives a channel scan from one static dialog state. The dialog
 * procedure offers each message to the scan first; what the scan leaves goes to set-up, the
 * commands or teardown. The scan reports back through a view that writes into the dialog's
 * controls. Modulation, channel map and the slow flag go into the tuner manager's options as soon
 * as they are chosen, so Cancel does not undo them, while the tree's check boxes reach the
 * channels only through Close. Set-up has to store the window in both view and scan before a scan
 * can start.
 */
#include "ui/channel_scan_dialog.h"

#include <commctrl.h>

#include <string>

#include "app/bda_filter_graph.h"
#include "app/center_window.h"
#include "app/tuner_manager.h"
#include "app/window_messages.h"
#include "common/format_text.h"
#include "resources/dialogs_ids.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/channel_scan.h"
#include "ui/channel_tree.h"
#include "ui/current_graph.h"
#include "ui/edit_channel_dialog.h"
#include "ui/scan_choices.h"

namespace {

// The scan's way to the controls. It lives as long as the program, so `dialog` is null before the
// first opening and after each WM_DESTROY.
class ChannelsView final : public CIScanView {
 public:
  void ShowProgress(uint32_t physicalChannel, int32_t signalQuality) override {
    SetNumber(IDC_SCAN_PHYSICAL, int(physicalChannel));
    SetNumber(IDC_SCAN_SIGNAL, signalQuality);
  }
  void ShowScanFinished() override { ShowScanState(false, L"Finished"); }
  void AddChannelsOf(uint8_t physicalChannel) override {
    InsertMissingChannelRows(GetDlgItem(dialog, IDC_SCAN_TREE), physicalChannel);
  }

  // A null `status` changes the button only and leaves the status text as it stands.
  void ShowScanState(bool scanning, const wchar_t* status) {
    SetDlgItemTextW(dialog, IDC_SCAN_BUTTON, scanning ? L"Stop" : L"Scan");
    if (status) SetDlgItemTextW(dialog, IDC_SCAN_STATUS, status);
  }
  void SetNumber(int id, int value) {
    wchar_t text[16];
    // Sixteen units hold any 32-bit value: the longest, "-2147483648", takes 11 and the
    // terminator.
    FormatWide(text, 16, L"%d", value);
    SetDlgItemTextW(dialog, id, text);
  }

  HWND dialog = nullptr;
};

struct ChannelsDialog {
  ChannelsView view;
  // Keeps a reference to `view`, so the two must stay together in one object.
  CChannelScan scan{kChannelsDialogScan, view};
  HWND previous = nullptr;  // the dialog that had the graph thread's messages before this one
  ScanChoices modulations, channelMaps;
};
ChannelsDialog g_Dialog;

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[32] = {};
  GetDlgItemTextW(dialog, id, text, 32);
  return text;
}

OptionsBlock* Options() { return g_tunerManager ? &g_tunerManager->options : nullptr; }

// Fills a choice box and, when the stored value is not offered, stores the first entry's.
void FillAndAdopt(HWND dialog, int id, const ScanChoices& choices, uint32_t& stored) {
  // A negative result means nothing is selected, and `stored` is then left alone. Writing back an
  // entry that already matched changes nothing.
  const int selected = FillChoiceBox(GetDlgItem(dialog, id), choices, stored);
  if (selected >= 0) SelectedChoice(GetDlgItem(dialog, id), &stored);
}

void Init(HWND dialog) {
  g_Dialog.view.dialog = dialog;
  g_Dialog.scan.Attach(dialog);
  // Read before the next line overwrites it, so that WM_DESTROY can hand the messages back.
  g_Dialog.previous = g_ChannelDialog;
  g_ChannelDialog = dialog;
  CenterWindow(dialog);

  const uint32_t caps = CurrentModulationCaps();
  ListModulations(g_Dialog.modulations, caps, true);
  ListChannelMaps(g_Dialog.channelMaps, caps);
  // An empty box (no provider, no capabilities) leaves the stored choice for the scan.
  if (OptionsBlock* options = Options()) {
    FillAndAdopt(dialog, IDC_SCAN_MODULATION, g_Dialog.modulations, options->Modulation);
    FillAndAdopt(dialog, IDC_SCAN_CHANNEL_MAP, g_Dialog.channelMaps, options->ChannelMap);
    SetScanRangeForOpening(options->ChannelMap);
    CheckDlgButton(dialog, IDC_SCAN_SLOW, (options->ScanFlags & 1) ? BST_CHECKED : BST_UNCHECKED);
  }
  if (CBDAFilterGraph* graph = CurrentGraph())
    g_Dialog.view.SetNumber(IDC_SCAN_PHYSICAL, graph->currentChannel.key.Physical());
  // A scan belongs to the graph, not to this window, so one may already be running here and the
  // button must then offer "Stop".
  g_Dialog.view.ShowScanState(CChannelScan::Running(), nullptr);

  // Check boxes are set after creation, so that their state images exist.
  HWND tree = GetDlgItem(dialog, IDC_SCAN_TREE);
  SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_CHECKBOXES);
  // Nodes can still hold row handles of an earlier opening's tree. InsertMissingChannelRows would
  // skip those, so every node gets a fresh row here.
  InsertAllChannelRows(tree);
}

void OnScanButton() {
  if (!CurrentGraph()) return;
  if (!CChannelScan::Running()) {
    g_Dialog.scan.Start();
    g_Dialog.view.ShowScanState(true, L"Scanning");
  } else {
    // Stopping by hand writes the dump and makes the list's first channel current; Close passes
    // false for the dump.
    CChannelScan::Stop(true, true);
    g_Dialog.view.ShowScanState(false, L"Finished");
  }
}

void OnClear(HWND dialog) {
  // Held over both steps, so that nobody who takes the lock sees the rows gone while their
  // channels still exist.
  ChannelListGuard lock;
  SendDlgItemMessageW(dialog, IDC_SCAN_TREE, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  FreeChannelList();
}

void OnAddChannel(HWND dialog) {
  // Returns only when the other dialog has closed; messages, the scan's among them, are still
  // dispatched meanwhile.
  DialogBoxParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)),
                  MAKEINTRESOURCEW(IDD_EDIT_CHANNEL), MainWindow(), EditChannelDlgProc, 0);
  // The scan may have ended, and found channels, while the other dialog was in front.
  const bool ended = !CChannelScan::Running() && ItemText(dialog, IDC_SCAN_STATUS) == L"Scanning";
  // The status text is the only record that a scan was on, so the "Scanning" compared above must
  // stay the same literal that OnScanButton shows. A scan still running, or none before, passes
  // null and keeps the text.
  g_Dialog.view.ShowScanState(CChannelScan::Running(), ended ? L"Finished" : nullptr);
  InsertMissingChannelRows(GetDlgItem(dialog, IDC_SCAN_TREE));
}

// Close copies the check boxes into the channels; both Close and Cancel end a running scan
// without "PSIP.txt" (a scan left running would keep making channels with no dialog to show
// them).
void Close(HWND dialog, bool keepChecks) {
  // Has to come before EndDialog, since the check marks exist only in the tree and go with it.
  if (keepChecks) ReadChannelChecks(GetDlgItem(dialog, IDC_SCAN_TREE));
  if (CChannelScan::Running()) {
    CChannelScan::Stop(false, true);
    g_Dialog.view.ShowScanState(false, nullptr);
  }
  EndDialog(dialog, 0);
}

void OnCommand(HWND dialog, int id, int code) {
  OptionsBlock* options = Options();
  uint32_t value = 0;
  switch (id) {
    case IDOK:
      return Close(dialog, true);
    case IDCANCEL:
      return Close(dialog, false);
    case IDC_SCAN_BUTTON:
      return OnScanButton();
    case IDC_SCAN_CLEAR:
      return OnClear(dialog);
    case IDC_SCAN_ADD_CHANNEL:
      return OnAddChannel(dialog);
    case IDC_SCAN_SLOW:
      if (options && code == BN_CLICKED) {
        if (IsDlgButtonChecked(dialog, IDC_SCAN_SLOW) == BST_CHECKED)
          options->ScanFlags |= 1;
        else
          options->ScanFlags = 0;
      }
      return;
    case IDC_SCAN_CHANNEL_MAP:
      // `value` counts only when SelectedChoice succeeds; without a selection both map and range
      // stay as they were.
      if (options && SelectedChoice(GetDlgItem(dialog, id), &value)) {
        options->ChannelMap = value;
        SetScanRangeForChoice(value);
      }
      return;
    case IDC_SCAN_MODULATION:
      if (options && SelectedChoice(GetDlgItem(dialog, id), &value)) options->Modulation = value;
      return;
  }
}

}  // namespace

INT_PTR CALLBACK ChannelScanDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Comes before the switch so that scan messages and table-wait timers never reach the dialog's
  // own cases.
  if (g_Dialog.scan.OnMessage(message, wParam)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      // Restored only while this dialog is still the registered one; a later registration is not
      // overwritten.
      if (g_ChannelDialog == dialog) g_ChannelDialog = g_Dialog.previous;
      // The static view outlives the window. With a null handle a late report fails in
      // SetDlgItemTextW instead of reaching a destroyed window.
      g_Dialog.view.dialog = nullptr;
      break;
  }
  return FALSE;
}
