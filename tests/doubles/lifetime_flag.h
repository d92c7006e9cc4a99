#pragma once
#include <atomic>
#include <memory>

// Set by a test double's destructor: the reference-leak check looks at it after the graph
// and every test reference have been released.
struct LifetimeFlag {
  std::atomic<bool> destroyed{false};
};
using LifetimeFlagPtr = std::shared_ptr<LifetimeFlag>;

inline LifetimeFlagPtr MakeLifetimeFlag() { return std::make_shared<LifetimeFlag>(); }
