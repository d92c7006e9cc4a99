/*
 * Starts the program under test as a child process and works it from outside, through its windows,
 * its memory and the counters it shares. Start fills process_, on which the other methods rest;
 * until it succeeds, window searches find nothing and Running is false. Waits for windows and for
 * the program's end go through WaitUntil, which keeps this thread's messages moving. Error boxes
 * met on the way end up in `errors`. Memory taken inside the program, its handles and the counter
 * view are held until the destructor, which also ends the program if it still runs.
 */
#include "tests/e2e/quillon_app.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/tools/elementary_streams.h"

namespace {

// A null className or title leaves that test out; the process id and visibility are tested
// regardless.
struct Search {
  DWORD processId;
  const wchar_t* className;
  const wchar_t* title;
  std::vector<HWND> found;
};

// Returns TRUE even after a match, so that the enumeration reaches every top-level window. The
// title is compared last because reading it sends a message to the window, which can take up to 5
// seconds when its thread is stuck.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = L"";
  if (search->className) {
    GetClassNameW(window, text, 256);
    if (lstrcmpW(text, search->className) != 0) return TRUE;
  }
  if (search->title && WindowText(window) != search->title) return TRUE;
  search->found.push_back(window);
  return TRUE;
}

struct ControlSearch {
  int id;
  HWND found;
};

// FALSE ends the enumeration, so the first child with the id wins; `found` stays null when there
// is none.
BOOL CALLBACK FindById(HWND child, LPARAM lParam) {
  auto* search = reinterpret_cast<ControlSearch*>(lParam);
  if (GetDlgCtrlID(child) == search->id) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectTexts(HWND child, LPARAM lParam) {
  if (!IsWindowVisible(child)) return TRUE;
  const std::wstring text = WindowText(child);
  if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(lParam)->push_back(text);
  return TRUE;
}

// The folder of the running test executable, without a trailing separator; the current directory
// plays no part.
std::wstring TestFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

}  // namespace

// The condition is tested before the deadline, so it is tried at least once even with a time-out
// of 0, and one that came true during the last wait still counts. The deadline is looked at only
// between calls: a slow `done` makes the whole wait longer.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    // An arriving message ends this wait early, so `done` can run more often than every stepMs.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, stepMs, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

std::wstring WindowText(HWND window) {
  // Not GetWindowText: for another process's control it does not ask the control itself.
  wchar_t text[2048] = L"";
  DWORD_PTR length = 0;
  // A hung window costs at most 5 seconds and gives an empty text, which callers cannot tell from
  // a window without text. Texts are cut at 2047 characters.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length))
    return L"";
  return text;
}

