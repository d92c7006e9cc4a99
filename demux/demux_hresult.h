// HRESULT and the result codes. On Windows the type comes from the platform headers
// (common/hresult.h brings only the codes there).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include "common/hresult.h"
