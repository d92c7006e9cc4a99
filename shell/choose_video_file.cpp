/*
 * Asks the user for a recording through the system's open dialog, starting in the options'
 * recordings folder when there is a tuner manager. AskForVideoFile goes through a replaceable
 * function pointer that starts out as ChooseVideoFile.
 */
#include "shell/choose_video_file.h"

#include <commdlg.h>

#include <string>

#include "app/tuner_manager.h"
#include "resources/shell_ids.h"
#include "shell/shell_strings.h"

namespace {

wchar_t g_file[MAX_PATH];
wchar_t g_fileTitle[MAX_PATH];
VideoFileChooser g_chooser = ChooseVideoFile;

}  // namespace

const wchar_t* ChooseVideoFile(HWND owner) {
  // The description, then the pattern, each terminated, and an empty entry at the end.
  std::wstring filter = ShellString(IDS_VIDEO_FILE_FILTER);
  filter.push_back(L'\0');
  filter.append(L"*.mpg;*.dvr-ms");
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = ShellString(IDS_OPEN_TITLE);
  wchar_t folder[MAX_PATH] = L"";
  if (g_tunerManager) {
    const char16_t* recordings = g_tunerManager->options.RecordingsFolder;
    // Stops after 259 characters, so the zero-filled array keeps its terminator.
    for (size_t i = 0; i + 1 < MAX_PATH && recordings[i]; ++i) folder[i] = wchar_t(recordings[i]);
  }
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = 1;
  // Static storage lets the returned path outlive the call, and what it still holds from the last
  // choice fills the dialog's file name box.
  open.lpstrFile = g_file;
  open.nMaxFile = MAX_PATH;
  open.lpstrFileTitle = g_fileTitle;
  open.nMaxFileTitle = MAX_PATH;
  open.lpstrInitialDir = folder;
  open.lpstrTitle = title.c_str();
  open.lpstrDefExt = L"mpg";
  open.Flags = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  return GetOpenFileNameW(&open) ? g_file : nullptr;
}

void SetVideoFileChooser(VideoFileChooser chooser) { g_chooser = chooser ? chooser : ChooseVideoFile; }

const wchar_t* AskForVideoFile(HWND owner) { return g_chooser(owner); }
