/*
 * Brings the menus' marks into line with the view options and the aspect mode, and pops up the
 * context and tray menus. Both popups go through ShowPopup, which loads a new copy from the
 * resources, updates it, lets the caller's lambda track it and then destroys it.
 */
#include "shell/menus.h"

#include "app/tuner_manager.h"
#include "app/video_window.h"
#include "resources/shell_ids.h"
#include "shell/shell_state.h"

namespace {

void Check(HMENU menu, UINT command, bool on) {
  CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Loads a menu resource and shows its first popup; the caller's routine tracks it.
template <typename Track>
void ShowPopup(UINT menuId, Track track) {
  HMENU menu = LoadMenuW(g_Shell.instance, MAKEINTRESOURCEW(menuId));
  if (!menu) return;
  if (HMENU popup = GetSubMenu(menu, 0)) {
    UpdateMenuState(popup);
    track(popup);
  }
  // Tracking is modal, so the menu has closed by now. Destroying it also destroys the popup, which
  // is its submenu.
  DestroyMenu(menu);
}

}  // namespace

void UpdateMenuState(HMENU menu) {
  const OptionsBlock& o = g_tunerManager->options;
  Check(menu, IDM_MENU_BAR, o.ViewFlags & kViewMenuBar);
  Check(menu, IDM_CONTROL_PANEL, o.ViewFlags & kViewControlPanel);
  Check(menu, IDM_CAPTIONS, o.ViewFlags & kViewCaptions);
  Check(menu, IDM_ALWAYS_ON_TOP, o.ViewFlags & kViewTopmost);
  // Captions can be chosen only with renderer types 6 and 7. With the others the item is greyed
  // but still shows the stored choice.
  const bool captionsPossible = o.RendererType == 6 || o.RendererType == 7;
  EnableMenuItem(menu, IDM_CAPTIONS, MF_BYCOMMAND | (captionsPossible ? MF_ENABLED : MF_GRAYED));
  static constexpr UINT kAspect[] = {IDM_ASPECT_ORIGINAL, IDM_ASPECT_4_3, IDM_ASPECT_16_9, IDM_ASPECT_FIT};
  for (int mode = 0; mode < 4; ++mode) Check(menu, kAspect[mode], g_AspectMode == mode);
}

void ShowContextMenu(HWND main, POINT at) {
  ShowPopup(IDR_CONTEXT_MENU, [&](HMENU popup) {
    TrackPopupMenu(popup, TPM_VCENTERALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, main, nullptr);
  });
}

void ShowTrayMenu(HWND main, POINT at) {
  ShowPopup(IDR_TRAY_MENU, [&](HMENU popup) {
    SetMenuDefaultItem(popup, IDM_OPEN, FALSE);
    SetForegroundWindow(main);
    TrackPopupMenu(popup, TPM_BOTTOMALIGN, at.x, at.y, 0, main, nullptr);
    // Without it the menu stays open when the user clicks elsewhere.
    PostMessageW(main, WM_NULL, 0, 0);
  });
}
