/*
 * Edits the four overscan margins with immediate effect. Init saves the current margins and fills
 * the edits; from then on OnEdit stores each change in the options and moves the picture. OK reads
 * all the edits once more, while Cancel puts the saved margins back and places the picture again.
 * The saved margins and the live flag are shared by the process, so they serve one open dialog at
 * a time.
 */
#include "ui/overscan_dialog.h"

#include <commctrl.h>

#include <cstdint>
#include <iterator>

#include "app/center_window.h"
#include "app/tuner_manager.h"
#include "app/video_window.h"
#include "resources/dialogs_ids.h"

// Replaceable by other code; with null, PlacePicture does nothing.
void (*g_OverscanPlacePicture)() = UpdateVideoPosition;

namespace {

// The margins in the order of the edits, with their up-down controls.
struct MarginControl {
  int edit, spin;
  // Names the field in the options block, so the same loops serve every margin.
  int16_t OptionsBlock::*margin;
};
constexpr MarginControl kMargins[] = {
    {IDC_OVERSCAN_TOP, IDC_OVERSCAN_TOP_SPIN, &OptionsBlock::OverscanTop},
    {IDC_OVERSCAN_LEFT, IDC_OVERSCAN_LEFT_SPIN, &OptionsBlock::OverscanLeft},
    {IDC_OVERSCAN_RIGHT, IDC_OVERSCAN_RIGHT_SPIN, &OptionsBlock::OverscanRight},
    {IDC_OVERSCAN_BOTTOM, IDC_OVERSCAN_BOTTOM_SPIN, &OptionsBlock::OverscanBottom},
};
// The top of the up-down controls' range; ReadMargin does not apply it to a typed number.
constexpr int kMaxMargin = 50;

// Off while the dialog writes the edits itself, so that filling them applies nothing.
bool g_Live = false;
// Indexed like kMargins, for Cancel to restore from.
int16_t g_Saved[std::size(kMargins)];

void PlacePicture() {
  if (g_OverscanPlacePicture) g_OverscanPlacePicture();
}

// The edit's signed number, held to what a margin can store.
int16_t ReadMargin(HWND dialog, int edit) {
  BOOL ok = FALSE;
  const int value = int(GetDlgItemInt(dialog, edit, &ok, TRUE));
  // An edit without a readable number counts as 0, so emptying one to type a new value briefly
  // sets that margin to 0.
  if (!ok) return 0;
  return int16_t(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value);
}

void Init(HWND dialog) {
  CenterWindow(dialog);
  g_Live = false;
  OptionsBlock* options = g_tunerManager ? &g_tunerManager->options : nullptr;
  for (size_t i = 0; i < std::size(kMargins); ++i) {
    SendDlgItemMessageW(dialog, kMargins[i].spin, UDM_SETRANGE32, 0, kMaxMargin);
    g_Saved[i] = options ? options->*kMargins[i].margin : 0;
    SetDlgItemInt(dialog, kMargins[i].edit, UINT(int(g_Saved[i])), TRUE);
  }
  g_Live = true;
}

// A margin's edit changed: take its number and move the picture.
bool OnEdit(HWND dialog, int id, int code) {
  for (const MarginControl& control : kMargins) {
    if (control.edit != id) continue;
    // Other notifications from a margin's edit count as handled but change nothing.
    if (code == EN_CHANGE && g_Live && g_tunerManager) {
      g_tunerManager->options.*control.margin = ReadMargin(dialog, id);
      PlacePicture();
    }
    return true;
  }
  return false;
}

}  // namespace

INT_PTR CALLBACK OverscanDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        if (g_tunerManager)
          for (const MarginControl& control : kMargins)
            g_tunerManager->options.*control.margin = ReadMargin(dialog, control.edit);
        g_Live = false;
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Turned off before the saved margins go back, so that a late edit notification cannot
        // overwrite them.
        g_Live = false;
        if (g_tunerManager)
          for (size_t i = 0; i < std::size(kMargins); ++i) g_tunerManager->options.*kMargins[i].margin = g_Saved[i];
        PlacePicture();
        EndDialog(dialog, 0);
        return TRUE;
      }
      return OnEdit(dialog, id, HIWORD(wParam)) ? TRUE : FALSE;
    }
  }
  return FALSE;
}
