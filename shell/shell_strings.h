#pragma once

#include <windows.h>

#include <string>

// A text of the main window's string table; empty when it is missing.
std::wstring ShellString(UINT id);
