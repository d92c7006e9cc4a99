// The demultiplexer's internal callback interfaces: plain abstract classes, no reference counts.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/packet_info.h"

// The push clock tells the content manager which elementary streams it times.
class CIAVStreamNotify {
 public:
  virtual HRESULT AddAVStream(uint32_t id) = 0;
  virtual void RemoveAVStream(uint32_t id) = 0;

 protected:
  virtual ~CIAVStreamNotify() = default;
};

// A section source hands a complete section (table_id to CRC) and the one of the same
// section_number it replaces (null when none) to its owner.
class CISectionEventCallback {
 public:
  virtual HRESULT OnSection(const uint8_t* section, uint32_t length, const uint8_t* previous,
                            uint32_t previousLength) = 0;

 protected:
  virtual ~CISectionEventCallback() = default;
};

// A clock-reference feed delivers one value (27 MHz units).
class CIPCRValueNotify {
 public:
  virtual HRESULT NewPCRValue(uint64_t value, bool discontinuity, int32_t position, ResyncRequest* resync) = 0;

 protected:
  virtual ~CIPCRValueNotify() = default;
};
