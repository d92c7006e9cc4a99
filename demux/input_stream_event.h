// The filter's side of a resynchronisation: the mapper calls it when the time base broke.
#pragma once

class CIInputStreamEvent {
 public:
  virtual ~CIInputStreamEvent() = default;
  virtual void OnInputDiscontinuity() = 0;
};
