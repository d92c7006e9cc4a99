// A critical section with an interlocked reference count, shared by the filter, its pins and its
// seeking objects; the last holder deletes it.
#pragma once

#include <windows.h>

#include "dshow/crit_sec.h"

class SharedFilterLock : public CCritSec {
 public:
  SharedFilterLock() = default;
  LONG AddRef() { return InterlockedIncrement(&refs_); }
  LONG Release() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

 private:
  ~SharedFilterLock() = default;
  volatile LONG refs_ = 1;
};
