// The pins (or filters) of the demultiplexer's graph that take the analog copy-protection
// property, collected when the filter starts and given every level the stream signals.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "demux/copy_protection_targets.h"

class CopyProtectionTargets : public CICopyProtectionTargets {
 public:
  // filter: the demultiplexer (not referenced: it outlives its targets).
  explicit CopyProtectionTargets(IBaseFilter* filter) : filter_(filter) {}
  ~CopyProtectionTargets() override { Clear(); }
  CopyProtectionTargets(const CopyProtectionTargets&) = delete;
  CopyProtectionTargets& operator=(const CopyProtectionTargets&) = delete;

  HRESULT Collect() override;
  HRESULT SetLevel(uint32_t level) override;
  void Clear() override;
  void ForgetLevel() override { level_ = 0; }
  uint32_t Level() const { return level_; }
  size_t Count() const { return targets_.size(); }

 private:
  // Adds `object` when it answers IKsPropertySet and the property can be set on it.
  bool TryAdd(IUnknown* object);

  IBaseFilter* filter_;
  std::vector<IKsPropertySet*> targets_;
  uint32_t level_ = 0;
};
