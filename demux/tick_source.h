// Millisecond tick count (GetTickCount on Windows) for buffer stamps and time-outs.
#pragma once

#include <cstdint>

class CTickSource {
 public:
  virtual ~CTickSource() = default;
  virtual uint32_t Now() = 0;
};

// A process-wide tick source over the platform-free steady clock.
CTickSource* SystemTickSource();
