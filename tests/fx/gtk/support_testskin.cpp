/*
 * Paints control bitmaps in memory, so tests need no image files. Strip makes a cleared raster
 * with the frames stacked downwards, frame f starting at row f * h, and the makers fill it. The
 * returned TestStrip owns the raster its bitmap was built on.
 */
#include "testskin.h"

#include <cmath>

#include "pix/circles.h"
#include "pix/lines.h"
#include "pix/rect.h"

namespace {
const int kCopy = 0;
const int kAlpha = 0x10000;

TestStrip Strip(int w, int h, int frames) {
  TestStrip s;
  s.raster.reset(new PIX_MemBitmap(w, h * frames, 4));
  PIX_FillRect(s.raster.get(), 0, 0, w, h * frames, 0x00000000, 1.0f, kCopy);
  s.bitmap = IBitmap(s.raster.get(), w, h * frames, frames);
  return s;
}
}  // namespace

TestStrip MakeKnobStrip(int size, int frames) {
  TestStrip s = Strip(size, size, frames);
  float c = size / 2.0f, r = size / 2.0f - 3;
  for (int f = 0; f < frames; ++f) {
    float y0 = (float)(f * size);
    // Runs from 0 to 1 over the frames; a lone frame takes 0 rather than dividing by zero.
    double v = frames > 1 ? (double)f / (frames - 1) : 0.0;
    // Angles count clockwise from straight up: v = 0.5 gives a = 0, the pointer upright.
    double a0 = -0.75 * M_PI, a = a0 + v * 1.5 * M_PI;
    PIX_FillCircle(s.raster.get(), c, y0 + c, r, 0xFF2A2F38, 1.0f, kCopy, true);
    PIX_Arc(s.raster.get(), c, y0 + c, r + 1, (float)a0, (float)a, 0xFF4FC3F7, 1.0f, kAlpha, true);
    PIX_Line(s.raster.get(), (int)c, (int)(y0 + c), (int)(c + std::sin(a) * (r - 4)),
             (int)(y0 + c - std::cos(a) * (r - 4)), 0xFFE8EAED, 1.0f, kCopy, true);
  }
  return s;
}

TestStrip MakeButtonStrip(int w, int h, int frames) {
  TestStrip s = Strip(w, h, frames);
  const PIX_pixel fill[] = {0xFF30343C, 0xFF47505E, 0xFF2E7D9A};
  for (int f = 0; f < frames; ++f) {
    // Inset one pixel for the outline; frames past the third reuse the last colour.
    PIX_FillRect(s.raster.get(), 1, f * h + 1, w - 2, h - 2, fill[f < 3 ? f : 2], 1.0f, kCopy);
    PIX_RoundRect(s.raster.get(), 0, (float)(f * h), (float)w - 1, (float)h - 1, 3, 0xFF8A94A6, 1.0f, kCopy, true);
  }
  return s;
}

TestStrip MakeLogoStrip(int w, int h, int frames) {
  TestStrip s = Strip(w, h, frames);
  for (int f = 0; f < frames; ++f) {
    PIX_FillRect(s.raster.get(), 0, f * h, w, h, 0xFF1B1E24, 1.0f, kCopy);
    // Multiplies before dividing to keep integer precision: w = 40 with 31 frames puts frame 15 at
    // 16 and frame 30 at 32, flush right.
    int x = frames > 1 ? (w - 8) * f / (frames - 1) : 0;
    PIX_FillRect(s.raster.get(), x, f * h + 2, 8, h - 4, 0xFFFFB74D, 1.0f, kCopy);
  }
  return s;
}

TestStrip MakeSolid(int w, int h, PIX_pixel colour) {
  TestStrip s = Strip(w, h, 1);
  PIX_FillRect(s.raster.get(), 0, 0, w, h, colour, 1.0f, kCopy);
  return s;
}
