// The controller's service for mappings that feed the demultiplexer itself (tables, clock
// references, copy protection) rather than an output pin.
#pragma once

#include <cstdint>

#include "demux/buffer_source.h"
#include "demux/demux_base_parser.h"

class CIInternalStreamMapper {
 public:
  // filter: the table_id_extension filter of a section parser, or null for none. The handle is
  // kept only to be given back to RemoveParser.
  virtual HRESULT MapInternalStream(uint32_t id, CBufferSource* source, uint32_t contentType, const int32_t* filter,
                                    CDemuxBaseParser** handle) = 0;
  virtual HRESULT RemoveParser(uint32_t id, CDemuxBaseParser* handle) = 0;

 protected:
  virtual ~CIInternalStreamMapper() = default;
};
