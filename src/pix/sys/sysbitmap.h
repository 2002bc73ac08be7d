// PIX_SysBitmap: a raster whose pixels live in a window-layer memory context,
// so window-layer text and shapes (through getDC) and raster drawing reach the
// same pixels. Rows are a multiple of 4 pixels long; the context grows to the
// exact size asked and is kept while it stays large enough. Main thread.
#pragma once

#include "pix/bitmap.h"
#include "shim/types.h"  // HDC

class PIX_SysBitmap : public PIX_IBitmap {
 public:
  explicit PIX_SysBitmap(int w = 0, int h = 0);
  ~PIX_SysBitmap() override;
  PIX_SysBitmap(const PIX_SysBitmap&) = delete;
  PIX_SysBitmap& operator=(const PIX_SysBitmap&) = delete;

  PIX_pixel* getBits() override { return m_bits; }
  int getWidth() override { return m_width; }
  int getHeight() override { return m_height; }
  int getRowSpan() override { return m_allocw; }
  // true when the size changed; a resize to nothing releases the context and
  // answers false; a negative size is refused (false, nothing changes).
  bool resize(int w, int h) override { return __resize(w, h); }
  HDC getDC() override { return m_dc; }

 private:
  bool __resize(int w, int h);

  int m_width = 0;
  int m_height = 0;
  HDC m_dc = nullptr;           // owned
  PIX_pixel* m_bits = nullptr;  // the context's rows
  int m_allocw = 0;             // row span of the context, pixels
  int m_alloch = 0;             // rows of the context
};
