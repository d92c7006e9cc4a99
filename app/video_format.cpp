// Reading the picture format from a renderer input's connection.
#include "app/video_format.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <wrl/client.h>

#include "app/filter_slots.h"
#include "app/find_pin.h"
#include "dshow/media_type_helpers.h"

using Microsoft::WRL::ComPtr;

namespace {

// Size and source rectangle from a source rectangle, or from the bitmap header when the
// rectangle is empty (a renderer may leave it so).
void TakeSize(VideoFormat* format, const RECT& source, const BITMAPINFOHEADER& bmi) {
  if (source.right > source.left && source.bottom > source.top) {
    format->source = source;
  } else {
    // A negative height marks a top-down bitmap, so -1080 gives 1080 rows. A width of 0 or less
    // becomes 0.
    LONG height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    format->source = {0, 0, bmi.biWidth > 0 ? bmi.biWidth : 0, height};
  }
  format->width = format->source.right - format->source.left;
  format->height = format->source.bottom - format->source.top;
}

// A term of 0 would divide later: the previous aspect stays.
void TakeAspect(VideoFormat* format, LONG x, LONG y) {
  if (x > 0 && y > 0) {
    format->aspectX = x;
    format->aspectY = y;
  }
}

// Times count units of 100 ns: 400000 per frame gives 10000000 / 400000 = 25 frames a second. An
// unknown time of 0 gives a rate of 0.
float FrameRate(REFERENCE_TIME perFrame) { return perFrame > 0 ? float(10000000.0 / double(perFrame)) : 0.0f; }

void TakeVideoInfo2(VideoFormat* format, const VIDEOINFOHEADER2& vih) {
  TakeSize(format, vih.rcSource, vih.bmiHeader);
  format->bitRate = vih.dwBitRate;
  TakeAspect(format, LONG(vih.dwPictAspectRatioX), LONG(vih.dwPictAspectRatioY));
  format->frameRate = FrameRate(vih.AvgTimePerFrame);
  format->interlaced = (vih.dwInterlaceFlags & 0x80) != 0;
}

}  // namespace

HRESULT ReadVideoFormat(VideoFormat* format, IPin* pin) {
  if (!format || !pin) return E_POINTER;
  AM_MEDIA_TYPE type = {};
  HRESULT hr = pin->ConnectionMediaType(&type);
  if (FAILED(hr)) return hr;
  // Every block is read only as far as its length says.
  if (type.pbFormat && type.formattype == FORMAT_MPEG2Video && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    // An MPEG-2 format block begins with a VIDEOINFOHEADER2, so the same reader serves both.
    TakeVideoInfo2(format, *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat));
  } else if (type.pbFormat && type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    TakeVideoInfo2(format, *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat));
  } else if (type.pbFormat && type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto& vih = *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    TakeSize(format, vih.rcSource, vih.bmiHeader);
    // This block has no aspect fields, so the size stands in, as if pixels were square: 720 by 576
    // gives 720:576. TakeSize must have run before.
    TakeAspect(format, format->width, format->height);
  }
  // The caller owns the format block that ConnectionMediaType returned, so it is freed after the
  // last read, for unknown formats too.
  FreeMediaType(type);
  return S_OK;
}

// Saves the last size and aspect before the read overwrites videoFormat[0], then looks up the
// input pin under the name that the current renderer type uses. Without a renderer (type 0) the
// result is E_FAIL, with the previous size already updated.
HRESULT CBDAFilterGraph::ReadVideoSize() {
  previousVideoSize.aspectX = videoFormat[0].aspectX;
  previousVideoSize.aspectY = videoFormat[0].aspectY;
  previousVideoSize.width = videoFormat[0].width;
  previousVideoSize.height = videoFormat[0].height;
  // With type 1 the decoder feeds the overlay mixer, so the mixer's input is the one to read.
  IBaseFilter* filter = SlotFilter(*this, rendererType == 1 ? kSlotOverlayMixer : kSlotVideoRenderer);
  const wchar_t* name = nullptr;
  switch (rendererType) {
    case 1:
      name = L"Input0";
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      name = L"VMR Input0";
      break;
    case 7:
      name = L"EVR Input0";
      break;
    case 8:
      name = L"Input";
      break;
    default:
      return E_FAIL;
  }
  ComPtr<IPin> pin;
  HRESULT hr = FindPinByName(&pin, filter, name);
  if (SUCCEEDED(hr)) hr = ReadVideoFormat(&videoFormat[0], pin.Get());
  // The second input is optional: its outcome is dropped, and the first pin alone decides the
  // result.
  if (rendererType == 7) {
    ComPtr<IPin> second;
    if (SUCCEEDED(FindPinByName(&second, filter, L"EVR Input1"))) ReadVideoFormat(&videoFormat[1], second.Get());
  }
  return hr;
}
