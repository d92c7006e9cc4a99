// The media type of the channel info text stream: major type only, no subtype, no format.
#pragma once

#include <windows.h>

// {6509BF2A-6E9F-41EF-AAF8-3697F2CD5051}
inline constexpr GUID MEDIATYPE_ChannelInfo = {
    0x6509BF2A, 0x6E9F, 0x41EF, {0xAA, 0xF8, 0x36, 0x97, 0xF2, 0xCD, 0x50, 0x51}};
