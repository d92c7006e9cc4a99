// Drives a modal dialog from inside its own message loop: a thread timer, set before
// DialogBoxParamW, runs the test's steps one after the other, each tick retrying the current step
// until it reports done. A step that opens a nested modal dialog posts the click (so that it
// returns first); the next steps then run inside the nested loop. A dialog still open when the
// time is up is cancelled, and the test fails.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"

using DialogStep = std::function<bool()>;

// The shown and enabled dialog window of this thread with that caption, or null.
inline HWND FindDialog(const wchar_t* caption) {
  struct Search {
    const wchar_t* caption;
    HWND found;
  } search = {caption, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t className[16], title[128];
        GetClassNameW(window, className, 16);
        GetWindowTextW(window, title, 128);
        if (std::wstring(className) == L"#32770" && s->caption == std::wstring(title) && IsWindowEnabled(window) &&
            IsWindowVisible(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class ModalDriver {
 public:
  // Runs template `templateId` owned by `owner` and returns what the dialog ended with.
  INT_PTR Run(HWND owner, int templateId, DLGPROC procedure, std::vector<DialogStep> steps, DWORD timeoutMs = 20000,
              LPARAM parameter = 0) {
    steps_ = std::move(steps);
    next_ = 0;
    busy_ = false;
    deadline_ = GetTickCount() + timeoutMs;
    timedOut_ = false;
    Current() = this;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, procedure, parameter);
    KillTimer(nullptr, timer);
    Current() = nullptr;
    EXPECT_FALSE(timedOut_) << "the dialog was still open after its steps' time (step " << next_ << " of "
                            << steps_.size() << ")";
    EXPECT_EQ(next_, steps_.size()) << "the dialog closed before all of its steps ran";
    return result;
  }

 private:
  static ModalDriver*& Current() {
    static ModalDriver* driver = nullptr;
    return driver;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* self = Current();
    if (!self || self->busy_) return;
    self->busy_ = true;
    if (int(GetTickCount() - self->deadline_) >= 0) {
      // Ends whatever is open, innermost first, one dialog a tick.
      self->timedOut_ = true;
      if (HWND active = GetActiveWindow()) EndDialog(active, IDCANCEL);
    } else if (self->next_ < self->steps_.size() && self->steps_[self->next_]()) {
      ++self->next_;
    }
    self->busy_ = false;
  }

  std::vector<DialogStep> steps_;
  size_t next_ = 0;
  bool busy_ = false;
  bool timedOut_ = false;
  DWORD deadline_ = 0;
};

// The text of a dialog's control.
inline std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[1100] = {};
  GetDlgItemTextW(dialog, id, text, 1100);
  return text;
}

// The texts of a combo box, in box order, and the selected one's index.
inline std::vector<std::wstring> ComboTexts(HWND dialog, int id) {
  std::vector<std::wstring> texts;
  const int count = int(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[300] = {};
    if (SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, i, 0) < 300)
      SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}
inline int ComboSelection(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

// Selects an entry of a combo box as the user does: the box tells its dialog.
inline void ChooseComboEntry(HWND dialog, int id, int index) {
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, index, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The whole window (frame included) as a viewer sees it, kept for a person to look at.
inline void SaveWindowShot(HWND window, const char* name) { SaveScreenshot(ScreenCapture(window, true), name); }

// Clicks a button as the user does.
inline void ClickButton(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }
