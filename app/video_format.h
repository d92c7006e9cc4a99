// The picture format of a connected video pin: size and source rectangle, bit rate, aspect
// ratio, frame rate and the interlace flag, from its connection media type.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "app/bda_filter_graph.h"

// Reads FORMAT_MPEG2Video, FORMAT_VideoInfo2 and FORMAT_VideoInfo blocks (each only when its
// length holds it); any other format changes nothing. An empty source rectangle gives the size
// of the bitmap header; an aspect term of 0 keeps the aspect the format had.
HRESULT ReadVideoFormat(VideoFormat* format, IPin* pin);
