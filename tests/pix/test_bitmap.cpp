/*
 * Checks how the in-memory raster rounds its row span, when a resize reports a change or keeps its
 * pixel block, and what empty, negative or oversized requests leave behind. Each test builds its
 * own rasters. Spans count pixels, not bytes, so pixel (x, y) is read at y * getRowSpan() + x.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "pix/bitmap.h"
#include "pix/blit.h"

TEST(MemBitmap, EmptyRasterHasNoPixels) {
  PIX_MemBitmap b(0, 0, 4);
  EXPECT_EQ(b.getBits(), nullptr);
  EXPECT_EQ(b.getRowSpan(), 0);
  EXPECT_EQ(b.getWidth(), 0);
  EXPECT_FALSE(b.isFlipped());
  EXPECT_EQ(b.getDC(), nullptr);
  EXPECT_EQ(b.Extended(0, (void*)6), 0);
}

TEST(MemBitmap, RowAlignmentAndBlockAlignment) {
  struct Case {
    unsigned align;
    // The span is the width rounded up to a multiple of the alignment, which need not be a power
    // of two: width 5 at alignment 6 gives 6, where bit masking would give 10. Alignment 0 acts
    // like 1.
    int w, span;
  } cases[] = {{4, 5, 8}, {4, 8, 8}, {1, 5, 5}, {0, 5, 5}, {6, 5, 6}, {6, 6, 6}, {2, 7, 8}};
  for (const Case& c : cases) {
    PIX_MemBitmap b(c.w, 3, c.align);
    EXPECT_EQ(b.getRowSpan(), c.span) << "alignment " << c.align << " width " << c.w;
    ASSERT_NE(b.getBits(), nullptr);
    EXPECT_EQ((std::uintptr_t)b.getBits() % 64, 0u);
  }
}

TEST(MemBitmap, ResizeAnswersAndKeepsBlockWhileItFits) {
  PIX_MemBitmap b(5, 3, 4);
  PIX_pixel* bits = b.getBits();
  EXPECT_FALSE(b.resize(5, 3));
  EXPECT_TRUE(b.resize(4, 2));
  EXPECT_EQ(b.getBits(), bits);  // smaller: the block is kept
  EXPECT_EQ(b.getWidth(), 4);
  EXPECT_EQ(b.getHeight(), 2);
  EXPECT_TRUE(b.resize(9, 3));
  EXPECT_EQ(b.getRowSpan(), 12);
  ASSERT_NE(b.getBits(), nullptr);
  b.getBits()[12 * 3 - 1] = 0x12345678;  // the last pixel of the grown block is writable
  // Growth leaves a quarter of slack: 144 bytes needed, 180 kept, so 10 x 3 (span 12) still fits.
  PIX_pixel* grown = b.getBits();
  EXPECT_TRUE(b.resize(10, 3));
  EXPECT_EQ(b.getBits(), grown);
}

TEST(MemBitmap, EmptyOrNegativeSizeReleasesEverything) {
  // One bad dimension empties both, so {0, 7} leaves 0 x 0 and the later resize(0, 0) has nothing
  // to change.
  for (auto wh : {std::pair<int, int>{0, 7}, {7, 0}, {-3, 5}, {5, -1}}) {
    PIX_MemBitmap b(6, 6, 4);
    EXPECT_TRUE(b.resize(wh.first, wh.second));
    EXPECT_EQ(b.getWidth(), 0);
    EXPECT_EQ(b.getHeight(), 0);
    EXPECT_EQ(b.getBits(), nullptr);
    EXPECT_FALSE(b.resize(0, 0));
  }
}

TEST(MemBitmap, SizesBeyondTheAddressableBlockAreRefused) {
  // 32768 x 32769 x 4 bytes wraps to a small number in 32-bit arithmetic.
  PIX_MemBitmap b(32768, 32769, 4);
  EXPECT_EQ(b.getWidth(), 0);
  EXPECT_EQ(b.getHeight(), 0);
  EXPECT_EQ(b.getBits(), nullptr);
  PIX_MemBitmap c(16, 16, 4);
  // True because the size did change, from 16 x 16 to empty. The request is 2^34 bytes, which is 0
  // in 32-bit arithmetic.
  EXPECT_TRUE(c.resize(65536, 65536));
  EXPECT_EQ(c.getBits(), nullptr);
  EXPECT_EQ(c.getWidth(), 0);
  EXPECT_TRUE(c.resize(3, 3));  // usable again afterwards
  EXPECT_NE(c.getBits(), nullptr);
}

TEST(MemBitmap, CopyResizesAndCopiesEveryPixel) {
  PIX_MemBitmap src(3, 2, 4), dst(0, 0, 4);
  for (int i = 0; i < 2; ++i)
    for (int x = 0; x < 3; ++x) src.getBits()[i * src.getRowSpan() + x] = 0x01000000u * (i * 3 + x) + 0x00ABCDEF;
  PIX_Copy(&dst, &src);
  ASSERT_EQ(dst.getWidth(), 3);
  ASSERT_EQ(dst.getHeight(), 2);
  for (int i = 0; i < 2; ++i)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(dst.getBits()[i * dst.getRowSpan() + x], src.getBits()[i * src.getRowSpan() + x]);
  // A null on either side must simply return.
  PIX_Copy(nullptr, &src);
  PIX_Copy(&dst, nullptr);
}
