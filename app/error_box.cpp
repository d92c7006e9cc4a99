/*
 * Formats reports into a bounded buffer on the caller's stack and passes them to the installed
 * sink, a real message box by default. Sink and owner are atomics, so other threads can report
 * without a lock.
 */
#include "app/error_box.h"

#include <atomic>
#include <cstdarg>

#include "common/format_text.h"

namespace {

int MessageBoxSinkA(HWND owner, const char* text, const char* caption, UINT style) {
  return MessageBoxA(owner, text, caption, style);
}

int MessageBoxSinkW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  return MessageBoxW(owner, text, caption, style);
}

// Also the marker for "no replacement installed", recognised by its address.
const ErrorBoxSink kMessageBoxSink = {MessageBoxSinkA, MessageBoxSinkW};
std::atomic<const ErrorBoxSink*> g_sink{&kMessageBoxSink};
std::atomic<HWND> g_owner{nullptr};

constexpr UINT kStyle = MB_TASKMODAL | MB_ICONWARNING;

}  // namespace

const ErrorBoxSink* SetErrorBoxSink(const ErrorBoxSink* sink) {
  // The sink is kept by pointer, so it must outlive its installation.
  const ErrorBoxSink* old = g_sink.exchange(sink ? sink : &kMessageBoxSink);
  // The default comes back as null, so passing the returned value in again restores the earlier
  // state.
  return old == &kMessageBoxSink ? nullptr : old;
}

void SetErrorBoxOwner(HWND owner) { g_owner = owner; }

// The text lives on the caller's stack: the graph thread reports too, so no shared buffer.
int ShowErrorBox(const char* format, ...) {
  // One more than the longest text, for the terminator.
  char text[kErrorBoxChars + 1];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  return g_sink.load()->showA(g_owner, text, "Error!", kStyle);
}

int ShowErrorBoxW(const wchar_t* format, ...) {
  wchar_t text[kErrorBoxWideChars + 1];
  va_list args;
  va_start(args, format);
  FormatWideV(text, kErrorBoxWideChars + 1, format, args);
  va_end(args);
  return g_sink.load()->showW(g_owner, text, L"Error!", kStyle);
}

int ShowWarningBox(const char* caption, const char* text) {
  return g_sink.load()->showA(nullptr, text, caption, MB_ICONWARNING);
}
