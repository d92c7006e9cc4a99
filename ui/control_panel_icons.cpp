/*
 * Owns one set of icons for the panel's buttons and, when the hook reports common controls 6, an
 * image list around each. Parallel arrays share the index of the id table. Loading comes before
 * any button is given an image, and buttons must let go before freeing, because they receive the
 * handles kept here and not copies.
 */
#include "ui/control_panel.h"

#include <commctrl.h>

#include "resources/osd_ids.h"
#include "ui/osd_placement.h"
#include "ui/ui_hooks.h"

namespace {

// The position of an id here is its slot in both arrays below.
constexpr int kIconIds[] = {IDI_PANEL_CLOSE,       IDI_PANEL_RESTORE, IDI_PANEL_RESTORE_MAXIMISED,
                            IDI_PANEL_FULL_SCREEN, IDI_PANEL_LEFT,    IDI_PANEL_RIGHT,
                            IDI_PANEL_UP,          IDI_PANEL_DOWN};
constexpr int kIconCount = sizeof kIconIds / sizeof kIconIds[0];
constexpr int kIconSize = 32;

HICON g_icons[kIconCount];
HIMAGELIST g_imageLists[kIconCount];
bool g_useImageLists = false;

int IconIndex(int iconId) {
  for (int i = 0; i < kIconCount; ++i)
    if (kIconIds[i] == iconId) return i;
  return -1;
}

}  // namespace

void LoadControlPanelIcons() {
  // Makes a repeated load replace the old set instead of leaking it.
  FreeControlPanelIcons();
  g_useImageLists = g_UiHooks.hasCommonControls6 && g_UiHooks.hasCommonControls6();
  for (int i = 0; i < kIconCount; ++i) {
    g_icons[i] = static_cast<HICON>(
        LoadImageW(OsdModule(), MAKEINTRESOURCEW(kIconIds[i]), IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR));
    if (g_useImageLists && g_icons[i]) {
      g_imageLists[i] = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 1, 0);
      // The list takes its own copy of the icon, so each is freed separately.
      if (g_imageLists[i]) ImageList_AddIcon(g_imageLists[i], g_icons[i]);
    }
  }
}

void FreeControlPanelIcons() {
  for (int i = 0; i < kIconCount; ++i) {
    if (g_imageLists[i]) ImageList_Destroy(g_imageLists[i]);
    if (g_icons[i]) DestroyIcon(g_icons[i]);
    // Cleared slots make a second call harmless.
    g_imageLists[i] = nullptr;
    g_icons[i] = nullptr;
  }
}

void SetControlPanelIcon(HWND button, int iconId) {
  int i = IconIndex(iconId);
  // An unknown id or a missing button changes nothing.
  if (!button || i < 0) return;
  if (g_useImageLists) {
    BUTTON_IMAGELIST list = {};
    list.himl = g_imageLists[i];
    list.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
    SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
  } else {
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(g_icons[i]));
  }
}

// The handle stays owned by this set and is valid until the next load or free.
HICON GetControlPanelIcon(int iconId) {
  int i = IconIndex(iconId);
  return i < 0 ? nullptr : g_icons[i];
}

HIMAGELIST GetControlPanelImageList(int iconId) {
  int i = IconIndex(iconId);
  return i < 0 ? nullptr : g_imageLists[i];
}
