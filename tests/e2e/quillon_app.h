// Quillon.exe run by the end-to-end test as a viewer runs it: started under Wine with the
// tuner double's settings in its environment, driven through its windows and commands from
// this process, watched through its windows, its files and the counters of the decoder doubles
// it loaded.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/doubles/double_counters.h"

// Polls `done` every `stepMs` until it holds or `timeoutMs` have passed; pumps this thread's
// messages in between. True when it held.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 50);

// The text of a window of any process (WM_GETTEXT is carried across processes).
std::wstring WindowText(HWND window);
// Every descendant of `parent` with the control id, depth first; null when none.
HWND FindControl(HWND parent, int id);
// The texts of every visible descendant of `parent`, in z-order, depth first.
std::vector<std::wstring> ChildTexts(HWND parent);

class QuillonApp {
 public:
  QuillonApp() = default;
  ~QuillonApp();
  QuillonApp(const QuillonApp&) = delete;
  QuillonApp& operator=(const QuillonApp&) = delete;

  // <build>\bin\Quillon.exe started with the arguments; `environment` adds NAME=value entries
  // to this process's environment for it.
  bool Start(const std::wstring& arguments, const std::vector<std::wstring>& environment);
  DWORD ProcessId() const { return process_.dwProcessId; }
  bool Running() const;
  // Waits for the program to end; false on time-out.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
  // Ends the program at once (after a failed step).
  void Kill();

  // The program's visible top-level windows of a class (null: any) and title (null: any).
  std::vector<HWND> Windows(const wchar_t* className, const wchar_t* title = nullptr) const;
  HWND FindWindowOf(const wchar_t* className, const wchar_t* title = nullptr) const;
  HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) const;
  HWND MainWindow() const;

  // WM_COMMAND with the command number, posted to the main window as a menu or key would.
  bool Command(WORD command) const;
  // The program's user-interface thread answers a message within the time (it is not stuck).
  bool Responsive(DWORD timeoutMs = 5000) const;
  // The stacks of the program's threads, as the debugger prints them: what a stuck thread waits
  // on. Empty when the debugger cannot attach.
  std::string Backtraces() const;

  // The decoder doubles' counters inside the program, as they are now; zeros until the doubles
  // are loaded.
  struct Counts {
    LONG videoReceived, videoDelivered, audioReceived, audioDelivered, captionReceived, captionDelivered, videoStarts;
    LONGLONG videoStartTime;
  };
  Counts Counters();

  // Error boxes ("Error!") the program shows are noted and closed by every wait of this class.
  std::vector<std::wstring> errors;
  // Closes any error box now; true when one was found.
  bool DismissErrors();

  // Reads and writes memory of the program: for list and tree controls, whose messages carry
  // pointers that Wine does not carry across processes.
  void* Allocate(size_t size);
  bool Write(void* remote, const void* data, size_t size);
  bool Read(const void* remote, void* data, size_t size);

 private:
  PROCESS_INFORMATION process_ = {};
  HANDLE countersMapping_ = nullptr;
  const DoubleCounters* counters_ = nullptr;
  std::vector<void*> remote_;
};

// The items of a tree-view control of the program, depth first: their texts and whether their
// check box (state image 2) is ticked.
struct TreeItem {
  std::wstring text;
  bool checked;
};
std::vector<TreeItem> TreeItems(QuillonApp& app, HWND tree);

// The screen as it is, kept under the test's build folder as "screens/<name>.bmp" for a person
// to look at. Returns the file's path (empty when it could not be written).
std::wstring SaveScreen(const std::wstring& name);
