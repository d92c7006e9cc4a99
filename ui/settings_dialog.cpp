#include "ui/settings_dialog.h"

#include <commctrl.h>

#include "app/center_window.h"
#include "resources/dialogs_ids.h"

namespace {

// The page of each tab, by tab index; there is the one page.
constexpr int kPageCount = 1;

HWND Page(HWND dialog) { return reinterpret_cast<HWND>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// The module the templates are in: the one the settings dialog itself was made from.
HINSTANCE TemplateModule(HWND dialog) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)); }

void CreatePage(HWND dialog) {
  HWND tabs = GetDlgItem(dialog, IDC_SETTINGS_TABS);
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(L"DirectShow Filters");
  SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  HWND page =
      CreateDialogParamW(TemplateModule(dialog), MAKEINTRESOURCEW(IDD_FILTERS_PAGE), tabs, FiltersPageDlgProc, 0);
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
  if (!page) return;
  // The page fills the tab's display area.
  RECT area;
  GetClientRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
}

// Shows the page of the selected tab and hides the others.
void ShowSelectedPage(HWND dialog) {
  const int selected = int(SendDlgItemMessageW(dialog, IDC_SETTINGS_TABS, TCM_GETCURSEL, 0, 0));
  for (int i = 0; i < kPageCount; ++i)
    if (HWND page = Page(dialog)) ShowWindow(page, i == selected ? SW_SHOW : SW_HIDE);
}

}  // namespace

INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog);
      CreatePage(dialog);
      SendDlgItemMessageW(dialog, IDC_SETTINGS_TABS, TCM_SETCURSEL, 0, 0);
      ShowSelectedPage(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_SETTINGS_TABS && header->code == TCN_SELCHANGE) ShowSelectedPage(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (HWND page = Page(dialog)) SendMessageW(page, WM_COMMAND, IDOK, 0);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      if (HWND page = Page(dialog)) DestroyWindow(page);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      break;
  }
  return FALSE;
}
