#pragma once

#include <windows.h>
#include <unknwn.h>

// The filter's property sheet, owned by `owner`: E_POINTER for no filter, else the first
// failing result of the steps, S_OK once the sheet was closed.
HRESULT ShowFilterPropertyPages(IUnknown* filter, HWND owner);
