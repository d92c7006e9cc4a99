// Quillon.exe started by a test under Wine: its boxes and dialogs are answered as they appear,
// and its exit code is awaited.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A box or dialog of the program: its title and the texts of its static controls.
struct SeenDialog {
  std::wstring title;
  std::wstring text;
};

class QuillonProcess {
 public:
  // The program beside the test's build tree: <build>\bin\Quillon.exe.
  static std::wstring ProgramPath();
  // The data folder of an instance name, as the program finds it (created when missing).
  static std::wstring DataFolder(const std::wstring& instance);

  explicit QuillonProcess(const std::wstring& arguments);
  ~QuillonProcess();
  bool Started() const { return process_.hProcess != nullptr; }
  DWORD ProcessId() const { return process_.dwProcessId; }

  // Waits up to `timeoutMs` for the program to end, pumping the caller's messages. Each
  // dialog that appears is shown to `answer`, whose result (IDOK, IDCANCEL) is pressed; 0
  // leaves it. False on time-out (the program is then ended).
  bool WaitForExit(DWORD timeoutMs, const std::function<int(const SeenDialog&)>& answer, DWORD* exitCode);
  // The program's top-level windows of a class.
  std::vector<HWND> Windows(const wchar_t* className) const;
  std::vector<SeenDialog> seen;

 private:
  PROCESS_INFORMATION process_ = {};
};
