// The "Edit Channel" template as a viewer sees it on the test display: every label reads whole on
// one line in the dialog's own font.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/dialogs_ids.h"
#include "tests/ui/ui_test_support.h"

namespace {

INT_PTR CALLBACK TemplateOnly(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(EditChannelTemplate, EveryLabelFitsOnOneLine) {
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_EDIT_CHANNEL), nullptr,
                                   TemplateOnly, 0);
  ASSERT_TRUE(dialog) << GetLastError();
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  int labels = 0;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[16] = L"", text[128] = L"";
    GetClassNameW(c, cls, 16);
    GetWindowTextW(c, text, 128);
    if (lstrcmpiW(cls, L"Static") != 0 || !text[0]) continue;
    ++labels;
    RECT client;
    GetClientRect(c, &client);
    RECT wrapped = client;
    DrawTextW(dc, text, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const std::string name(text, text + lstrlenW(text));
    EXPECT_EQ(wrapped.bottom - wrapped.top, int(tm.tmHeight)) << name << " wraps";
    EXPECT_LE(wrapped.right, client.right) << name;
    EXPECT_GE(client.bottom, int(tm.tmHeight)) << name << " is cut at its foot";
  }
  EXPECT_EQ(labels, 9);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  // The screenshot, as a picture viewer shows the file, has every label's and button's text.
  SaveScreenshot(ScreenCapture(dialog), "edit_channel");
  int checked = 0;
  EXPECT_EQ(TextsNotShown("edit_channel", dialog, &checked), std::vector<std::string>{});
  EXPECT_EQ(checked, 11);  // the labels, the "." between the numbers, "OK" and "Cancel"
  DestroyWindow(dialog);
}

}  // namespace
