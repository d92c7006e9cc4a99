// Finding a filter's pin by name or by an interface it answers, and the "ActiveMovie Window"
// an outside renderer makes under the main window.
#pragma once

#include <windows.h>
#include <strmif.h>

// S_OK with a referenced pin; E_FAIL when no pin matches; E_POINTER without a filter.
HRESULT FindPinByName(IPin** pin, IBaseFilter* filter, const wchar_t* name);
// S_OK with the interface of the first pin that answers it; E_FAIL, E_POINTER as above.
HRESULT FindPinWithInterface(IBaseFilter* filter, REFIID iid, void** out);
// The last child window of `parent` titled "ActiveMovie Window", or null.
HWND FindActiveMovieWindow(HWND parent);
