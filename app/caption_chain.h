// Loading the caption library: "Plinth.dll" from the program's own folder, once (it stays
// loaded). The chain itself is CBDAFilterGraph's (AddCaptionDecoders and its neighbours).
#pragma once

#include <windows.h>

#include <cstddef>

// The library's full path beside the program; fails when it does not fit.
HRESULT CaptionLibraryPath(wchar_t* path, size_t capacity);
// Loads it into *library unless it is loaded already; the HRESULT of the system error otherwise.
HRESULT LoadCaptionLibrary(HMODULE* library);
