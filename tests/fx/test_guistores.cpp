// The process-wide stores of fonts and bitmaps when they cannot grow: what
// they would have held is given back (no leak) and the caller gets no font
// or raster. In a process of its own, so that the stores start empty and
// their first entry must grow them.
#include <gtest/gtest.h>

#include "base/heapbuf.h"
#include "fx/igraphics.h"
#include "pix/rect.h"
#include "support_guicontrols.h"

TEST(GuiStores, WhatAStoreCannotHoldIsGivenBack) {
  GesturePlug plug;
  RecordingGraphics gui{&plug, 40, 30};
  PIX_MemBitmap source(4, 4, 4);
  IBitmap bitmap(&source, 4, 4);
  IRECT corner(0, 0, 2, 2);
  IText text(13, &COLOR_BLACK, "Tahoma");
  // The stores' lists grow in blocks of about 4 KB; smaller blocks (the
  // font's, the small rasters') go through.
  BASE_FailHeapAllocationsAfter(0, 2048);
  PIX_IFont* font = IGraphics::CacheFont(&text);
  IBitmap scaled = gui.ScaleBitmap(&bitmap, 8, 8);
  IBitmap cropped = gui.CropBitmap(&bitmap, &corner);
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(text.mCached, nullptr);
  EXPECT_EQ(scaled.mRaster, nullptr);
  EXPECT_EQ(cropped.mRaster, nullptr);

  // With memory they are held as before.
  font = IGraphics::CacheFont(&text);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(IGraphics::CacheFont(&text), font);
  scaled = gui.ScaleBitmap(&bitmap, 8, 8);
  EXPECT_NE(scaled.mRaster, nullptr);
  EXPECT_EQ(scaled.mWidth, 8);
}