HWND FindControl(HWND parent, int id) {
  ControlSearch search{id, nullptr};
  EnumChildWindows(parent, FindById, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<std::wstring> ChildTexts(HWND parent) {
  std::vector<std::wstring> texts;
  EnumChildWindows(parent, CollectTexts, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The order matters: freeing the remote blocks and ending the program both need the process
// handle, so it is closed after them.
QuillonApp::~QuillonApp() {
  if (process_.hProcess) {
    for (void* p : remote_) VirtualFreeEx(process_.hProcess, p, 0, MEM_RELEASE);
    Kill();
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  if (counters_) UnmapViewOfFile(counters_);
  if (countersMapping_) CloseHandle(countersMapping_);
}

bool QuillonApp::Start(const std::wstring& arguments, const std::vector<std::wstring>& environment) {
  // <build>\tests\e2e\x.exe -> <build>\bin\Quillon.exe
  std::wstring program = TestFolder();
  for (int up = 0; up < 2; ++up) program = program.substr(0, program.find_last_of(L"\\/"));
  program += L"\\bin\\Quillon.exe";

  // This process's environment with the additions (a later entry of the same name wins).
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one; each step passes a
    // string and its terminator.
    for (wchar_t* p = block; *p; p += lstrlenW(p) + 1) entries.push_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& add : environment) {
    // The name keeps its '=', so that adding "A=1" replaces "A=0" but leaves "AB=0" alone. Case is
    // ignored, as Windows does for variable names. Additions must have the form NAME=value.
    const std::wstring name = add.substr(0, add.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& e) { return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
    entries.push_back(add);
  }
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  // The extra null closes the block: "A=1" and "B=2" become A=1\0B=2\0\0.
  block += L'\0';

  // What the program and its filters print goes to a file beside the test, not into its output.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // The handle must be inheritable for the child to write through it. Opened for appending, the
  // log grows from run to run. When it cannot be opened, the program still starts, just without
  // redirected output.
  HANDLE output = CreateFileW(L"quillon-output.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_ALWAYS, 0, nullptr);
  // The quotes keep a program path with spaces in one piece, since CreateProcessW gets no separate
  // program name and takes it from this line.
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (output != INVALID_HANDLE_VALUE) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
  }
  const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != INVALID_HANDLE_VALUE,
                                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process_);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  // Zeroed again, so that the tests of hProcess elsewhere see that there is no process.
  if (!started) process_ = {};
  return started;
}

// Asks the process handle rather than the exit code, because a program may end with 259, the value
// that stands for "still active".
bool QuillonApp::Running() const {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

// Error boxes are closed at each look, since an open one could keep the program from ending.
// exitCode is written only when the program has ended; without a started program the answer is
// false at once.
bool QuillonApp::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
  if (!process_.hProcess) return false;
  const bool ended = WaitUntil(
      [&] {
        DismissErrors();
        return !Running();
      },
      timeoutMs);
  if (ended && exitCode) GetExitCodeProcess(process_.hProcess, exitCode);
  return ended;
}

// TerminateProcess returns before the process is gone, hence the wait. The handle stays open, so
// the exit code, here 99, can still be read.
void QuillonApp::Kill() {
  if (Running()) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }
}

// Without a process the list stays empty, rather than being searched for process id 0.
std::vector<HWND> QuillonApp::Windows(const wchar_t* className, const wchar_t* title) const {
  Search search{process_.dwProcessId, className, title, {}};
  if (process_.hProcess) EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND QuillonApp::FindWindowOf(const wchar_t* className, const wchar_t* title) const {
  const std::vector<HWND> found = Windows(className, title);
  return found.empty() ? nullptr : found.front();
}

// Gives up early when the program ends, so null means either that or a time-out; Running tells
// them apart.
HWND QuillonApp::WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) const {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindWindowOf(className, title)) != nullptr || !Running(); }, timeoutMs);
  return found;
}

std::string QuillonApp::Backtraces() const {
  if (!Running()) return {};
  char file[64];
  snprintf(file, sizeof file, "backtraces-%lu.log", process_.dwProcessId);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return {};
  wchar_t line[64];
  swprintf(line, 64, L"winedbg.exe --command \"bt all\" 0x%lx", process_.dwProcessId);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = output;
  PROCESS_INFORMATION debugger = {};
  const bool started =
      CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &debugger);
  CloseHandle(output);
  if (!started) return {};
  // A debugger that hangs is ended after a minute; what it had printed by then is still read
  // below.
  if (WaitForSingleObject(debugger.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(debugger.hProcess, 1);
  CloseHandle(debugger.hProcess);
  CloseHandle(debugger.hThread);

  // The debugger prints the threads of every process; the program's own are kept.
  Bytes printed;
  if (!ReadFileBytes(file, printed)) return {};
  const std::string all(printed.begin(), printed.end());
  // The id is in hex with at least four digits: process 300 gives "in process 012c ". The closing
  // space keeps 1234 from matching the longer id 12345.
  char own[32];
  snprintf(own, sizeof own, "in process %04lx ", process_.dwProcessId);
  std::string kept;
  bool keep = false;
  for (size_t at = 0; at < all.size();) {
    // A last line without a line break ends at the last character. For "ab\nc" the pieces are
    // "ab\n" (0 to 2) and "c" (3 to 3).
    const size_t end = std::min(all.find('\n', at), all.size() - 1);
    const std::string text = all.substr(at, end - at + 1);
    // Only a thread's heading changes `keep`; the lines below it follow its choice, and those
    // before the first heading are dropped.
    if (text.rfind("Backtracing for thread", 0) == 0) keep = text.find(own) != std::string::npos;
    if (keep) kept += text;
    at = end + 1;
  }
  return kept;
}

HWND QuillonApp::MainWindow() const { return FindWindowOf(L"F69804BE-062A-4C85-B5C5-D38946DA0F80"); }

// True means only that the message was queued; callers have to watch for its effect.
bool QuillonApp::Command(WORD command) const {
  HWND main = MainWindow();
  return main && PostMessageW(main, WM_COMMAND, command, 0);
}

// WM_NULL asks for nothing, so an answer shows just that the window's thread handles messages.
// Without a main window the result is false too.
bool QuillonApp::Responsive(DWORD timeoutMs) const {
  HWND main = MainWindow();
  DWORD_PTR result = 0;
  return main && SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result);
}

