#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "pix/blit.h"
#include "pix/curves.h"
#include "pix/rect.h"
#include "pixtest.h"

TEST(Curves, YAtX) {
  double t = -1;
  EXPECT_DOUBLE_EQ(PIX_Bezier_GetY(0, 5, 10, 0, 10, 0, -3, &t), 0);
  EXPECT_EQ(t, 0);
  EXPECT_DOUBLE_EQ(PIX_Bezier_GetY(0, 5, 10, 0, 10, 0, 12, &t), 0);
  EXPECT_EQ(t, 1);
  EXPECT_NEAR(PIX_Bezier_GetY(0, 5, 10, 0, 10, 0, 5, &t), 5, 1e-9);  // the apex of the parabola
  EXPECT_NEAR(t, 0.5, 1e-9);
  const double y = PIX_Bezier_GetY(0, 2, 10, 0, 10, 0, 4.25, &t);
  EXPECT_NEAR(y, 2 * 10 * t * (1 - t), 1e-9);
  EXPECT_NEAR(0 * (1 - t) * (1 - t) + 2 * 2 * t * (1 - t) + 10 * t * t, 4.25, 1e-9);  // t lies at x = 4.25
  // A cubic whose control points lie evenly on a line is that line.
  EXPECT_NEAR(PIX_CBezier_GetY(0, 3, 6, 9, 1, 4, 7, 10, 4.5, &t), 5.5, 1e-6);
  EXPECT_NEAR(t, 0.5, 1e-6);
}

TEST(Curves, DrawnAndFilledWithinTheRaster) {
  GuardedBitmap b(20, 12, 0);
  PIX_DrawCBezier(&b, 0, 10, 6, 0, 12, 0, 19, 10, 0xFFFFFFFF, 1.0f, 0, true, 2);
  PIX_DrawQBezier(&b, 0, 11, 10, 0, 19, 11, 0xFFFFFFFF, 1.0f, 0, false, 2);
  EXPECT_GT(b.countNot(0), 20);
  EXPECT_TRUE(b.guardIntact());

  // The area under a straight cubic from (0, 2) to (19, 2) down to row 9: each pixel once.
  GuardedBitmap f(20, 12, 0);
  PIX_FillCBezier(&f, 0, 2, 6, 2, 12, 2, 19, 2, 9, 0x01010101, 1.0f, 1, 3);
  int filled = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      EXPECT_LE(f.at(x, y), 0x01010101u) << x << "," << y;
      filled += f.at(x, y) != 0;
    }
  EXPECT_EQ(filled, 20 * 8);
  GuardedBitmap g(12, 20, 0);
  PIX_FillCBezierX(&g, 2, 0, 2, 6, 2, 12, 2, 19, 9, 0x01010101, 1.0f, 1, 3);
  EXPECT_EQ(g.countNot(0), 20 * 8);

  std::srand(4);
  for (int i = 0; i < 300; ++i) {
    GuardedBitmap r(1 + i % 23, 1 + i % 17, 0);
    auto v = [] { return (std::rand() % 90) - 30.0; };
    PIX_DrawCBezier(&r, v(), v(), v(), v(), v(), v(), v(), v(), 0xFFFFFFFF, 0.7f, i % 6, i & 1, 1 + i % 5);
    PIX_FillCBezier(&r, v(), v(), v(), v(), v(), v(), v(), v(), (int)v(), 0xFFFFFFFF, 0.7f, i % 6, 1 + i % 5);
    PIX_FillCBezierX(&r, v(), v(), v(), v(), v(), v(), v(), v(), (int)v(), 0xFFFFFFFF, 0.7f, i % 6, 1 + i % 5);
    ASSERT_TRUE(r.guardIntact()) << i;
  }
}

TEST(TransformBlit, IdentityGridAndWeights) {
  GuardedBitmap src(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src.at(x, y) = 0xFF000000u | (x << 8) | y;
  // Corner points of a 3 x 2 grid over the whole source: the copy is exact.
  const float pts[] = {0, 0, 4, 0, 8, 0, 0, 6, 4, 6, 8, 6};
  GuardedBitmap dst(8, 6, 0);
  PIX_TransformBlit(&dst, &src, 0, 0, 8, 6, pts, 3, 2, 1.0f, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), src.at(x, y)) << x << "," << y;
  // A weight from 1 on the left to 0 on the right fades the copy out.
  const double wpts[] = {0, 0, 1, 8, 0, 0, 0, 6, 1, 8, 6, 0};
  GuardedBitmap faded(8, 6, 0);
  PIX_TransformBlit2Alpha(&faded, &src, 0, 0, 8, 6, wpts, 2, 2, 0);
  EXPECT_EQ(faded.at(0, 3), src.at(0, 3));
  EXPECT_LT(faded.at(7, 3) >> 24, 0x30u);
  EXPECT_GT(faded.at(4, 3) >> 24, 0x70u);
  EXPECT_LT(faded.at(4, 3) >> 24, 0x90u);
  // A constant weight is the plain delta blit.
  GuardedBitmap a(8, 6, 0), b(8, 6, 0);
  PIX_DeltaBlitAlpha(&a, &src, -2, 1, 9, 9, 0, 0, 8, 6, 1, 0, 0, 1, 0, 0, false, 0.5f, 1, 0, 0, 0);
  PIX_DeltaBlit(&b, &src, -2, 1, 9, 9, 0, 0, 8, 6, 1, 0, 0, 1, 0, 0, false, 0.5f, 1);
  EXPECT_EQ(PIX_BitmapCmp(&a, &b, nullptr), 0);
  EXPECT_TRUE(a.guardIntact());
}

// A grid whose far edge lies past the largest coordinate still draws the part
// of its cells inside the raster: there the first source column (or row) is
// stretched over the raster's pixels.
TEST(TransformBlit, GridReachingPastTheLargestCoordinate) {
  GuardedBitmap src(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src.at(x, y) = 0xFF000000u | (x << 8) | y;
  const float pts[] = {0, 0, 8, 0, 0, 6, 8, 6};
  const bool wide[] = {true, false};
  for (bool w : wide) {
    GuardedBitmap dst(8, 6, 0);
    if (w)
      PIX_TransformBlit(&dst, &src, 2, 0, INT32_MAX, 6, pts, 2, 2, 1.0f, 0);
    else
      PIX_TransformBlit(&dst, &src, 0, 2, 8, INT32_MAX, pts, 2, 2, 1.0f, 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool drawn = w ? x >= 2 : y >= 2;
        const PIX_pixel want = !drawn ? 0u : w ? src.at(0, y) : src.at(x, 0);
        EXPECT_EQ(dst.at(x, y), want) << (w ? "wide " : "tall ") << x << "," << y;
      }
    EXPECT_TRUE(dst.guardIntact());
  }
}
