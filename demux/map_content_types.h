// The public content types of the PID and stream-id map interfaces and the internal parser types
// they select; E_INVALIDARG for any other value.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

HRESULT PidContentToParserType(uint32_t content, uint32_t* parserType);
HRESULT ParserTypeToPidContent(uint32_t parserType, uint32_t* content);
HRESULT StreamIdContentToParserType(uint32_t content, uint32_t* parserType);
HRESULT ParserTypeToStreamIdContent(uint32_t parserType, uint32_t* content);
