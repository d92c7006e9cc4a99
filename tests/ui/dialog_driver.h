// Drives modal dialogs that the code under test opens itself (through a menu or a button), from
// inside their own modal loop: a thread timer finds the dialog each step names (FindDialog: by
// caption, shown and enabled, on this thread) and runs the step on it. Steps run in order;
// a step that opens another modal dialog posts its command, so the next step finds the new one.
// Error boxes go to a recording sink, so no test waits on a message box.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/error_box.h"
#include "tests/ui/modal_driver.h"

class DialogDriver {
 public:
  using Step = std::function<void(HWND dialog)>;

  DialogDriver() {
    current_ = this;
    static const ErrorBoxSink sink = {RecordA, RecordW};
    previousSink_ = SetErrorBoxSink(&sink);
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    SetErrorBoxSink(previousSink_);
    current_ = nullptr;
  }

  // The next step runs on the dialog with this caption.
  void Then(const wchar_t* caption, Step step) { steps_.push_back({caption, std::move(step)}); }
  bool Done() const { return steps_.empty(); }
  // The error box texts shown so far.
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  struct Pending {
    std::wstring caption;
    Step step;
  };

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = current_;
    if (!self || self->steps_.empty() || self->running_) return;
    HWND dialog = FindDialog(self->steps_.front().caption.c_str());
    if (!dialog) return;
    Step step = std::move(self->steps_.front().step);
    self->steps_.pop_front();
    self->running_ = true;
    step(dialog);
    self->running_ = false;
  }

  static int RecordA(HWND, const char* text, const char*, UINT) {
    if (current_) current_->errors_.push_back(text);
    return IDOK;
  }
  static int RecordW(HWND, const wchar_t* text, const wchar_t*, UINT) {
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p) narrow += char(*p < 0x80 ? *p : '?');
    if (current_) current_->errors_.push_back(narrow);
    return IDOK;
  }

  static inline DialogDriver* current_ = nullptr;
  const ErrorBoxSink* previousSink_ = nullptr;
  UINT_PTR timer_ = 0;
  bool running_ = false;
  std::deque<Pending> steps_;
  std::vector<std::string> errors_;
};

// Clicks a button of a dialog (its WM_COMMAND, as a click sends it).
inline void Click(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}
// Chooses a drop-down entry as the user would (with the selection-change notification).
inline void Choose(HWND dialog, int id, int index) {
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dialog, id)));
}
