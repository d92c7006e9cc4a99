#pragma once

#include <windows.h>
#include <strmif.h>

// An allocator made in-process from the base classes' CMemAllocator ("CMemAllocator"), without
// going through COM.
HRESULT CreatePlinthAllocator(IMemAllocator** ppAllocator);
