/*
 * Carries out a viewer's steps on the program through its dialogs: start it on a generated
 * broadcast, choose the doubles in the settings, scan for channels, watch pictures arrive. The
 * steps build on each other in that order, as each dialog is awaited and then closed with OK.
 * ChooseDoubles and ScanAntennaMap return an empty string on success and otherwise the reason for
 * the failure. Clicks are only posted, so their effect has to be waited for.
 */
#include "tests/e2e/viewer_actions.h"

#include <shlobj.h>

#include "tests/doubles/platform_doubles.h"

namespace {

constexpr wchar_t kTunerName[] = L"Quillon Test Tuner";
constexpr wchar_t kRendererName[] = L"Video Mixing Renderer 9";
constexpr int kSettingsTuner = 1016, kSettingsVideo = 1015, kSettingsAudio = 1019, kSettingsRenderer = 1018;
// 1019 is both the audio choice in the settings and the tree in the Channels dialog, so a lookup
// must start from the right dialog.
constexpr int kScanButton = 1070, kScanStatus = 1074, kScanSlow = 1078, kScanMap = 1109, kScanTree = 1019;

}  // namespace

std::wstring Wide(const std::string& latin1) {
  std::wstring s;
  // Through uint8_t, because a signed char would be sign-extended: 0xE9 has to become 0x00E9, not
  // 0xFFE9.
  for (char c : latin1) s += wchar_t(uint8_t(c));
  return s;
}

// Meant for messages, not for paths: whatever lies outside ASCII becomes '?', and a surrogate pair
// becomes two.
std::string Narrow(const std::wstring& text) {
  std::string s;
  for (wchar_t c : text) s += c < 0x80 ? char(c) : '?';
  return s;
}

std::wstring WorkFolder() {
  wchar_t path[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, path);
  return path;
}

// Asking for the folder also creates it when it does not exist yet.
std::wstring InstanceDataFolder(const std::wstring& instance) {
  wchar_t path[MAX_PATH] = L"";
  const std::wstring sub = L"Quillon (x64)\\" + instance;
  SHGetFolderPathAndSubDirW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, sub.c_str(), path);
  return path;
}

