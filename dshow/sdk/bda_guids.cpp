#include "dshow/sdk/bda_guids.h"

// bdamedia.h declares this identifier; no MinGW-w64 library defines it.
extern "C" const GUID KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT = {
    0xf4aeb342, 0x0329, 0x4fdd, {0xa8, 0xfd, 0x4a, 0xff, 0x49, 0x26, 0xc9, 0x78}};
