// The data folder: the user's roaming application-data folder plus "Quillon (x64)" and the
// instance name, created when missing. It holds "Settings v2.bin", "PSIP.txt" and "Guide.txt".
#pragma once

#include <windows.h>

#include "common/data_file_path.h"

static_assert(kPathCapacity == MAX_PATH);

// Finds (and creates) the folder for an instance name (empty or null for none) and writes its
// path into `path`. On failure shows "Can not get data folder path. Error %s" and returns E_FAIL
// with an empty path.
HRESULT GetDataFolderPath(const wchar_t* instanceName, wchar_t (&path)[MAX_PATH]);
