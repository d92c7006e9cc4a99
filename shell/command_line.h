// The command line: "-settings" opens the settings dialog before the graphs start, "-instance"
// followed by a name runs a separate copy whose window title and data folder carry that name.
#pragma once

#include <cstddef>

constexpr size_t kInstanceNameChars = 128;  // 127 characters and the terminator

struct CommandLine {
  wchar_t instanceName[kInstanceNameChars] = {};
  bool showSettings = false;
  // "-instance" named something that cannot be a folder name; instanceName stays empty.
  bool instanceNameRefused = false;
};

// The instance name becomes a folder under the user's application data: at most 127
// characters, no path separators, wildcards, quotes, pipes, control characters or "..", no
// dot or blank at its end (the system drops them, so two names would share one folder), and no
// device name (CON, NUL, COM1...).
// Longer names are refused rather than cut, so two long names cannot end in one folder.
bool IsUsableInstanceName(const wchar_t* name);

// Options are words compared exactly, case included; the word after "-instance" is still
// examined as an option in its turn. Other words are ignored.
void ParseArguments(int count, const wchar_t* const* arguments, CommandLine* result);
