// Identifier (PID or stream id) to map context: one byte per identifier and at most 255 items.
#pragma once

#include <cstdint>
#include <cstring>

#include "demux/demux_hresult.h"

class CStreamMapContext;

template <uint32_t Range>
class StreamIndexTable {
 public:
  static constexpr uint32_t kItemLimit = 255;
  struct Item {
    uint32_t id;
    CStreamMapContext* context;
  };

  StreamIndexTable() { std::memset(index_, 0, sizeof index_); }

  static bool InRange(uint32_t id) { return id < Range; }

  CStreamMapContext* Find(uint32_t id) const {
    if (id >= Range) return nullptr;
    uint8_t slot = index_[id];
    return slot ? items_[slot - 1].context : nullptr;
  }

  // E_INVALIDARG for an id outside the table; E_FAIL when 255 ids are in use.
  HRESULT Add(uint32_t id, CStreamMapContext* context) {
    if (id >= Range) return E_INVALIDARG;
    if (index_[id] || count_ >= kItemLimit) return E_FAIL;
    items_[count_] = {id, context};
    index_[id] = uint8_t(++count_);
    return S_OK;
  }

  void Remove(uint32_t id) {
    if (id >= Range || !index_[id]) return;
    uint32_t slot = index_[id] - 1u;
    index_[id] = 0;
    --count_;
    if (slot != count_) {
      items_[slot] = items_[count_];
      index_[items_[slot].id] = uint8_t(slot + 1);
    }
  }

  uint32_t Count() const { return count_; }
  const Item& At(uint32_t i) const { return items_[i]; }

 private:
  uint8_t index_[Range];
  Item items_[kItemLimit] = {};
  uint32_t count_ = 0;
};
