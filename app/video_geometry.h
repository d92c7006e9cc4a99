// The arithmetic of the picture's placement, without the platform: fitting a picture of a given
// aspect ratio into an area, and the overscan crop of the source picture.
#pragma once

#include <cstdint>

struct VideoRect {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const VideoRect&) const = default;
};

// The largest rectangle of aspect x:y centred in the area (margins truncated toward the area's
// edges). A term of 0 or less, or an empty area, gives the area itself.
VideoRect FitAspectRect(const VideoRect& area, int32_t aspectX, int32_t aspectY);

// Overscan margins as the options keep them (pixels, signed).
struct OverscanMargins {
  int32_t left, top, right, bottom;
};

// The source rectangle inside `frame` left once the margins are cropped. Margins are taken as
// at least 0 and at most what keeps one pixel of each dimension, so the rectangle never
// inverts or empties; an empty frame stays as it is.
VideoRect CropSourceRect(const VideoRect& frame, const OverscanMargins& margins);

// The Enhanced Video Renderer's normalized source: the picture (pictureWidth by pictureHeight)
// is centred in the renderer's native frame (nativeWidth by nativeHeight) and cropped by the
// margins. False when either size is empty.
struct NormalizedRect {
  float left, top, right, bottom;
};
bool NormalizedSourceRect(int32_t nativeWidth, int32_t nativeHeight, int32_t pictureWidth, int32_t pictureHeight,
                          const OverscanMargins& margins, NormalizedRect* out);
