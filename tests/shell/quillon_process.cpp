/*
 * Launches the program as a child process, finds its top-level windows by process id and class,
 * and answers its dialogs until it exits. The process handles are taken in the constructor and
 * released in the destructor, which also kills a child still running. WaitForExit drives the rest:
 * each pass checks for exit, pumps this thread's messages, then polls for dialogs and records them
 * in `seen`.
 */
#include "tests/shell/quillon_process.h"

#include <shlobj.h>

#include <set>

namespace {

struct Search {
  DWORD processId;
  const wchar_t* className;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t cls[64] = L"";
  GetClassNameW(window, cls, 64);
  if (owner == search->processId && lstrcmpW(cls, search->className) == 0) search->found.push_back(window);
  return TRUE;
}

// Appends each non-empty static text to the string behind lParam, separated by newlines; a static
// without text, such as an icon, adds nothing.
BOOL CALLBACK CollectText(HWND child, LPARAM lParam) {
  wchar_t cls[32] = L"", text[1024] = L"";
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 1024) > 0) {
    auto* out = reinterpret_cast<std::wstring*>(lParam);
    if (!out->empty()) *out += L"\n";
    *out += text;
  }
  return TRUE;
}

}  // namespace

std::wstring QuillonProcess::ProgramPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  // <build>\tests\shell\x.exe -> <build>\bin\Quillon.exe
  for (int up = 0; up < 3; ++up) p = p.substr(0, p.find_last_of(L"\\/"));
  return p + L"\\bin\\Quillon.exe";
}

std::wstring QuillonProcess::DataFolder(const std::wstring& instance) {
  wchar_t path[MAX_PATH] = L"";
  const std::wstring sub = L"Quillon (x64)\\" + instance;
  SHGetFolderPathAndSubDirW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, sub.c_str(), path);
  return path;
}

QuillonProcess::QuillonProcess(const std::wstring& arguments) {
  // CreateProcessW may write to its command line, so it gets a mutable buffer; the quotes keep a
  // path with spaces as one argument.
  std::wstring line = L"\"" + ProgramPath() + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
    process_ = {};
}

QuillonProcess::~QuillonProcess() {
  if (process_.hProcess) {
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      // Termination is asynchronous, so the wait gives the process up to five seconds to be gone
      // before the handles close.
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
}

std::vector<HWND> QuillonProcess::Windows(const wchar_t* className) const {
  Search search{process_.dwProcessId, className, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool QuillonProcess::WaitForExit(DWORD timeoutMs, const std::function<int(const SeenDialog&)>& answer,
                                 DWORD* exitCode) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::set<HWND> answered;
  while (GetTickCount64() < deadline) {
    // Wakes on exit, on a message or after 50 ms, so dialogs are polled even when this thread
    // receives no messages.
    if (MsgWaitForMultipleObjects(1, &process_.hProcess, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process_.hProcess, exitCode);
      return true;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    for (HWND dialog : Windows(L"#32770")) {
      // A dialog not yet visible is skipped unrecorded and looked at again on the next pass.
      if (!IsWindowVisible(dialog) || answered.count(dialog)) continue;
      SeenDialog seenDialog;
      wchar_t title[256] = L"";
      GetWindowTextW(dialog, title, 256);
      seenDialog.title = title;
      EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&seenDialog.text));
      seen.push_back(seenDialog);
      // Only a non-zero answer marks the dialog as handled; after 0 it is recorded and offered
      // again next pass.
      if (const int button = answer(seenDialog)) {
        answered.insert(dialog);
        PostMessageW(dialog, WM_COMMAND, button, 0);
      }
    }
  }
  return false;
}
