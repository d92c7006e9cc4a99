// What the platform doubles inside a process took and delivered, readable from another
// process: a test that runs Quillon.exe watches the decoders and the Line 21 decoder of the
// program through this block. One block per process, named after its process id, so that
// programs running side by side never mix their counts.
#pragma once

#include <windows.h>

#include <cwchar>

struct DoubleCounters {
  volatile LONG videoReceived, videoDelivered;  // input samples, pictures
  volatile LONG audioReceived, audioDelivered;
  volatile LONG captionReceived, captionDelivered;
  volatile LONG videoStarts;         // pictures delivered as the first after a discontinuity
  volatile LONGLONG videoStartTime;  // QueryPerformanceCounter when the last of them went to the renderer
};

inline void DoubleCountersName(DWORD processId, wchar_t (&name)[64]) {
  swprintf(name, 64, L"Local\\QuillonPlatformDoubles.%lu", static_cast<unsigned long>(processId));
}

// The block of this process, made on first use; null when it cannot be had.
DoubleCounters* SharedDoubleCounters();

// Another process's block, read-only; null until that process has made it. Close the handle
// and unmap the view when done.
inline const DoubleCounters* OpenDoubleCounters(DWORD processId, HANDLE* mapping) {
  wchar_t name[64];
  DoubleCountersName(processId, name);
  *mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (!*mapping) return nullptr;
  void* view = MapViewOfFile(*mapping, FILE_MAP_READ, 0, 0, sizeof(DoubleCounters));
  if (!view) {
    CloseHandle(*mapping);
    *mapping = nullptr;
  }
  return static_cast<const DoubleCounters*>(view);
}

// Pictures the video decoder double of a process delivered to the renderer; -1 before it exists.
inline LONG FramesDelivered(DWORD processId) {
  HANDLE mapping = nullptr;
  const DoubleCounters* counters = OpenDoubleCounters(processId, &mapping);
  if (!counters) return -1;
  const LONG frames = counters->videoDelivered;
  UnmapViewOfFile(counters);
  CloseHandle(mapping);
  return frames;
}
