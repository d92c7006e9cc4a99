// What the transport mapper tells the push clock when a continuity counter breaks: forget the
// last input arrival (no time, byte count 0) and reset the rate slaving.
#pragma once

class CIStreamBreakNotify {
 public:
  virtual ~CIStreamBreakNotify() = default;
  virtual void OnStreamBreak() = 0;
};
