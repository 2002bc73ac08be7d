/*
 * Checks the circle, arc, rounded-rectangle, trapezoid, triangle and convex-polygon drawers by
 * drawing into small rasters and reading the pixels back. A shape is judged by its set of changed
 * pixels, by exact blended values, or by adding 0x01010101 so that a pixel combined twice shows as
 * a count above one. The expected sets come from hand-worked coordinates or from a second call
 * that must give the same result. The last test throws pseudo-random and extreme coordinates at
 * the drawers and looks only at the guard around the raster.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "pix/circles.h"
#include "pix/lines.h"
#include "pix/polygons.h"
#include "pixtest.h"

namespace {

typedef std::set<std::pair<int, int>> PixelSet;

// Collects the pixels that differ from background. A pixel drawn in the background's own value is
// not seen, so the tests draw non-zero colours on a raster of 0.
PixelSet touched(GuardedBitmap& b, PIX_pixel background = 0) {
  PixelSet s;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x)
      if (b.at(x, y) != background) s.insert({x, y});
  return s;
}

// Pixels a shape drawn in add mode with the colour 0x01010101 changed more than once.
int combinedTwice(GuardedBitmap& b) {
  // On a raster cleared to 0 one add of 0x01010101 raises the low byte by at most one, so 2 or
  // more there means a repeated combine.
  int n = 0;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x) n += (b.at(x, y) & 255) > 1;
  return n;
}

}  // namespace

TEST(Circle, MidpointOutlineAndSmallMasks) {
  GuardedBitmap b(20, 20, 0);
  PIX_Circle(&b, 10, 10, 5, 0xFFFFFFFF, 1.0f, 0, false);
  PixelSet s = touched(b);
  // The 28 are 4 points on the axes plus 3 positions mirrored into 8 places each; the offset (3,
  // 4), for instance, gives both (13, 14) and (6, 7).
  EXPECT_EQ(s.size(), 28u);
  EXPECT_TRUE(s.count({10, 5}) && s.count({15, 10}) && s.count({13, 14}) && s.count({6, 7}));
  GuardedBitmap add(20, 20, 0);
  PIX_Circle(&add, 10, 10, 7.3f, 0x01010101, 1.0f, 1, false);
  EXPECT_EQ(combinedTwice(add), 0);

  GuardedBitmap m(10, 10, 0);
  PIX_Circle(&m, 4.7f, 4.2f, 2, 0xFFFFFFFF, 1.0f, 0, false);  // the 5 x 5 diamond at (2, 2)
  EXPECT_EQ(touched(m), (PixelSet{{4, 2}, {3, 3}, {5, 3}, {2, 4}, {6, 4}, {3, 5}, {5, 5}, {4, 6}}));
  GuardedBitmap n(10, 10, 0);
  PIX_Circle(&n, 4.7f, 4.2f, 2.2f, 0xFFFFFFFF, 1.0f, 0, false);  // the midpoint drawer instead
  EXPECT_NE(touched(n), touched(m));
}

TEST(Circle, DiscsCoverEachPixelOnce) {
  GuardedBitmap z(5, 5, 0);
  // A radius of 0 still marks one pixel, at the rounded centre: (1.6, 2.4) becomes (2, 2).
  PIX_FillCircle(&z, 1.6f, 2.4f, 0, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(z), (PixelSet{{2, 2}}));
  for (float r : {1.0f, 2.5f, 6.0f, 9.4f}) {
    GuardedBitmap b(24, 24, 0);
    PIX_FillCircle(&b, 11.2f, 12, r, 0xFFFFFFFF, 0.5f, 0, false);
    // White at alpha 0.5 over 0 gives 0x7F in each channel. A row filled twice would come out near
    // 0xBF, so the exact value also proves a single blend.
    for (auto p : touched(b)) EXPECT_EQ(b.at(p.first, p.second), 0x7F7F7F7Fu) << r;
    GuardedBitmap a(24, 24, 0);
    PIX_FillCircle(&a, 11.2f, 12, r, 0x01010101, 1.0f, 1, false);
    EXPECT_EQ(combinedTwice(a), 0) << r;
    GuardedBitmap aa(24, 24, 0);
    PIX_FillCircle(&aa, 11.2f, 12, r, 0x01010101, 1.0f, 1, true);
    EXPECT_EQ(combinedTwice(aa), 0) << r;
    EXPECT_TRUE(aa.guardIntact());
  }
}

TEST(Circle, SmallNegativeAndFarCircles) {
  GuardedBitmap b(8, 8, 0);
  for (float r : {0.0f, 0.3f, 0.5f, 0.99f}) {
    GuardedBitmap t(8, 8, 0);
    PIX_Circle(&t, 4, 4, r, 0x01010101, 1.0f, 1, true);
    PIX_FillCircle(&t, 2, 2, r, 0x01010101, 1.0f, 1, true);
    // Ring and disc share one raster, so this also fails if the two small shapes overlap each
    // other.
    EXPECT_EQ(combinedTwice(t), 0) << r;
    EXPECT_LE(touched(t).size(), 10u) << r;
  }
  // Negative radii, a NaN radius and a tiny circle off the raster must all leave the bitmap
  // untouched.
  PIX_Circle(&b, 4, 4, -3, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_FillCircle(&b, 4, 4, -3, 0xFFFFFFFF, 1.0f, 0, true);
  PIX_Arc(&b, 4, 4, -3, 0, 1, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_Circle(&b, -3, -3, 0.5f, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_FillCircle(&b, 4, 4, NAN, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(b).size(), 0u);
  PIX_Circle(&b, -3, -3, 1, 0xFFFFFFFF, 1.0f, 0, false);  // reaches the clipped drawer; nothing inside
  EXPECT_TRUE(b.guardIntact());
}

TEST(Arc, QuartersAndWholeTurns) {
  GuardedBitmap q(24, 24, 0);
  PIX_Arc(&q, 12, 12, 8, 0, (float)M_PI / 2, 0xFFFFFFFF, 1.0f, 0, false);
  for (auto p : touched(q)) {
    // Rows grow downward, so the quarter right of and above the centre has x >= 12 and y <= 12,
    // with both end points drawn.
    EXPECT_GE(p.first, 12);
    EXPECT_LE(p.second, 12);
  }
  EXPECT_TRUE(touched(q).count({12, 4}) && touched(q).count({20, 12}));

  GuardedBitmap circle(24, 24, 0), whole(24, 24, 0), shifted(24, 24, 0);
  PIX_Circle(&circle, 12, 12, 8, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_Arc(&whole, 12, 12, 8, (float)-M_PI, (float)M_PI, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(whole), touched(circle));
  GuardedBitmap none(24, 24, 0);
  // Equal start and end angles mean an empty arc, not a whole turn; only a span such as -pi to pi
  // closes the circle.
  PIX_Arc(&none, 12, 12, 8, 1, 1, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(none).size(), 0u);

  GuardedBitmap a(24, 24, 0), b(24, 24, 0);
  PIX_Arc(&a, 12, 12, 8, 7, 8, 0xFFFFFFFF, 1.0f, 0, false);
  // Angles past a full turn wrap: 7 to 8 radians must cover the same pixels as about 0.717 to
  // 1.717.
  PIX_Arc(&b, 12, 12, 8, 7 - 6.2831855f, 8 - 6.2831855f, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(a), touched(b));
  EXPECT_GT(touched(a).size(), 0u);
}

TEST(Arc, PiecesDoNotCombineSharedPixelsTwice) {
  for (bool aa : {false, true}) {
    // Every pixel of the arc has the value the whole circle gives it: none is blended twice.
    GuardedBitmap arc(30, 30, 0), circle(30, 30, 0);
    // The arc spans 5.5 of the 6.28 radians, so it crosses several quarters. Alpha 0.6 matters: at
    // full alpha a second blend of white would leave no trace.
    PIX_Arc(&arc, 14.6f, 15, 9.5f, -2.5f, 3.0f, 0xFFFFFFFF, 0.6f, 0, aa);
    PIX_Circle(&circle, 14.6f, 15, 9.5f, 0xFFFFFFFF, 0.6f, 0, aa);
    EXPECT_GT(touched(arc).size(), 30u);
    for (auto p : touched(arc)) EXPECT_EQ(arc.at(p.first, p.second), circle.at(p.first, p.second)) << aa;
  }
}

TEST(RoundRect, CornersAndFallback) {
  GuardedBitmap a(20, 20, 0), b(20, 20, 0);
  // A radius of 1 is too small to round anything here, and the outline must match the plain
  // rectangle.
  PIX_RoundRect(&a, 2, 2, 10, 8, 1, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_DrawRect(&b, 2, 2, 10, 8, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(touched(a), touched(b));
  GuardedBitmap r(40, 40, 0);
  PIX_RoundRect(&r, 2, 2, 12, 30, 10, 0xFFFFFFFF, 1.0f, 0, false);  // the radius becomes 6
  EXPECT_EQ(r.at(2, 2), 0u);
  EXPECT_EQ(r.at(8, 2), 0xFFFFFFFFu);
  EXPECT_EQ(r.at(2, 8), 0xFFFFFFFFu);
  EXPECT_EQ(r.at(2, 7), 0xFFFFFFFFu);  // the left edge starts one pixel higher
  // The right edge lies at x + w = 2 + 12, so a width of 12 spans 13 columns.
  EXPECT_EQ(r.at(14, 20), 0xFFFFFFFFu);
}

TEST(Polygon, TrapezoidsAndTriangles) {
  GuardedBitmap sq(12, 12, 0), sq2(12, 12, 0);
  PIX_FillTrapezoid(&sq, 0, 9, 0, 0, 9, 9, 0xFFFFFFFF, 1.0f, 0);
  // The same square with its rows given bottom first and one row's ends reversed; the result must
  // not depend on the order of the ends.
  PIX_FillTrapezoid(&sq2, 9, 0, 9, 0, 9, 0, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(touched(sq).size(), 100u);
  EXPECT_EQ(touched(sq), touched(sq2));

  GuardedBitmap t(16, 16, 0);
  PIX_FillTriangle(&t, 0, 0, 10, 0, 0, 10, 0xFFFFFFFF, 1.0f, 0);
  for (int y = 0; y < 16; ++y) {
    int n = 0;
    for (int x = 0; x < 16; ++x) n += t.at(x, y) != 0;
    // Both ends of a row are included: row 0 has 11 pixels, row 10 has one, and row 11 none.
    EXPECT_EQ(n, y <= 10 ? 11 - y : 0) << y;
  }
  // Edge rounding of a sloped right edge: 16.16 steps of 7 / 10 * 65536 truncated (45875),
  // the edge moving a whole pixel each time the accumulator overflows.
  GuardedBitmap s(16, 16, 0);
  PIX_FillTrapezoid(&s, 0, 10, 0, 0, 3, 10, 0xFFFFFFFF, 1.0f, 0);
  for (int y = 0; y <= 10; ++y) {
    int last = -1;
    for (int x = 0; x < 16; ++x)
      if (s.at(x, y)) last = x;
    // Row 2 gives 91750 >> 16 = 1, so the last pixel is 9. Row 10 gives 458750 >> 16 = 6, not 7,
    // because the step was truncated; the edge ends at 4 although the corner was given as 3.
    EXPECT_EQ(last, 10 - (y * 45875 >> 16)) << y;
  }
}

TEST(Polygon, ClippingAndDegenerateInput) {
  GuardedBitmap e(12, 12, 0);
  PIX_FillTrapezoid(&e, -5, 5, 0, 5, 8, 10, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(e.at(0, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(e.guardIntact());
  GuardedBitmap top(12, 12, 0), ref(12, 12, 0);
  // The right edge moves one pixel a row from y = -100, so it stands at 100 on row 0. Skipping the
  // rows above the raster must leave the edge where the reference starts it.
  PIX_FillTrapezoid(&top, 0, 0, -100, 0, 110, 10, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillTrapezoid(&ref, 0, 100, 0, 0, 110, 10, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(touched(top), touched(ref));

  GuardedBitmap row(12, 12, 0);
  const int xs[3] = {3, 9, 6}, ys[3] = {4, 4, 4};
  PIX_FillConvexPolygon(&row, xs, ys, 3, 0xFFFFFFFF, 1.0f, 0);
  // A polygon of no height still fills its row, from x = 3 to 9 inclusive.
  EXPECT_EQ(touched(row).size(), 7u);
  const int left[3] = {-9, -3, -6}, above[3] = {-1, -1, -1};
  PIX_FillConvexPolygon(&row, left, ys, 3, 0xFFFFFFFF, 1.0f, 0);  // wholly left: no stray pixel at column 0
  PIX_FillConvexPolygon(&row, xs, above, 3, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillConvexPolygon(&row, xs, ys, 2, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(touched(row).size(), 7u);

  GuardedBitmap q(12, 12, 0);
  PIX_FillTrapezoid(&q, 0, 11, 0, 0, 11, 11, 0xFFFFFFFF, 0.25f, 0);
  // 255 * 0.25 is cut to 0x3F, and the trapezoid reaches all four borders, so one blend must give
  // that value on the whole raster.
  EXPECT_EQ(q.countNot(0x3F3F3F3F), 0);
}

TEST(Polygon, ManyPointsAndEachRowOnce) {
  std::vector<int> xs, ys;
  for (int i = 0; i < 600; ++i) {
    double a = i * 2 * M_PI / 600;
    // Rounding 600 points onto a circle of radius 15 yields many repeated points, and so edges of
    // zero length.
    xs.push_back((int)std::lround(20 + 15 * std::cos(a)));
    ys.push_back((int)std::lround(20 + 15 * std::sin(a)));
  }
  GuardedBitmap b(40, 40, 0);
  PIX_FillConvexPolygon(&b, xs.data(), ys.data(), 600, 0x01010101, 1.0f, 1);
  EXPECT_EQ(combinedTwice(b), 0);
  EXPECT_EQ(b.at(20, 20), 0x01010101u);
  // Column 35 is 20 + 15, the rightmost point, and is included; column 36 is already outside.
  EXPECT_EQ(b.at(35, 20), 0x01010101u);
  EXPECT_EQ(b.at(36, 20), 0u);
  EXPECT_EQ(b.at(2, 2), 0u);
}

TEST(Shapes, NeverWriteOutsideTheRaster) {
  std::srand(11);
  // Gives values from -(span / 3) upward, for example -13 to 26 for 40, so shapes start outside as
  // well as inside rasters of at most 19 x 11. C++ leaves the order of evaluating arguments open,
  // so another compiler may draw other shapes from the same seed.
  auto r = [](int span) { return std::rand() % span - span / 3; };
  for (int i = 0; i < 2000; ++i) {
    GuardedBitmap b(1 + i % 19, 1 + i % 11, 0, i % 7 == 0);
    const int mode = i % 6;
    const bool aa = i & 1;
    const float alpha = (i % 4) ? 1.0f : 0.4f;
    PIX_Circle(&b, r(40) * 0.7f, r(30) * 0.9f, (i % 23) * 0.5f, 0xFF808080, alpha, mode, aa);
    PIX_FillCircle(&b, r(40) * 0.7f, r(30) * 0.9f, (i % 17) * 0.6f, 0xFF808080, alpha, mode, aa);
    PIX_Arc(&b, r(40), r(30), (float)(i % 13), r(20) * 0.5f, r(20) * 0.5f, 0xFF808080, alpha, mode, aa);
    PIX_RoundRect(&b, r(30), r(20), r(40), r(30), i % 9, 0xFF808080, alpha, mode, aa);
    PIX_FillTriangle(&b, r(60), r(40), r(60), r(40), r(60), r(40), 0xFF808080, alpha, mode);
    PIX_FillTrapezoid(&b, r(60), r(60), r(40), r(60), r(60), r(40), 0xFF808080, alpha, mode);
    ASSERT_TRUE(b.guardIntact()) << i;
  }
  GuardedBitmap w(10, 10, 0);
  // Differences between these coordinates do not fit in 32 bits. Only the guard is checked, since
  // no particular pixels are expected.
  PIX_FillTrapezoid(&w, -2000000000, 2000000000, -2000000000, 5, 7, 2000000000, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillTriangle(&w, -2147483647, 0, 2147483647, 3, 0, 2147483647, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillCircle(&w, 1e30f, 0, 1e30f, 0xFFFFFFFF, 1.0f, 0, true);
  EXPECT_TRUE(w.guardIntact());
}
