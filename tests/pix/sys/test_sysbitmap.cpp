// System bitmaps: rasters over window-layer memory contexts.
#include <gtest/gtest.h>

#include "pix/rect.h"
#include "pix/sys/sysbitmap.h"
#include "shim/gdi.h"

TEST(SysBitmap, SizesAndContexts) {
  PIX_SysBitmap bm(0, 0);
  EXPECT_EQ(bm.getBits(), nullptr);
  EXPECT_EQ(bm.getDC(), nullptr);
  EXPECT_TRUE(bm.resize(10, 10));
  EXPECT_EQ(bm.getRowSpan(), 12);
  ASSERT_NE(bm.getDC(), nullptr);
  PIX_pixel* bits = bm.getBits();
  EXPECT_EQ(bits, SHIM_GetCtxFrameBuffer(bm.getDC()));
  EXPECT_FALSE(bm.resize(10, 10));
  EXPECT_TRUE(bm.resize(8, 8));  // kept: the span stays 12
  EXPECT_EQ(bm.getBits(), bits);
  EXPECT_EQ(bm.getRowSpan(), 12);
  EXPECT_EQ(bm.getWidth(), 8);
  // A negative size is refused and changes nothing.
  EXPECT_FALSE(bm.resize(-4, 8));
  EXPECT_FALSE(bm.resize(8, -1));
  EXPECT_EQ(bm.getWidth(), 8);
  EXPECT_EQ(bm.getBits(), bits);
  EXPECT_TRUE(bm.resize(13, 8));  // wider: a new context
  EXPECT_EQ(bm.getRowSpan(), 16);
  EXPECT_FALSE(bm.resize(0, 0));
  EXPECT_EQ(bm.getDC(), nullptr);
  EXPECT_EQ(bm.getBits(), nullptr);
}

// Raster words and window-layer drawing meet in the same pixels.
TEST(SysBitmap, SharesPixelsWithTheWindowLayer) {
  PIX_SysBitmap bm(6, 3);
  PIX_Clear(&bm, 0xFF102030);
  HDC copy = SHIM_CreateMemContext(nullptr, 6, 3);
  BitBlt(copy, 0, 0, 6, 3, bm.getDC(), 0, 0, 0);
  auto* p = static_cast<PIX_pixel*>(SHIM_GetCtxFrameBuffer(copy));
  EXPECT_EQ(PIX_GETR(p[7]), 0x10);
  EXPECT_EQ(PIX_GETG(p[7]), 0x20);
  EXPECT_EQ(PIX_GETB(p[7]), 0x30);
  SHIM_DeleteGfxContext(copy);
  HGDIOBJ brush = CreateSolidBrush(0x405060);
  RECT r{1, 1, 2, 2};
  SHIM_FillRect(bm.getDC(), &r, brush);
  EXPECT_EQ(PIX_GetPixel(&bm, 1, 1), 0xFF405060u);
  EXPECT_EQ(PIX_GetPixel(&bm, 2, 2), 0xFF102030u);
  DeleteObject(brush);
}
