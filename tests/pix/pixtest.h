// Test rasters for the raster layer: a raster whose pixels sit inside a guard
// band of canary words (so that any write outside the raster shows), and a
// raster that claims to accelerate every operation and records what it is offered.
#pragma once

#include <cstdint>
#include <vector>

#include "pix/bitmap.h"

class GuardedBitmap : public PIX_IBitmap {
 public:
  static constexpr PIX_pixel kCanary = 0xDEADBEEF;
  GuardedBitmap(int w, int h, PIX_pixel fill = 0, bool flipped = false, int pad = 8)
      : m_w(w),
        m_h(h),
        m_pad(pad),
        m_span(w + 2 * pad + 3),
        m_flipped(flipped),
        m_mem((size_t)m_span * (h + 2 * pad), kCanary) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) stored(x, y) = fill;
  }
  PIX_pixel* getBits() override { return &m_mem[(size_t)m_pad * m_span + m_pad]; }
  int getWidth() override { return m_w; }
  int getHeight() override { return m_h; }
  int getRowSpan() override { return m_span; }
  bool isFlipped() override { return m_flipped; }
  bool resize(int, int) override { return false; }  // fixed size

  // Logical pixel (x, y), honouring the flip.
  PIX_pixel& at(int x, int y) { return stored(x, m_flipped ? m_h - 1 - y : y); }
  PIX_pixel& stored(int x, int y) { return getBits()[(size_t)y * m_span + x]; }
  // True when no word outside the raster's pixels changed.
  bool guardIntact() {
    for (int y = -m_pad; y < m_h + m_pad; ++y)
      for (int x = -m_pad; x < m_span - m_pad; ++x) {
        bool inside = x >= 0 && x < m_w && y >= 0 && y < m_h;
        if (!inside && m_mem[(size_t)(y + m_pad) * m_span + x + m_pad] != kCanary) return false;
      }
    return true;
  }
  // Pixels differing from value.
  int countNot(PIX_pixel value) {
    int n = 0;
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) n += at(x, y) != value;
    return n;
  }

 private:
  int m_w, m_h, m_pad, m_span;
  bool m_flipped;
  std::vector<PIX_pixel> m_mem;
};

// Claims every operation and records the last operation number and a copy of
// the blit and fill records.
class AccelBitmap : public GuardedBitmap {
 public:
  AccelBitmap(int w, int h, bool handles) : GuardedBitmap(w, h), m_handles(handles) {}
  std::intptr_t Extended(int id, void* data) override {
    if (id == 0) return 1;
    lastOp = id;
    if (id == PIX_EXT_BLIT) blit = *(PIX_Ext_Blit_acceldata*)data;
    if (id == PIX_EXT_FILLRECT) fill = *(PIX_Ext_FillRect_acceldata*)data;
    return m_handles;
  }
  int lastOp = 0;
  PIX_Ext_Blit_acceldata blit{};
  PIX_Ext_FillRect_acceldata fill{};

 private:
  bool m_handles;
};
