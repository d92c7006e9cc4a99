/*
 * Sends diagnostic text unchanged to stderr or stdout, for hosts that do not override it.
 */
#include "plinth/caption_sink.h"

#include <cstdio>

void ICaptionSink::Diagnostic(bool to_error, const char* text) { std::fputs(text, to_error ? stderr : stdout); }
