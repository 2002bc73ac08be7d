// Temporary test bitmaps in place of the skin: filmstrips drawn by the test
// with the raster layer, sized like the window's (a 56-pixel knob of 180
// frames, three-frame buttons, two-frame radio buttons, a 31-frame logo).
// Each strip owns its raster. Main thread.
#pragma once

#include <memory>

#include "fx/igraphicsstructs.h"
#include "pix/bitmap.h"

struct TestStrip {
  std::unique_ptr<PIX_MemBitmap> raster;
  IBitmap bitmap;
};

// A knob of size x size pixels: a dark disc with a pointer and a value arc.
TestStrip MakeKnobStrip(int size, int frames);
// A w x h button: off (dark), hover (lit), on (accent), one frame each.
TestStrip MakeButtonStrip(int w, int h, int frames);
// A logo of w x h: a bar that moves across the frames.
TestStrip MakeLogoStrip(int w, int h, int frames);
// One plain colour.
TestStrip MakeSolid(int w, int h, PIX_pixel colour);
