// The placement arithmetic: aspect fitting and the overscan crop, as tables with their zero and
// empty cases.
#include <gtest/gtest.h>

#include "app/video_geometry.h"

namespace {

TEST(VideoGeometry, FitAspectRect) {
  struct Case {
    VideoRect area;
    int32_t x, y;
    VideoRect expected;
  };
  const Case cases[] = {
      {{0, 0, 800, 600}, 16, 9, {0, 75, 800, 525}},     // 800 by 450, 75 above and below
      {{0, 0, 800, 400}, 4, 3, {133, 0, 666, 400}},     // 533 wide; margins of 133.5 truncated
      {{0, 0, 800, 600}, 4, 3, {0, 0, 800, 600}},       // exact fit
      {{10, 20, 810, 620}, 16, 9, {10, 95, 810, 545}},  // the area's own origin
      {{0, 0, 533, 354}, 704, 480, {7, 0, 526, 354}},
      {{0, 0, 1, 1}, 16, 9, {0, 0, 1, 1}},
      // A term of 0 (or below) keeps the area; so does an empty or inverted area.
      {{0, 0, 800, 600}, 0, 9, {0, 0, 800, 600}},
      {{0, 0, 800, 600}, 16, 0, {0, 0, 800, 600}},
      {{0, 0, 800, 600}, -4, 3, {0, 0, 800, 600}},
      {{0, 0, 0, 600}, 16, 9, {0, 0, 0, 600}},
      {{0, 0, 800, 0}, 16, 9, {0, 0, 800, 0}},
      {{50, 50, 40, 40}, 16, 9, {50, 50, 40, 40}},
  };
  for (const Case& c : cases) {
    VideoRect got = FitAspectRect(c.area, c.x, c.y);
    EXPECT_EQ(got, c.expected) << c.area.right << "x" << c.area.bottom << " " << c.x << ":" << c.y << " gave "
                               << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST(VideoGeometry, CropSourceRect) {
  struct Case {
    VideoRect frame;
    OverscanMargins margins;
    VideoRect expected;
  };
  const Case cases[] = {
      {{0, 0, 720, 480}, {12, 12, 12, 12}, {12, 12, 708, 468}},
      {{0, 0, 720, 480}, {0, 0, 0, 0}, {0, 0, 720, 480}},
      {{0, 0, 720, 480}, {50, 0, 10, 30}, {50, 0, 710, 450}},
      {{8, 4, 712, 484}, {12, 12, 12, 12}, {20, 16, 700, 472}},  // a format's source rectangle moved in
      // Margins from a damaged file: negative ones count as 0, huge ones keep a pixel.
      {{0, 0, 720, 480}, {-5, -100, 12, 12}, {0, 0, 708, 468}},
      {{0, 0, 720, 480}, {32767, 32767, 32767, 32767}, {359, 239, 361, 241}},
      {{0, 0, 720, 480}, {400, 0, 400, 0}, {359, 0, 361, 480}},
      {{0, 0, 1, 1}, {12, 12, 12, 12}, {0, 0, 1, 1}},
      {{0, 0, 2, 2}, {12, 12, 12, 12}, {0, 0, 2, 2}},
      {{0, 0, 3, 3}, {12, 12, 12, 12}, {1, 1, 2, 2}},
      // An empty frame stays empty: there is nothing to crop.
      {{0, 0, 0, 0}, {12, 12, 12, 12}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    VideoRect got = CropSourceRect(c.frame, c.margins);
    EXPECT_EQ(got, c.expected) << c.margins.left << "," << c.margins.top << " gave " << got.left << "," << got.top
                               << "," << got.right << "," << got.bottom;
    if (!c.frame.Empty()) {
      EXPECT_FALSE(got.Empty());
    }
  }
}

TEST(VideoGeometry, NormalizedSourceRect) {
  NormalizedRect r{};
  // 1920 by 1088 native with a 1080-line picture: dy is 4, so the top margin adds 4 rows.
  ASSERT_TRUE(NormalizedSourceRect(1920, 1088, 1920, 1080, {0, 12, 0, 12}, &r));
  EXPECT_FLOAT_EQ(r.top, 16.0f / 1088);
  EXPECT_FLOAT_EQ(r.bottom, (1088.0f - 4 - 12) / 1088);
  EXPECT_FLOAT_EQ(r.left, 0.0f);
  EXPECT_FLOAT_EQ(r.right, 1.0f);
  ASSERT_TRUE(NormalizedSourceRect(720, 480, 720, 480, {12, 12, 12, 12}, &r));
  EXPECT_FLOAT_EQ(r.left, 12.0f / 720);
  EXPECT_FLOAT_EQ(r.right, 708.0f / 720);
  // Huge margins never invert the rectangle.
  ASSERT_TRUE(NormalizedSourceRect(720, 480, 720, 480, {1000, 1000, 1000, 1000}, &r));
  EXPECT_LT(r.left, r.right);
  EXPECT_LT(r.top, r.bottom);
  // Nothing to place without a size.
  EXPECT_FALSE(NormalizedSourceRect(0, 1088, 1920, 1080, {}, &r));
  EXPECT_FALSE(NormalizedSourceRect(1920, 1088, 1920, 0, {}, &r));
}

}  // namespace
