// The media types of the demultiplexer output pins the network provider creates: "1" table
// sections, "2" MPEG-2 video, "3" AC-3 audio.
#pragma once

#include "dshow/media_type.h"

enum class DemultiplexerPin { Sections, Video, Audio };

HRESULT MakeDemultiplexerPinType(DemultiplexerPin pin, CMediaType* type);
