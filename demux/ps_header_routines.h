// Lengths and fields of program-stream headers (ISO/IEC 13818-1) at a start code, for the input
// pin's header walk and the program-stream analyzer. Every routine is given the bytes available
// from the start code and never reads past them.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

// The stream ids whose PES packets have no optional header (program_stream_map, padding,
// private_stream_2, ECM, EMM, DSM-CC, type E, directory).
bool PsHasNoOptionalHeader(uint8_t streamId);

// The header at a start code: 14 + stuffing for a pack header (0xBA), 6 + the length field for
// a system header (0xBB), 6 for the streams without an optional PES header, 4 for the program
// end code (0xB9), else 9 + PES_header_data_length. E_FAIL when the bytes it needs are not there.
HRESULT GetPsHeaderLength(const uint8_t* header, uint32_t available, uint32_t* length);
// The whole unit: 14 + stuffing for a pack header, 4 for the program end code, else 6 + the
// 16-bit length.
HRESULT GetPsPacketLength(const uint8_t* header, uint32_t available, uint32_t* length);
// The system clock reference of a pack header (its bytes 4 to 9 must be there): base and
// extension, and base x 300 + extension in 27 MHz units as the result.
uint64_t ReadScr(const uint8_t* header, uint64_t* base, uint32_t* extension);
// program_mux_rate (units of 50 bytes per second); -1 unless a whole pack header is there.
int32_t GetPackMuxRate(const uint8_t* header, uint32_t available);
// The system clock reference in 27 MHz units (base x 300 + extension); -1 unless a whole pack
// header is there.
int64_t GetPackSCR(const uint8_t* header, uint32_t available);
