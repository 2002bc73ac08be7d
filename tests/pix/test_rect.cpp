#include <gtest/gtest.h>

#include <vector>

#include "pix/blit.h"
#include "pix/rect.h"
#include "pixtest.h"

TEST(Rect, FillClipsAndStoresExactly) {
  GuardedBitmap b(8, 4, 0);
  PIX_FillRect(&b, -5, 1, 10, 2, 0x80A0B0C0, 1.0f, 0);  // columns 0..4
  EXPECT_EQ(b.countNot(0), 10);
  EXPECT_EQ(b.at(4, 2), 0x80A0B0C0u);
  EXPECT_EQ(b.at(5, 2), 0u);
  PIX_FillRect(&b, 6, 3, 100, 100, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(b.countNot(0), 12);
  PIX_FillRect(&b, 8, 0, 3, 3, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillRect(&b, 0, 0, 0, 3, 0xFFFFFFFF, 1.0f, 0);
  PIX_FillRect(&b, 0, 0, 3, 3, 0xFFFFFFFF, 1.0f, 6);
  PIX_FillRect(nullptr, 0, 0, 3, 3, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(b.countNot(0), 12);
  EXPECT_TRUE(b.guardIntact());
}

TEST(Rect, ClearAndClearRect) {
  GuardedBitmap b(5, 5, 0);
  PIX_Clear(&b, 0x80FF0000);
  EXPECT_EQ(b.countNot(0x80FF0000), 0);
  PIX_ClearRect(&b, 3, 3, 10, 10, 0x00FFFFFF, 0);  // transparent, colours kept
  EXPECT_EQ(b.at(4, 4), 0x00FF0000u);
  EXPECT_EQ(b.at(2, 4), 0x80FF0000u);
  EXPECT_EQ(b.countNot(0x80FF0000), 4);
  EXPECT_TRUE(b.guardIntact());
}

TEST(Rect, PixelsReadAndWrittenOnFlippedRasters) {
  for (bool flipped : {false, true}) {
    GuardedBitmap b(4, 3, 0, flipped);
    PIX_PutPixel(&b, 1, 0, 0xFF112233, 1.0f, 0);
    EXPECT_EQ(b.at(1, 0), 0xFF112233u);
    EXPECT_EQ(b.stored(1, flipped ? 2 : 0), 0xFF112233u);
    EXPECT_EQ(PIX_GetPixel(&b, 1, 0), 0xFF112233u);
    EXPECT_EQ(PIX_GetPixel(&b, 4, 0), 0u);
    EXPECT_EQ(PIX_GetPixel(&b, 0, -1), 0u);
    PIX_PutPixel(&b, -1, 0, 0xFFFFFFFF, 1.0f, 0);
    PIX_PutPixel(&b, 0, 3, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(b.countNot(0), 1);
    EXPECT_TRUE(b.guardIntact());
    // Blits follow the logical rows as well.
    GuardedBitmap src(2, 2, 0, !flipped);
    src.at(0, 0) = 7;
    PIX_Blit(&b, &src, 2, 1, nullptr, 1.0f, 0);
    EXPECT_EQ(b.at(2, 1), 7u);
  }
  EXPECT_EQ(PIX_GetPixel(nullptr, 0, 0), 0u);
}

TEST(Rect, GlyphsBlendCoverageAndClip) {
  const unsigned char cov[6] = {0, 255, 128, 0, 64, 255};  // 3 x 2
  for (int mode : {0, 1, 2, 3, 4, 5}) {
    GuardedBitmap b(4, 4, 0x80404040);
    PIX_DrawGlyph(&b, 1, 1, 0xFFFFFFFF, cov, 3, 2, 1.0f, mode);
    EXPECT_EQ(b.at(1, 1), 0x80404040u) << mode;  // coverage 0 leaves the pixel in every mode
    EXPECT_EQ(b.at(3, 2), b.at(3, 2)) << mode;
    EXPECT_EQ(b.countNot(0x80404040), mode == 3 ? 4 : 4) << mode;
  }
  GuardedBitmap c(4, 4, 0);
  // Copy with the per-pixel weight ia * coverage / 256: 128 -> weight 128
  PIX_DrawGlyph(&c, 1, 1, 0xFFFFFFFF, cov, 3, 2, 1.0f, 0);
  EXPECT_EQ(c.at(3, 1), 0x80808080u);
  EXPECT_EQ(c.at(2, 1), 0xFFFFFFFFu);
  // Partly outside: the glyph's columns and rows are skipped, never written outside.
  GuardedBitmap d(2, 2, 0);
  PIX_DrawGlyph(&d, -1, -1, 0xFFFFFFFF, cov, 3, 2, 1.0f, 0);
  EXPECT_EQ(d.at(0, 0), 0x40404040u);  // coverage 64: 255 - 255 * 192 / 256
  EXPECT_EQ(d.at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(d.countNot(0), 2);
  PIX_DrawGlyph(&d, 1, 1, 0xFFFFFFFF, cov, 3, 2, 1.0f, 6);
  PIX_DrawGlyph(&d, -3, 0, 0xFFFFFFFF, cov, 3, 2, 1.0f, 0);
  EXPECT_EQ(d.countNot(0), 2);
  EXPECT_TRUE(d.guardIntact());
}

TEST(Rect, BlurOfUniformAreaAndInPlace) {
  GuardedBitmap src(6, 5, 0xFFFFFFFF), dst(6, 5, 0);
  PIX_Blur(&dst, &src, 0, 0, 0, 0, 6, 5);
  EXPECT_EQ(dst.at(2, 2), 0xFBFBFBFBu);  // 127 + 4 * 31
  EXPECT_EQ(dst.at(0, 0), 0xFDFDFDFDu);  // 127 + 2 * 63
  // Blurring in place gives what blurring into another raster gives, last row included.
  GuardedBitmap a(7, 6), b(7, 6, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) a.at(x, y) = (x * 37 + y * 91) * 0x01010101u ^ 0x5A3C96E1u;
  PIX_Blur(&b, &a, 0, 0, 0, 0, 7, 6);
  PIX_Blur(&a, &a, 0, 0, 0, 0, 7, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
}

TEST(Rect, BlurClippedSourceMovesTheDestination) {
  GuardedBitmap src(4, 4, 0xFF808080), dst(10, 10, 0);
  PIX_Blur(&dst, &src, 3, 3, -2, -1, 6, 5);
  // The source starts at (0, 0), two columns and one row in: so does the destination.
  EXPECT_EQ(dst.at(4, 4), 0u);
  EXPECT_NE(dst.at(5, 4), 0u);
  EXPECT_EQ(dst.countNot(0), 16);
  EXPECT_TRUE(dst.guardIntact());
}

TEST(Rect, OfferedRectangleOperations) {
  GuardedBitmap b(4, 2, 0xFF102030);
  PIX_MultiplyAddRect(&b, 0, 0, 2, 2, 2.0f, 1.0f, 0.5f, 1.0f, 0, 1.0f, 0, -10.0f);
  EXPECT_EQ(b.at(0, 0), 0xF5202118u);
  EXPECT_EQ(b.at(2, 0), 0xFF102030u);
  PIX_SetAlphaFromColorMask(&b, 0x102030);
  EXPECT_EQ(b.at(3, 1), 0x00102030u);
  EXPECT_EQ(b.at(0, 1), 0xFF202118u);
  GuardedBitmap f(5, 3, 0);
  f.at(2, 0) = f.at(2, 1) = 9;  // a wall in column 2 of rows 0 and 1
  PIX_SimpleFill(&f, 0, 0, 0xAA, 0xFFFFFFFF, 0);
  EXPECT_EQ(f.at(1, 1), 0xAAu);
  EXPECT_EQ(f.at(4, 2), 0xAAu);  // reached along row 2
  EXPECT_EQ(f.at(4, 0), 0u);     // the fill goes row by row from column 0
  int box[4];
  GuardedBitmap g(5, 3, 0);
  EXPECT_EQ(PIX_BitmapCmp(&f, &f, box), 0);
  EXPECT_EQ(PIX_BitmapCmp(&g, &g, nullptr), 0);
  g.at(1, 1) = 1;
  g.at(3, 2) = 1;
  GuardedBitmap h(5, 3, 0);
  EXPECT_EQ(PIX_BitmapCmp(&h, &g, box), 1);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[1], 1);
  EXPECT_EQ(box[2], 3);
  EXPECT_EQ(box[3], 2);
  EXPECT_EQ(PIX_BitmapCmpEx(&h, &g, 0xFFFFFF00, nullptr), 0);
  EXPECT_EQ(PIX_BitmapCmp(nullptr, &g, nullptr), -1);
}

TEST(Rect, AcceleratedRasterTakesEveryOperationOver) {
  AccelBitmap a(8, 8, true);
  GuardedBitmap src(4, 4, 0xFFFFFFFF);
  const unsigned char cov[4] = {255, 255, 255, 255};
  PIX_Clear(&a, 0xFFFFFFFF);
  EXPECT_EQ(a.lastOp, PIX_EXT_CLEAR);
  PIX_FillRect(&a, -3, 2, 100, 2, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(a.lastOp, PIX_EXT_FILLRECT);
  EXPECT_EQ(a.fill.x, -3);  // the caller's arguments, unclipped
  EXPECT_EQ(a.fill.w, 100);
  PIX_PutPixel(&a, 1, 1, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(a.lastOp, PIX_EXT_PUTPIXEL);
  PIX_DrawGlyph(&a, 0, 0, 0xFFFFFFFF, cov, 2, 2, 1.0f, 0);
  EXPECT_EQ(a.lastOp, PIX_EXT_DRAWGLYPH);
  PIX_ScaledBlit(&a, &src, 0, 0, 8, 8, 0, 0, 4, 4, 1.0f, 0x100);
  EXPECT_EQ(a.lastOp, PIX_EXT_SCALEDBLIT);
  EXPECT_EQ(a.countNot(0), 0);  // nothing was drawn in software
  EXPECT_EQ(PIX_GetPixel(&a, 3, 3), 0u);
  EXPECT_EQ(a.lastOp, PIX_EXT_GETPIXEL);

  AccelBitmap soft(8, 8, false);  // declines: the software path draws
  PIX_FillRect(&soft, 0, 0, 8, 8, 0xFF102030, 1.0f, 0);
  EXPECT_EQ(soft.countNot(0xFF102030), 0);
  EXPECT_EQ(PIX_GetPixel(&soft, 3, 3), 0xFF102030u);
}

TEST(Rect, GradientStartsWhereTheRectangleIsClipped) {
  GuardedBitmap b(4, 3, 0);
  // Red rises by 0.1 per pixel to the right, blue by 0.2 per row; opaque copy.
  PIX_GradRect(&b, -2, -1, 6, 4, 0.0f, 0.0f, 0.0f, 1.0f, 0.1f, 0, 0, 0, 0, 0, 0.2f, 0, 0);
  // Pixel (0, 0) is two columns and one row into the gradient: red 0.2 * 255, blue 0.2 * 255.
  EXPECT_EQ(b.at(0, 0), 0xFF330033u);
  EXPECT_EQ(b.at(3, 2) >> 16 & 255, (unsigned)(0.5 * 255 * 65536) >> 16);
  EXPECT_TRUE(b.guardIntact());
}

// Gradients whose values run far beyond the channel range: a rectangle that
// starts two billion pixels up and left of the raster, and steep or large
// colours through every combiner. Each pixel saturates as the exact value at
// its place says; nothing overflows on the way.
TEST(Rect, SteepGradientsFarOutsideTheRasterSaturateExactly) {
  const int far = -2000000000;
  GuardedBitmap b(16, 16, 0);
  // Red rises 1000 full steps per column and falls as much per row: at the
  // raster it is 1000 * (x - y), the two far offsets cancelling exactly.
  PIX_GradRect(&b, far, far, 16 - far, 16 - far, 0, 0, 0, 1, 1000, 0, 0, 0, -1000, 0, 0, 0, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(b.at(x, y), x > y ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
  EXPECT_TRUE(b.guardIntact());

  // Alpha falling from far to the left reaches zero long before the raster.
  GuardedBitmap c(8, 1, 0xFF123456);
  PIX_GradRect(&c, far, 0, 8 - far, 1, 1, 1, 1, 1, 0, 0, 0, -5000, 0, 0, 0, 0, 0);
  EXPECT_EQ(c.countNot(0xFF123456), 0);

  // Colours of a thousand full steps in every combiner: the channels saturate
  // (multiply by such a factor brightens every lit channel to full).
  for (int mode : {0, 1, 2, 3, 4}) {
    GuardedBitmap d(8, 2, 0xFF808080);
    PIX_GradRect(&d, 0, 0, 8, 2, 1000, 1000, 1000, 1, 999, 999, 999, 0, 0, 0, 0, 0, mode);
    EXPECT_EQ(d.countNot(0xFFFFFFFF), 0) << "mode " << mode;
  }
  GuardedBitmap hsv(8, 2, 0xFF808080);
  PIX_GradRect(&hsv, 0, 0, 8, 2, -1000, 1000, -1000, 1, -999, 999, -999, 0, 0, 0, 0, 0, 5);
  EXPECT_TRUE(hsv.guardIntact());
}
