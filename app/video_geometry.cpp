/*
 * Computes where the picture goes and which part of the source is shown. FitAspectRect works on
 * the destination; NormalizedSourceRect centres the picture in the native frame, crops it through
 * CropSourceRect and scales the result to fractions of that frame.
 */
#include "app/video_geometry.h"

VideoRect FitAspectRect(const VideoRect& area, int32_t aspectX, int32_t aspectY) {
  double w = area.Width(), h = area.Height();
  if (aspectX <= 0 || aspectY <= 0 || w <= 0 || h <= 0) return area;
  double r = double(aspectY) / double(aspectX);
  double pictureWidth, pictureHeight;
  // The area is relatively taller than the picture, so the width limits: 16:9 in 1000 by 1000
  // gives a height of 563, dy = 218.5, and rows 218 to 781.
  if (h / w >= r) {
    pictureWidth = w;
    pictureHeight = int64_t(r * w + 0.5);
  } else {
    // The height limits: 4:3 in 1920 by 1080 gives a width of 1440 and columns 240 to 1680.
    pictureHeight = int64_t(h + 0.5);
    pictureWidth = int64_t(double(aspectX) / double(aspectY) * h + 0.5);
  }
  double dx = (w - pictureWidth) / 2, dy = (h - pictureHeight) / 2;
  return {int32_t(area.left + dx), int32_t(area.top + dy), int32_t(area.right - dx), int32_t(area.bottom - dy)};
}

namespace {

// A margin pair of one dimension, each between 0 and (size - 1) / 2.
void Bound(int32_t size, int32_t* first, int32_t* second) {
  // Two margins at the limit still leave a pixel: size 5 allows 2 and 2, leaving 1.
  int32_t most = size > 1 ? (size - 1) / 2 : 0;
  auto bound = [most](int32_t* m) {
    if (*m < 0) *m = 0;
    if (*m > most) *m = most;
  };
  bound(first);
  bound(second);
}

}  // namespace

VideoRect CropSourceRect(const VideoRect& frame, const OverscanMargins& margins) {
  if (frame.Empty()) return frame;
  OverscanMargins m = margins;
  Bound(frame.Width(), &m.left, &m.right);
  Bound(frame.Height(), &m.top, &m.bottom);
  return {frame.left + m.left, frame.top + m.top, frame.right - m.right, frame.bottom - m.bottom};
}

bool NormalizedSourceRect(int32_t nativeWidth, int32_t nativeHeight, int32_t pictureWidth, int32_t pictureHeight,
                          const OverscanMargins& margins, NormalizedRect* out) {
  if (nativeWidth <= 0 || nativeHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return false;
  // The picture inside the native frame, then the crop inside the picture.
  int32_t dx = (nativeWidth - pictureWidth) / 2, dy = (nativeHeight - pictureHeight) / 2;
  // A picture larger than the native frame would start outside it; the whole frame is used
  // instead.
  if (dx < 0) dx = 0;
  if (dy < 0) dy = 0;
  VideoRect picture = {dx, dy, nativeWidth - dx, nativeHeight - dy};
  VideoRect source = CropSourceRect(picture, margins);
  out->left = float(source.left) / float(nativeWidth);
  out->right = float(source.right) / float(nativeWidth);
  out->top = float(source.top) / float(nativeHeight);
  out->bottom = float(source.bottom) / float(nativeHeight);
  return true;
}
