// What a viewer does with Quillon.exe, shared by the journey test and the figures program: the
// program started on the generated broadcast, the first start's device choice, a channel scan,
// and the small window helpers they are made of.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/e2e/quillon_app.h"
#include "tests/tools/channel_lineup.h"

std::wstring Wide(const std::string& latin1);
std::string Narrow(const std::wstring& text);
// The test's working folder, where the broadcast files are written.
std::wstring WorkFolder();
// The data folder of an instance, as the program finds it (made when missing).
std::wstring InstanceDataFolder(const std::wstring& instance);

// The dialog among `root`'s descendants that holds every one of the control ids and none of
// `without`; null when none. (The displays share control ids with the control panel's digits.)
HWND FindDialogWith(HWND root, std::initializer_list<int> ids, std::initializer_list<int> without = {});
// Selects the entry of a drop-down list of the program by its text, and tells its dialog;
// false when it is not listed.
bool SelectEntry(HWND combo, const std::wstring& text);
std::vector<std::wstring> ComboEntries(HWND combo);
// A push button of the program pressed as a mouse would.
void Click(HWND button);

// Quillon with the tuner double playing the lineup's multiplexes (written beside the test by
// their file names) at `bitsPerSecond` on their physical channels of the US antenna map; every
// other channel has no signal.
bool StartOnBroadcast(QuillonApp& app, const std::wstring& instance, const Lineup& lineup, uint32_t bitsPerSecond);

// The settings dialog of a first start: the tuner double, the decoder doubles and VMR-9 (the
// default EVR has no presenter under Wine), then OK; the dialog's screenshot is kept as `screen`.
// Empty, or what went wrong.
std::string ChooseDoubles(QuillonApp& app, const wchar_t* screen);

// The Channels dialog: a scan of the US antenna map without "Slow Scan" to its end; the tree's
// items when it finished, and its screenshot as `screen`. Empty, or what went wrong.
std::string ScanAntennaMap(QuillonApp& app, std::vector<TreeItem>* tree, const wchar_t* screen);

// At least `count` more pictures reach the renderer within the time.
bool PicturesFlow(QuillonApp& app, LONG count = 30, DWORD timeoutMs = 30000);
