/*
 * Checks the line, dashed-line and rectangle-outline drawing by painting on small zeroed rasters
 * and comparing what changed. Most tests reduce a raster to the set of touched coordinates, so
 * that two drawings can be compared whatever order their pixels were written in. Blending is
 * checked through exact pixel words instead, since a set of coordinates does not show weights. The
 * closing stress test looks at neither: it draws with random and extreme coordinates and asks that
 * the guard area around the raster is unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "pix/lines.h"
#include "pixtest.h"

namespace {

// Pairs are (x, y) and the set sorts by x first, so begin() and rbegin() give the leftmost and
// rightmost touched columns. A pixel painted in the background colour does not count as touched.
std::set<std::pair<int, int>> touched(GuardedBitmap& b, PIX_pixel background) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x)
      if (b.at(x, y) != background) s.insert({x, y});
  return s;
}

}  // namespace

TEST(Line, EndsIncludedAndIndependentOfDirection) {
  GuardedBitmap a(12, 8, 0), b(12, 8, 0), p(12, 8, 0);
  PIX_Line(&p, 5, 5, 5, 5, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(p, 0), (std::set<std::pair<int, int>>{{5, 5}}));
  PIX_Line(&a, 9, 3, 2, 3, 0xFF00FF00, 1.0f, 0, false);
  PIX_Line(&b, 2, 3, 9, 3, 0xFF00FF00, 1.0f, 0x10000, false);  // the source-alpha bit draws like copy
  EXPECT_EQ(touched(a, 0).size(), 8u);
  EXPECT_EQ(touched(a, 0), touched(b, 0));
  EXPECT_EQ(a.at(2, 3), 0xFF00FF00u);
  // Six rows over eleven columns forces rounding between rows. If ties were rounded along the
  // drawing direction, the two sets would differ.
  for (auto ends : {std::make_pair(1, 7), std::make_pair(7, 1)}) {  // general lines, both directions
    GuardedBitmap g(12, 8, 0), h(12, 8, 0);
    PIX_Line(&g, 0, ends.first, 11, ends.second, 0xFFFFFFFF, 1.0f, 0, false);
    PIX_Line(&h, 11, ends.second, 0, ends.first, 0xFFFFFFFF, 1.0f, 0, false);
    EXPECT_EQ(touched(g, 0), touched(h, 0));
    EXPECT_EQ(touched(g, 0).size(), 12u);  // one pixel per column
  }
}

TEST(Line, ClippedToTheRaster) {
  GuardedBitmap a(20, 10, 0), b(20, 20, 0);
  // Columns -10 to 10 are asked for and 0 to 10 survive, which makes 11 pixels.
  PIX_Line(&a, -10, 5, 10, 5, 0xFFFFFFFF, 1.0f, 0, false);
  auto s = touched(a, 0);
  EXPECT_EQ(s.size(), 11u);
  EXPECT_EQ(s.begin()->first, 0);
  EXPECT_EQ(s.rbegin()->first, 10);
  PIX_Line(&b, 0, 0, 30, 30, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(b.at(19, 19), 0xFFFFFFFFu);
  EXPECT_EQ(touched(b, 0).size(), 20u);
  int x1 = -10, y1 = 5, x2 = 10, y2 = 5;
  // The right and bottom bounds are exclusive: a clip range of 2 to 8 leaves columns 2 to 7. The
  // end points are updated in place.
  EXPECT_TRUE(PIX_ClipLine(&x1, &y1, &x2, &y2, 2, 0, 8, 10));
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 7);
  // Both ends have negative x, so no part of the line can reach the raster and the result is
  // false.
  x1 = -5, y1 = -5, x2 = -1, y2 = 3;
  EXPECT_FALSE(ClipLine(&x1, &y1, &x2, &y2, 10, 10));
}

TEST(Line, PackedAndWeightedCopies) {
  GuardedBitmap b(8, 4, 0x00000000);
  PIX_Line(&b, 0, 0, 7, 0, 0xFFFFFFFF, 0.5f, 0, false);
  PIX_Line(&b, 0, 1, 7, 1, 0xFFFFFFFF, 0.25f, 0, false);
  PIX_Line(&b, 0, 2, 7, 2, 0xFFFFFFFF, 0.75f, 0, false);
  PIX_Line(&b, 0, 3, 7, 3, 0xFFFFFFFF, 0.003f, 0, false);  // weight 0
  // White over zero shows the weight directly: 127, 63 and 190, just under the exact 127.5, 63.75
  // and 191.25.
  EXPECT_EQ(b.at(3, 0), 0x7F7F7F7Fu);
  EXPECT_EQ(b.at(3, 1), 0x3F3F3F3Fu);
  EXPECT_EQ(b.at(3, 2), 0xBEBEBEBEu);
  EXPECT_EQ(b.at(3, 3), 0u);
  PIX_Line(&b, 0, 3, 7, 3, 0xFFFFFFFF, 1.0f, 6, false);
  // Together with the mode 6 call above, this must change nothing: (3, 3) stays zero and (1, 1)
  // keeps the quarter-weight value from row 1.
  PIX_DashedLine(&b, 0, 0, 3, 3, 1, 1, 0xFFFFFFFF, 1.0f, 0, false);  // diagonal: nothing
  EXPECT_EQ(b.at(3, 3), 0u);
  EXPECT_EQ(b.at(1, 1), 0x3F3F3F3Fu);
}

TEST(Line, AntialiasedEndsAndDiagonals) {
  GuardedBitmap h(12, 3, 0), p(12, 3, 0);
  PIX_Line(&h, 0, 1, 10, 1, 0xFFFFFFFF, 1.0f, 0, true);
  PIX_Line(&p, 0, 1, 10, 1, 0xFFFFFFFF, 1.0f, 0, false);
  // A line lying exactly on a row must not spill coverage into the rows above and below it.
  EXPECT_EQ(touched(h, 0), touched(p, 0));

  GuardedBitmap d(6, 6, 0);
  PIX_Line(&d, 0, 0, 4, 4, 0xFFFFFFFF, 1.0f, 0, true);
  int main = 0, side = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // These two words are the 0.75 and 0.25 blends of white over zero: the diagonal takes three
      // quarters and each neighbour beside it one quarter. Five diagonal pixels have four
      // neighbours on either side, hence 5 and 8.
      if (d.at(x, y) == 0xBEBEBEBE) {
        ++main;
        EXPECT_EQ(x, y);
      } else if (d.at(x, y) == 0x3F3F3F3F) {
        ++side;
        EXPECT_EQ(std::abs(x - y), 1);
      } else {
        EXPECT_EQ(d.at(x, y), 0u);
      }
    }
  EXPECT_EQ(main, 5);
  EXPECT_EQ(side, 8);

  GuardedBitmap g(12, 7, 0);
  PIX_Line(&g, 0, 0, 10, 5, 0xFFFFFFFF, 1.0f, 1, true);  // add: coverage shows as intensity
  EXPECT_EQ(g.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g.at(10, 5), 0xFFFFFFFFu);
  // The line falls half a row per column, so at x = 3 it passes y = 1.5 and shares its weight
  // between rows 1 and 2. The end columns are left out because they were checked above as full
  // pixels.
  for (int x = 1; x < 10; ++x) {
    int rows = 0, sum = 0;
    for (int y = 0; y < 7; ++y)
      if (int v = (int)(g.at(x, y) & 255)) sum += v, ++rows;
    EXPECT_GE(rows, 1) << x;
    EXPECT_LE(rows, 2) << x;
    EXPECT_NEAR(sum, 254, 2) << x;  // the two weights add up to 255
  }
}

TEST(Line, RectangleOutlines) {
  GuardedBitmap b(8, 8, 0);
  // Width and height are distances to the far corner, not pixel counts: 4 by 3 covers columns 0 to
  // 4 and rows 0 to 3, and 2 * 5 + 2 * 4 - 4 gives 14.
  PIX_DrawRect(&b, 0, 0, 4, 3, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(touched(b, 0).size(), 14u);  // 5 x 4 outline
  GuardedBitmap h(8, 8, 0);
  PIX_DrawRect(&h, 0, 0, 4, 3, 0xFFFFFFFF, 0.5f, 0);
  // The horizontal and vertical sides both cover a corner: half weight gives 127 the first time
  // and 190 the second.
  EXPECT_EQ(h.at(0, 0), 0xBEBEBEBEu);  // corners blended twice
  EXPECT_EQ(h.at(2, 0), 0x7F7F7F7Fu);
  GuardedBitmap f(8, 8, 0);
  PIX_BorderedRect(&f, 1, 1, 4, 4, 0xFF0000FF, 0xFFFF0000, 1.0f, 0);
  EXPECT_EQ(f.at(3, 3), 0xFF0000FFu);
  EXPECT_EQ(f.at(1, 3), 0xFFFF0000u);
  EXPECT_EQ(f.at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(touched(f, 0).size(), 25u);
  // Sizes and corners at the ends of the coordinates: the inside is filled
  // only where it has room, so the outline alone is drawn.
  const struct {
    // The first two rows have a hugely negative size, the last two a far corner whose x + w or y +
    // h would exceed the int range.
    int x, y, w, h;
  } far[] = {{2, 2, INT32_MIN, 4}, {2, 2, 4, INT32_MIN}, {INT32_MAX, 2, 4, 4}, {2, INT32_MAX, 4, 4}};
  for (const auto& c : far) {
    GuardedBitmap outline(8, 8, 0), bordered(8, 8, 0);
    PIX_DrawRect(&outline, c.x, c.y, c.w, c.h, 0xFFFF0000, 1.0f, 0);
    PIX_BorderedRect(&bordered, c.x, c.y, c.w, c.h, 0xFF0000FF, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(touched(bordered, 0), touched(outline, 0)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_TRUE(bordered.guardIntact());
  }
}

TEST(Line, DashedVerticalAndHorizontal) {
  GuardedBitmap b(4, 9, 0);
  // With one pixel on and one off, the even rows are drawn.
  PIX_DashedLine(&b, 1, 0, 1, 8, 1, 1, 0xFFFFFFFF, 1.0f, 0, false);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(b.at(1, y), y % 2 ? 0u : 0xFFFFFFFFu) << y;
  GuardedBitmap c(12, 2, 0);
  PIX_DashedLine(&c, 10, 1, 0, 1, 3, 2, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_EQ(touched(c, 0).size(), 7u);  // 0-2, 5-7, 10
}

TEST(Line, NeverWritesOutsideTheRaster) {
  std::srand(5);
  for (int i = 0; i < 3000; ++i) {
    // Sizes run from 1 x 1 to 17 x 13, and every fifth raster is flipped, so its rows are stored
    // in reverse order.
    GuardedBitmap b(1 + i % 17, 1 + i % 13, 0, i % 5 == 0);
    auto r = [] { return std::rand() % 80 - 30; };
    int x1 = r(), y1 = r(), x2 = r(), y2 = r();
    bool aa = i & 1;
    int mode = i % 6;
    PIX_Line(&b, x1, y1, x2, y2, 0xFF808080, (i % 3) ? 1.0f : 0.6f, mode, aa);
    PIX_FLine(&b, x1 * 0.7f, y1 * 0.9f, x2 * 1.1f, y2 * 0.8f, 0xFF808080, 0.9f, mode, aa);
    // x1 is used for both ends because a dashed diagonal draws nothing and would test nothing
    // here.
    PIX_DashedLine(&b, x1, y1, x1, y2, 2, 1, 0xFFFFFFFF, 1.0f, mode, aa);
    PIX_DrawRect(&b, x1, y1, x2, y2, 0xFFFFFFFF, 0.5f, mode);
    ASSERT_TRUE(b.guardIntact()) << i;
  }
  GuardedBitmap w(8, 8, 0);
  // The end points are 4000000000 columns apart, more than a 32-bit int can hold, so differences
  // taken in int would overflow. The next call does the same for rows.
  PIX_Line(&w, -2000000000, 5, 2000000000, 3, 0xFFFFFFFF, 1.0f, 0, true);
  PIX_Line(&w, 5, -2147483647, 3, 2147483647, 0xFFFFFFFF, 1.0f, 0, false);
  EXPECT_TRUE(w.guardIntact());
}
