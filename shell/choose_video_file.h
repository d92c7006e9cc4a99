// The open-file dialog for recordings.
#pragma once

#include <windows.h>

// The chosen path (a process-wide buffer that keeps the last choice between calls), or null on
// Cancel or failure.
const wchar_t* ChooseVideoFile(HWND owner);

// What CBDAFilterGraph::OpenAndPlayFile asks: ChooseVideoFile, or what a test installed (null
// restores ChooseVideoFile).
using VideoFileChooser = const wchar_t* (*)(HWND owner);
void SetVideoFileChooser(VideoFileChooser chooser);
const wchar_t* AskForVideoFile(HWND owner);
