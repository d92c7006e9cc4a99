// The downstream pins or filters that take the analog copy-protection level (the Windows filter
// collects them from its graph through IKsPropertySet).
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

class CICopyProtectionTargets {
 public:
  virtual ~CICopyProtectionTargets() = default;
  // Walks the graph for targets, then sets level 0 on them.
  virtual HRESULT Collect() = 0;
  // Sets the level on every target; the first failure is returned and the level then not kept.
  virtual HRESULT SetLevel(uint32_t level) = 0;
  // Releases every target.
  virtual void Clear() = 0;
  virtual void ForgetLevel() = 0;
};