// Opening is tried again at each call until it succeeds, as the doubles may load late. The fields
// are copied one by one while the program runs, so they need not belong to the same instant.
QuillonApp::Counts QuillonApp::Counters() {
  if (!counters_ && process_.hProcess) counters_ = OpenDoubleCounters(process_.dwProcessId, &countersMapping_);
  Counts now = {};
  if (counters_) {
    now.videoReceived = counters_->videoReceived;
    now.videoDelivered = counters_->videoDelivered;
    now.audioReceived = counters_->audioReceived;
    now.audioDelivered = counters_->audioDelivered;
    now.captionReceived = counters_->captionReceived;
    now.captionDelivered = counters_->captionDelivered;
    now.videoStarts = counters_->videoStarts;
    now.videoStartTime = counters_->videoStartTime;
  }
  return now;
}

// Notes each box's texts, joined by spaces and without the button's "OK", then posts the click on
// OK. Because the box closes later, the pause below keeps it from being noted twice.
bool QuillonApp::DismissErrors() {
  bool found = false;
  for (HWND box : Windows(L"#32770", L"Error!")) {
    std::wstring text;
    for (const std::wstring& t : ChildTexts(box))
      if (t != L"OK") text += (text.empty() ? L"" : L" ") + t;
    errors.push_back(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    found = true;
  }
  if (found) Sleep(200);  // the box closes before the next look
  return found;
}

void* QuillonApp::Allocate(size_t size) {
  void* p = VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (p) remote_.push_back(p);
  return p;
}

// A partial copy counts as a failure.
bool QuillonApp::Write(void* remote, const void* data, size_t size) {
  SIZE_T done = 0;
  return WriteProcessMemory(process_.hProcess, remote, data, size, &done) && done == size;
}

bool QuillonApp::Read(const void* remote, void* data, size_t size) {
  SIZE_T done = 0;
  return ReadProcessMemory(process_.hProcess, remote, data, size, &done) && done == size;
}

std::vector<TreeItem> TreeItems(QuillonApp& app, HWND tree) {
  std::vector<TreeItem> items;
  // The control reads and fills this block at its address inside the program. Its layout comes
  // from this process, so both must have the same pointer size.
  struct Remote {
    TVITEMW item;
    wchar_t text[256];
  };
  auto* remote = static_cast<Remote*>(app.Allocate(sizeof(Remote)));
  if (!remote) return items;
  std::vector<HTREEITEM> stack;
  auto next = [&](HTREEITEM from, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  for (HTREEITEM item = next(nullptr, TVGN_ROOT); item; item = next(item, TVGN_NEXT)) {
    Remote local = {};
    local.item.mask = TVIF_TEXT | TVIF_STATE;
    local.item.hItem = item;
    local.item.stateMask = TVIS_STATEIMAGEMASK;
    // An address in the program, only computed here and never followed.
    local.item.pszText = remote->text;
    local.item.cchTextMax = 256;
    if (!app.Write(remote, &local, sizeof local)) break;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&remote->item));
    if (!app.Read(remote, &local, sizeof local)) break;
    // The state image index sits in bits 12 to 15: 2, ticked, is 0x2000, while 1, unticked, is
    // 0x1000.
    items.push_back({local.text, (local.item.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)});
  }
  return items;
}

std::wstring SaveScreen(const std::wstring& name) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::wstring path;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back; this completes the copy before `bits` is read directly.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: a width of 1366 needs 4098 bytes and takes
    // 4100.
    const DWORD stride = DWORD((width * 3 + 3) & ~3), size = stride * DWORD(height);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    const std::wstring folder = TestFolder() + L"\\screens";
    CreateDirectoryW(folder.c_str(), nullptr);
    path = folder + L"\\" + name + L".bmp";
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f && fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
        fwrite(bits, size, 1, f) == 1) {
      fclose(f);
    } else {
      if (f) fclose(f);
      path.clear();
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return path;
}
