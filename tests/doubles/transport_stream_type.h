// The transport-stream media type the tuner and receiver doubles put out: MEDIATYPE_Stream with
// the BDA transport subtype first, MEDIASUBTYPE_MPEG2_TRANSPORT second; samples of 64 packets.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "dshow/media_type.h"

inline constexpr long kTransportSampleSize = 188 * 64;

HRESULT GetTransportStreamType(int position, CMediaType* pmt);
HRESULT CheckTransportStreamType(const CMediaType* pmt);
// At least 8 buffers of one sample.
HRESULT DecideTransportBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
