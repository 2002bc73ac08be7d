/*
 * Checks plain, scaled and rotated blits by drawing small rasters and comparing the result with
 * positions, hand-worked values or a second calculation of the formula. Sources often carry their
 * own coordinates as colour, so a wrong offset shows as a wrong pixel. Destinations are
 * GuardedBitmap rasters, whose canary band reveals writes outside the picture. The two random
 * tests recompute each pixel from the source, one of them from a copy of the destination taken
 * before the blit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pix/blit.h"
#include "pix/combine.h"
#include "pixtest.h"

namespace {

// A source whose pixel (x, y) is 0xFF000000 | (x << 8) | y, so each pixel names its position.
void numbered(GuardedBitmap& b) {
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x) b.at(x, y) = 0xFF000000u | (x << 8) | y;
}
// The word numbered() stores at (x, y): pos(3, 1) is 0xFF000301. Coordinates must stay below 256
// or they spill into the next byte.
PIX_pixel pos(int x, int y) { return 0xFF000000u | (x << 8) | y; }

}  // namespace

TEST(Blit, ClipsAtEveryEdge) {
  struct Case {
    int dx, dy;    // where the 4 x 4 source goes on the 8 x 8 destination
    int x0, y0;    // the destination corner that changes
    int sx0, sy0;  // the source pixel that lands there
  } cases[] = {{-2, -2, 0, 0, 2, 2}, {6, -2, 6, 0, 0, 2}, {-2, 6, 0, 6, 2, 0}, {6, 6, 6, 6, 0, 0}};
  for (const Case& c : cases) {
    GuardedBitmap src(4, 4), dst(8, 8, 0x11111111);
    numbered(src);
    PIX_Blit(&dst, &src, c.dx, c.dy, nullptr, 1.0f, 0);
    EXPECT_TRUE(dst.guardIntact());
    // Each corner case leaves a 2 x 2 overlap: at (-2, -2) source columns and rows 2 and 3 land on
    // 0 and 1. The count of 4 proves that nothing else changed, since numbered pixels never equal
    // the fill.
    EXPECT_EQ(dst.countNot(0x11111111), 4) << c.dx << "," << c.dy;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.at(c.x0 + x, c.y0 + y), pos(c.sx0 + x, c.sy0 + y));
  }
}

TEST(Blit, SourceRectangleAndPositionClipping) {
  GuardedBitmap src(6, 3), dst(6, 3, 0);
  numbered(src);
  PIX_Blit(&dst, &src, -3, 0, nullptr, 1.0f, 0);  // from the source's fourth column
  EXPECT_EQ(dst.at(0, 0), pos(3, 0));
  EXPECT_EQ(dst.at(2, 2), pos(5, 2));
  EXPECT_EQ(dst.at(3, 0), 0u);

  GuardedBitmap d2(6, 3, 0);
  RECT r{-1, 1, 100, 100};  // a negative left moves the destination right; the rest is cut to the source
  PIX_Blit(&d2, &src, 0, 0, &r, 1.0f, 0);
  // The rectangle's top of 1 picks source row 1 for destination row 0, and its left of -1 puts
  // source column 0 at destination column 1. Source column 5 then falls off the right edge.
  EXPECT_EQ(d2.at(1, 0), pos(0, 1));
  EXPECT_EQ(d2.at(5, 1), pos(4, 2));
  EXPECT_EQ(d2.at(0, 0), 0u);
  EXPECT_TRUE(d2.guardIntact());

  GuardedBitmap d3(6, 3, 0);
  // Four blits that must draw nothing: just past the right edge, just past the bottom, a width of
  // 0 and a null source.
  PIX_Blit(&d3, &src, 6, 0, nullptr, 1.0f, 0);
  PIX_Blit(&d3, &src, 0, 3, nullptr, 1.0f, 0);
  PIX_Blit(&d3, &src, 0, 0, 0, 0, 0, 3, 1.0f, 0);
  PIX_Blit(&d3, nullptr, 0, 0, nullptr, 1.0f, 0);
  EXPECT_EQ(d3.countNot(0), 0);
}

TEST(Blit, FullWeightCopyTakesAlphaSourceAlphaSkipsTransparent) {
  GuardedBitmap src(1, 1, 0x00ABCDEF), a(1, 1, 0xFF102030), b(1, 1, 0xFF102030);
  PIX_Blit(&a, &src, 0, 0, nullptr, 1.0f, 0);
  // Mode 0 copies the word with its alpha byte of 0, while 0x10000 weighs the colour by that alpha
  // and so leaves the destination alone.
  PIX_Blit(&b, &src, 0, 0, nullptr, 1.0f, 0x10000);
  EXPECT_EQ(a.at(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(b.at(0, 0), 0xFF102030u);
}

TEST(Blit, ChannelCopyMovesOneByte) {
  GuardedBitmap src(2, 1, 0x11223344), dst(2, 1, 0xAABBCCDD);
  // The weight of 0.3 has no effect on a channel copy: green becomes 0x44 in full and the other
  // three bytes stay.
  PIX_Blit(&dst, &src, 0, 0, nullptr, 0.3f, 0xF4);  // source blue into destination green
  EXPECT_EQ(dst.at(1, 0), 0xAABB44DDu);
}

TEST(Blit, OverlapWithinOneRasterActsAsIfCopiedFirst) {
  for (int shift : {1, -1}) {
    GuardedBitmap b(8, 4);
    numbered(b);
    // Source and destination overlap in both directions of the loop. Copying in one fixed order
    // would read pixels already overwritten for one of the two shifts.
    PIX_Blit(&b, &b, 1 + shift, 1 + shift, 1, 1, 5, 2, 1.0f, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(b.at(1 + shift + x, 1 + shift + y), pos(1 + x, 1 + y)) << shift;
    EXPECT_TRUE(b.guardIntact());
  }
  GuardedBitmap c(8, 1);
  numbered(c);
  PIX_Blit(&c, &c, 1, 0, 0, 0, 7, 1, 1.0f, 1);  // add: each pixel adds its original left neighbour
  // Column 3 adds its original left neighbour: 3 + 2 = 5. Adding in place from left to right would
  // carry earlier sums along and give 6.
  EXPECT_EQ(c.at(3, 0), 0xFF000000u | (5 << 8));
}

TEST(Blit, AccelerationIsOfferedTheClippedBlit) {
  GuardedBitmap src(4, 4, 0x12345678);
  AccelBitmap handles(8, 8, true), declines(8, 8, false);
  // Placed at (-1, 6), the 4 x 4 source loses its first column and its last two rows, so the
  // raster must be offered 3 x 2 pixels from source column 1 at (0, 6).
  PIX_Blit(&handles, &src, -1, 6, nullptr, 0.7f, 0x10001);
  EXPECT_EQ(handles.lastOp, PIX_EXT_BLIT);
  EXPECT_EQ(handles.blit.src, &src);
  EXPECT_EQ(handles.blit.dstx, 0);
  EXPECT_EQ(handles.blit.dsty, 6);
  EXPECT_EQ(handles.blit.srcx, 1);
  EXPECT_EQ(handles.blit.w, 3);
  EXPECT_EQ(handles.blit.h, 2);
  EXPECT_EQ(handles.blit.mode, 0x10001);
  EXPECT_EQ(handles.countNot(0), 0);  // done by the raster: nothing in software
  PIX_Blit(&declines, &src, 0, 0, nullptr, 1.0f, 0);
  // A raster that declines gets the software blit: 64 - 48 = 16 pixels, the whole 4 x 4 source.
  EXPECT_EQ(declines.countNot(0), 64 - 16 * 3);
}

TEST(ScaledBlit, NearestTwoByTwoToFourByFour) {
  GuardedBitmap src(2, 2), dst(4, 4, 0);
  numbered(src);
  PIX_ScaledBlit(&dst, &src, 0, 0, 4, 4, 0, 0, 2, 2, 1.0f, 0);
  // Each destination step is half a source pixel, so columns 0 and 1 both take source column 0.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), pos(x / 2, y / 2));
}

TEST(ScaledBlit, BilinearAgainstHandComputedValues) {
  // Red channel of the source: (0,0) 0, (1,0) 100, (0,1) 200, (1,1) 40.
  GuardedBitmap src(2, 2);
  const int red[2][2] = {{0, 100}, {200, 40}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) src.at(x, y) = 0xFF000000u | (red[y][x] << 16);
  GuardedBitmap dst(4, 4, 0);
  PIX_ScaledBlit(&dst, &src, 0, 0, 4, 4, 0, 0, 2, 2, 1.0f, 0x100);
  // Column 1 samples at 0.5, giving (0 + 100) / 2 = 50 in the top row. The last column samples at
  // 1.5, has no right neighbour and repeats 100. The last row does the same downwards.
  const int expect[4][4] = {{0, 50, 100, 100}, {100, 85, 70, 70}, {200, 120, 40, 40}, {200, 120, 40, 40}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), 0xFF000000u | (expect[y][x] << 16)) << x << "," << y;
  // Unequal fractions tell the corner weights apart: fx = 0.5, fy = 2/3 gives
  // (0 * 10923 + 100 * 10923 + 200 * 21845 + 40 * 21845) / 65536 = 96.
  GuardedBitmap d3(4, 3, 0);
  PIX_ScaledBlit(&d3, &src, 0, 0, 4, 3, 0, 0, 2, 2, 1.0f, 0x100);
  EXPECT_EQ(d3.at(1, 1) >> 16 & 255, 96u);
  // At fx = 0 just the left column counts: 200 * 2/3 is 133 after truncation.
  EXPECT_EQ(d3.at(0, 1) >> 16 & 255, 133u);
}

TEST(ScaledBlit, SourcePastTheEdgeStillDrawsTheLastColumnAndRow) {
  GuardedBitmap src(4, 4), dst(16, 16, 0);
  numbered(src);
  // The source rectangle is twice the raster's size. At half a pixel per step, destination 6 and 7
  // read source 3, while destination 8 would read source 4, which does not exist, so it stays
  // untouched.
  PIX_ScaledBlit(&dst, &src, 0, 0, 16, 16, 0, 0, 8, 8, 1.0f, 0);
  EXPECT_EQ(dst.at(7, 7), pos(3, 3));
  EXPECT_EQ(dst.at(6, 0), pos(3, 0));
  EXPECT_EQ(dst.at(0, 6), pos(0, 3));
  EXPECT_EQ(dst.at(8, 0), 0u);
  EXPECT_EQ(dst.at(0, 8), 0u);
  EXPECT_TRUE(dst.guardIntact());
}

TEST(ScaledBlit, EqualSizesBlitAndMirroring) {
  GuardedBitmap src(6, 1), a(4, 1, 0), b(4, 1, 0);
  numbered(src);
  PIX_ScaledBlit(&a, &src, 0, 0, 4, 1, 2.2f, 0, 4, 1, 1.0f, 0);  // plain blit from column 2
  // Equal sizes without filtering drop the fraction of 2.2 and start at column 2.
  EXPECT_EQ(a.at(0, 0), pos(2, 0));
  EXPECT_EQ(a.at(3, 0), pos(5, 0));
  GuardedBitmap tens(6, 1);
  for (int x = 0; x < 6; ++x) tens.at(x, 0) = 0xFF000000u | (x * 10 << 8);
  PIX_ScaledBlit(&b, &tens, 0, 0, 4, 1, 2.5f, 0, 4, 1, 1.0f, 0x100);  // bilinear interpolates
  // Halfway between 20 and 30 in the green byte.
  EXPECT_EQ(b.at(0, 0), 0xFF000000u | (25 << 8));

  GuardedBitmap m(4, 2, 0);
  // A negative width starts at x = 4 and runs left, so source column 0 lands in column 3 and
  // column 3 in column 0.
  PIX_ScaledBlit(&m, &src, 4, 0, -4, 1, 0, 0, 4, 1, 1.0f, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(m.at(x, 0), pos(3 - x, 0)) << x;
  EXPECT_EQ(m.at(0, 1), 0u);
}

TEST(ScaledBlit, ShrinkingAveragesBoxes) {
  GuardedBitmap src(8, 8), dst(4, 4, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.at(x, y) = 0xFF000000u | ((x * 10 + y) << 8);
  PIX_ScaledBlit(&dst, &src, 0, 0, 4, 4, 0, 0, 8, 8, 1.0f, 0x100);
  // Destination (1, 1) samples source (2, 2): the 3 x 3 box 1..3 has mean 22.
  EXPECT_EQ(dst.at(1, 1), 0xFF000000u | (22 << 8));
  // (0, 0) samples (0, 0): the box is cut to 0..1 x 0..1, mean (0 + 10 + 1 + 11) / 4 = 5.
  EXPECT_EQ(dst.at(0, 0), 0xFF000000u | (5 << 8));
  GuardedBitmap big(16, 16), small(4, 4, 0);
  // Values rise evenly in both directions, so the mean of a whole box is the value at its centre,
  // here 4 + 4 = 8.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) big.at(x, y) = 0xFF000000u | ((x + y) << 8);
  PIX_ScaledBlit(&small, &big, 0, 0, 4, 4, 0, 0, 16, 16, 1.0f, 0x100);
  EXPECT_EQ(small.at(1, 1), 0xFF000000u | (8 << 8));  // 5 x 5 box around (4, 4)
}

TEST(RotatedBlit, ZeroAndQuarterTurn) {
  GuardedBitmap src(4, 4), same(4, 4, 0), turned(4, 4, 0);
  numbered(src);
  PIX_RotatedBlit(&same, &src, 0, 0, 4, 4, 0, 0, 4, 4, 0.0f, false, 1.0f, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(same.at(x, y), pos(x, y));
  // A quarter turn clockwise: the source's top row becomes the right column.
  PIX_RotatedBlit(&turned, &src, 0, 0, 4, 4, 0, 0, 4, 4, (float)M_PI / 2, false, 1.0f, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(turned.at(x, y), pos(y, 3 - x)) << x << "," << y;
  GuardedBitmap bil(4, 4, 0);
  PIX_RotatedBlit(&bil, &src, 0, 0, 4, 4, 0, 0, 4, 4, (float)M_PI / 2, false, 1.0f, 0x100);
  // Bilinear sampling must land exactly on pixel centres at a quarter turn; a small offset would
  // blend neighbours into the corners.
  EXPECT_EQ(bil.at(3, 0), pos(0, 0));
  EXPECT_EQ(bil.at(0, 3), pos(3, 3));
}

TEST(RotatedBlit, PartlyOutsideNeverWritesOutside) {
  GuardedBitmap src(9, 7);
  numbered(src);
  // Position, width, angle, the boolean argument and the mode vary with i, and the angles run
  // through more than two full turns. The pixel values are not compared, just the guard band.
  for (int i = 0; i < 40; ++i) {
    GuardedBitmap dst(10, 8, 0);
    float angle = i * 0.37f;
    PIX_RotatedBlit(&dst, &src, -5 + i % 11, -4 + i % 7, 12 + i % 5, 9, 1, 0, 8, 7, angle, i & 1, 0.8f,
                    (i & 2) ? 0x10100 : 1);
    EXPECT_TRUE(dst.guardIntact()) << i;
  }
}

TEST(ScaledBlit, BilinearMatchesTheIntegerFormulaEverywhere) {
  GuardedBitmap src(13, 9);
  // A fixed seed repeats the same pixels on each run with the same C library. The odd multiplier
  // below spreads the bits of rand(), which may not fill the top byte, over the word.
  std::srand(3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) src.at(x, y) = (PIX_pixel)std::rand() * 2654435761u;
  const int dw = 31, dh = 20;
  GuardedBitmap dst(dw, dh, 0);
  PIX_ScaledBlit(&dst, &src, 0, 0, dw, dh, 0.3f, 0.6f, 12.2f, 8.1f, 1.0f, 0x100);
  // Steps in 16.16 fixed point, cut to whole units: 12.2 / 31 * 65536 gives 25791. The positions
  // below must use these truncated steps, as exact fractions would drift from the expected values.
  const long long xstep = (long long)((double)12.2f / dw * 65536.0), ystep = (long long)((double)8.1f / dh * 65536.0);
  const int clipw = 13, cliph = 9;  // min(source size, 12.2 + 0.3 + 0.999999) ...
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      long long xp = (long long)(0.3f * 65536.0) + i * xstep, yp = (long long)(0.6f * 65536.0) + j * ystep;
      int x = (int)(xp >> 16), y = (int)(yp >> 16);
      unsigned fx = xp & 0xFFFF, fy = yp & 0xFFFF;
      if (x >= clipw || y >= cliph) continue;
      auto ch = [&](int xx, int yy, int shift) { return (long long)(src.at(xx, yy) >> shift & 255); };
      PIX_pixel expect = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        long long v;
        if (y < cliph - 1 && x < clipw - 1) {
          // Three weights are derived from the truncated w11, so the four add up to exactly 65536
          // and a flat area keeps its value. With fx and fy both 32768, each weight is 16384.
          long long w11 = (long long)fx * fy >> 16, w01 = fx - w11, w10 = fy - w11, w00 = 65536LL - fx - fy + w11;
          v = (ch(x, y, shift) * w00 + ch(x + 1, y, shift) * w01 + ch(x, y + 1, shift) * w10 +
               ch(x + 1, y + 1, shift) * w11) >>
              16;
        } else if (y < cliph - 1) {
          // The last column has no right neighbour and blends downwards only; the last row below
          // blends sideways only, and the corner pixel is taken as it is.
          v = (ch(x, y, shift) * (65536 - fy) + ch(x, y + 1, shift) * fy) >> 16;
        } else if (x < clipw - 1) {
          v = (ch(x, y, shift) * (65536 - fx) + ch(x + 1, y, shift) * fx) >> 16;
        } else {
          v = ch(x, y, shift);
        }
        expect |= (PIX_pixel)v << shift;
      }
      EXPECT_EQ(dst.at(i, j), expect) << i << "," << j;
    }
}

TEST(Blit, SourceAlphaCopyMatchesTheChannelFormulaEverywhere) {
  GuardedBitmap src(37, 5), dst(37, 5);
  std::srand(9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      PIX_pixel p = (PIX_pixel)std::rand() * 2654435761u;
      // Covers both ends, the smallest non-zero alpha, the middle and a random one, cycling along
      // each row so that neighbouring pixels take different cases.
      const PIX_pixel alphas[] = {0, 255, 1, 128, p >> 24};
      src.at(x, y) = (p & 0xFFFFFF) | alphas[(x + y) % 5] << 24;
      dst.at(x, y) = (PIX_pixel)std::rand() * 2246822519u;
    }
  GuardedBitmap before(37, 5);
  // Keeps the original destination, which the formula needs after dst is overwritten. A
  // full-weight copy in mode 0 carries all four bytes.
  PIX_Blit(&before, &dst, 0, 0, nullptr, 1.0f, 0);
  PIX_Blit(&dst, &src, 0, 0, nullptr, 1.0f, 0x10000);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      PIX_pixel expect = before.at(x, y);
      // Works in place on expect, which therefore must start as the old destination pixel; 256 is
      // full weight.
      _PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmNoClamp::doPix(
          &expect, PIX_GETR(src.at(x, y)), PIX_GETG(src.at(x, y)), PIX_GETB(src.at(x, y)), PIX_GETA(src.at(x, y)), 256);
      EXPECT_EQ(dst.at(x, y), expect) << x << "," << y;
    }
  EXPECT_TRUE(dst.guardIntact());
}
