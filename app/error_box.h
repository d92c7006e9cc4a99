// The error report every failure the user must see goes through: a task-modal warning box titled
// "Error!", owned by the main window. The box itself sits behind a replaceable sink so that tests
// record the texts instead of blocking on a message box.
#pragma once

#include <windows.h>

struct ErrorBoxSink {
  int (*showA)(HWND owner, const char* text, const char* caption, UINT style);
  int (*showW)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
};

// Longest texts, in characters, before the terminator.
constexpr size_t kErrorBoxChars = 2046;
constexpr size_t kErrorBoxWideChars = 1022;

// Null restores the message box. Returns the sink that was installed.
const ErrorBoxSink* SetErrorBoxSink(const ErrorBoxSink* sink);
// The main window owns the box once it exists.
void SetErrorBoxOwner(HWND owner);

int ShowErrorBox(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int ShowErrorBoxW(const wchar_t* format, ...);
// A warning box of its own caption and no owner, through the same sink (a sink's full disk).
int ShowWarningBox(const char* caption, const char* text);
