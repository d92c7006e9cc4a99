// One (output pin, PID or stream id) mapping with the parser that serves it.
#pragma once

#include <cstdint>

#include "demux/demux_base_parser.h"
#include "demux/mapped_pin.h"

struct MappingRecord {
  // Takes a reference on the parser and the pin; copies the 8 extra bytes of an elementary
  // stream when given. Null when it cannot be allocated.
  static MappingRecord* Create(CDemuxBaseParser* parser, uint32_t id, uint32_t contentType, CIMappedPin* pin,
                               const uint8_t* extra);
  static void Destroy(MappingRecord* record);

  CDemuxBaseParser* parser = nullptr;
  uint32_t id = 0;
  uint32_t contentType = 0;
  CIMappedPin* pin = nullptr;
  uint8_t* extra = nullptr;  // {sub-stream filter value, data offset}, 8 bytes
  MappingRecord* esPrev = nullptr;
  MappingRecord* esNext = nullptr;
};
