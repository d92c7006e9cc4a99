// The program from its first instruction to its exit code: start-up, the message loop and
// shutdown, with the steps that tests also take one by one.
#pragma once

#include <windows.h>

#include "shell/command_line.h"

// The whole run with the given command line (the program path first); returns the exit code.
int RunQuillon(HINSTANCE instance, const wchar_t* commandLine);

// Splits a command line as the system does (the program path first) and applies its options.
// E_FAIL when it cannot be split (nothing is set then).
HRESULT ParseCommandLine(const wchar_t* text, CommandLine* result);

// "Quillon (x64)", or "Quillon (x64) (name)" with an instance name.
void BuildWindowTitle(const wchar_t* instanceName, wchar_t* title, size_t capacity);

// The engine's view and display steps that the main window provides, and the main window's state
// that the displays read.
void InstallShellHooks();
// Every step the engine and the displays reach through their hooks: the graph builders, playback
// control and the video window, then the main window's own.
void InstallAllHooks();

bool RegisterMainWindowClass(HINSTANCE instance);
// Creates the main window from the saved placement and window mode with its menu, raw input,
// topmost state, full screen, the guide's state and the control panel, and shows it. Null when
// the window cannot be made.
HWND CreateMainWindow(HINSTANCE instance);
// With no channel in the list: live viewing is opened as the open command opens it (a close that
// waits stays waiting) and the Channels dialog opens, so that a first start can scan.
void OfferChannelScan(HWND mainWindow);
// After the message loop: the control panel, "Guide.txt", the current graph to (0, 0), every
// graph, dwmapi and the channel list go, in that order.
void ShutDown();
