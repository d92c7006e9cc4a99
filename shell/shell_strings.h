#pragma once

#include <windows.h>

#include <string>

// A text of the main window's string table; empty when it is missing.
std::wstring ShellString(UINT id);
// That text in the error box.
void ShowStringBox(UINT id);