// Finds the first descendant of `root` that has all of `ids` and none of `without` among its
// direct children; `root` itself is not tested. GetDlgItem does not look deeper, so a window that
// merely encloses the right one does not match.
HWND FindDialogWith(HWND root, std::initializer_list<int> ids, std::initializer_list<int> without) {
  struct Search {
    std::initializer_list<int> ids, without;
    HWND found;
  } search{ids, without, nullptr};
  EnumChildWindows(
      root,
      [](HWND w, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        for (int id : s->ids)
          if (!GetDlgItem(w, id)) return TRUE;
        for (int id : s->without)
          if (GetDlgItem(w, id)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// CB_SETCURSEL does not tell the parent about the change, so the notification a viewer's choice
// would cause is sent by hand; without it the dialog would not learn of the choice. The whole
// entry must match, apart from case. False leaves the selection as it was.
bool SelectEntry(HWND combo, const std::wstring& text) {
  const LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  if (index == CB_ERR) return false;
  SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
  return true;
}

std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[512] = L"";
    // The length leaves out the terminator, so 511 characters just fit. A longer entry is listed
    // as empty, which keeps the list in step with the box's indexes.
    if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < 512)
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    entries.push_back(text);
  }
  return entries;
}

// Posted, not sent: a click that opens a modal dialog would otherwise hold the caller until that
// dialog closes.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// The stream files must already be in the current folder. Physical channel 7 with file a.ts in
// C:\w gives the entry "0:7=C:\w\a.ts;". True means that the process was created; its first window
// may still be to come.
bool StartOnBroadcast(QuillonApp& app, const std::wstring& instance, const Lineup& lineup, uint32_t bitsPerSecond) {
  const std::wstring folder = WorkFolder();
  std::wstring channels;
  for (const Multiplex& m : lineup.multiplexes)
    channels += L"0:" + std::to_wstring(m.physicalChannel) + L"=" + folder + L"\\" + Wide(m.fileName) + L";";
  return app.Start(L"-instance \"" + instance + L"\"",
                   {L"QUILLON_TUNER_CHANNELS=" + channels, L"QUILLON_TUNER_BITRATE=" + std::to_wstring(bitsPerSecond),
                    L"QUILLON_TUNER_LOG=" + folder + L"\\tuner.log"});
}

std::string ChooseDoubles(QuillonApp& app, const wchar_t* screen) {
  HWND settings = app.WaitForWindow(L"#32770", L"Settings", 60000);
  if (!settings) return "no settings dialog";
  // FindControl searches all descendants, so the boxes are found even when they lie on a page
  // inside the dialog.
  HWND tuner = FindControl(settings, kSettingsTuner), video = FindControl(settings, kSettingsVideo),
       audio = FindControl(settings, kSettingsAudio), renderer = FindControl(settings, kSettingsRenderer);
  if (!tuner || !video || !audio || !renderer) return "the settings dialog lacks a choice";
  const std::pair<HWND, std::wstring> choices[] = {
      {tuner, kTunerName}, {video, kTestVideoDecoderName}, {audio, kTestAudioDecoderName}, {renderer, kRendererName}};
  for (const auto& [box, name] : choices) {
    if (SelectEntry(box, name)) continue;
    std::wstring listed;
    for (const std::wstring& entry : ComboEntries(box)) listed += L" \"" + entry + L"\"";
    // The first name that is missing ends the step with the dialog still open; the box's entries
    // go into the message to show what was there instead.
    return Narrow(L"\"" + name + L"\" is not offered; the box lists" + listed);
  }
  SaveScreen(screen);
  Click(GetDlgItem(settings, IDOK));
  return "";
}

std::string ScanAntennaMap(QuillonApp& app, std::vector<TreeItem>* tree, const wchar_t* screen) {
  HWND channels = app.WaitForWindow(L"#32770", L"Channels", 60000);
  if (!channels) return "no Channels dialog";
  if (!SelectEntry(GetDlgItem(channels, kScanMap), L"Antenna US")) return "no \"Antenna US\" channel map";
  HWND slow = GetDlgItem(channels, kScanSlow);
  // The click toggles the box, so it is made only when the box is ticked. Being posted, it takes
  // effect later, hence the wait before the scan is started.
  if (SendMessageW(slow, BM_GETCHECK, 0, 0) == BST_CHECKED) Click(slow);
  if (!WaitUntil([&] { return SendMessageW(slow, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 5000))
    return "\"Slow Scan\" stays ticked";
  Click(GetDlgItem(channels, kScanButton));
  HWND status = GetDlgItem(channels, kScanStatus);
  // Seeing "Scanning" first keeps a "Finished" already on display from being taken for the end of
  // this scan.
  if (!WaitUntil([&] { return WindowText(status) == L"Scanning"; }, 10000)) return "the scan does not start";
  if (!WaitUntil(
          [&] {
            // An open error box could hold up the scan, so boxes are closed at each look during
            // the five minutes allowed.
            app.DismissErrors();
            return WindowText(status) == L"Finished";
          },
          300000))
    return "the scan did not finish; it shows " + Narrow(WindowText(status));
  *tree = TreeItems(app, GetDlgItem(channels, kScanTree));
  // The tree and the picture are taken before OK, since the dialog's controls go away with it.
  SaveScreen(screen);
  Click(GetDlgItem(channels, IDOK));
  if (!WaitUntil([&] { return !app.FindWindowOf(L"#32770", L"Channels"); }, 10000))
    return "Close leaves the dialog open";
  return "";
}

// Counts from the moment of the call: with 100 pictures delivered so far and a count of 90, it
// waits for 190. Earlier pictures therefore do not help, and a stalled stream ends in false at the
// time-out.
bool PicturesFlow(QuillonApp& app, LONG count, DWORD timeoutMs) {
  const LONG from = app.Counters().videoDelivered;
  return WaitUntil(
      [&] {
        app.DismissErrors();
        return app.Counters().videoDelivered >= from + count;
      },
      timeoutMs);
}
