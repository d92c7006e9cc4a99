// Paths of the files in the data folder ("Settings v2.bin", "PSIP.txt", "Guide.txt"). The folder
// itself is found at start-up by the application, which fills g_DataFolder.
#pragma once

#include <cstddef>

// The platform's path limit in UTF-16 units, terminator included (MAX_PATH).
constexpr size_t kPathCapacity = 260;

// Empty until start-up has found the folder.
extern wchar_t g_DataFolder[kPathCapacity];

// Joins the data folder and a file name with one backslash; false when there is no data folder
// or the result does not fit.
bool DataFilePath(const wchar_t* fileName, wchar_t (&path)[kPathCapacity]);
