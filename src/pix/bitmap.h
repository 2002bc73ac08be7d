// Raster bitmaps: 32-bit pixel rasters that every drawing operation of the
// raster layer reads and writes, and the acceleration protocol through which a
// raster (such as an OpenGL framebuffer bitmap) may take an operation over.
//
// A pixel is one 32-bit word 0xAARRGGBB (bytes blue, green, red, alpha in
// memory); nothing is premultiplied. Pixel (x, y) of a raster that is not
// flipped is getBits()[y * getRowSpan() + x]; a flipped raster stores its rows
// bottom-up. Rasters take no locks: use one raster from one thread at a time
// (the GUI draws on the main thread). Owners delete rasters through the
// interface; pixel pointers stay valid until the next resize or destruction.
#pragma once

#include <cstddef>
#include <cstdint>

// The window layer's drawing context, opaque to the raster core: only the
// window-layer adapters (pix/sys/) make one, and only they and the window layer
// look inside (shim/types.h calls a pointer to it HDC).
struct ShimDC;

typedef std::uint32_t PIX_pixel;

inline PIX_pixel PIX_RGBA(int r, int g, int b, int a) {
  return ((PIX_pixel)(a & 255) << 24) | ((PIX_pixel)(r & 255) << 16) | ((PIX_pixel)(g & 255) << 8) |
         (PIX_pixel)(b & 255);
}
inline int PIX_GETR(PIX_pixel p) { return (p >> 16) & 255; }
inline int PIX_GETG(PIX_pixel p) { return (p >> 8) & 255; }
inline int PIX_GETB(PIX_pixel p) { return p & 255; }
inline int PIX_GETA(PIX_pixel p) { return p >> 24; }

// The abstract raster. The slot order of the virtual operations is part of the
// interface: accelerated rasters and window-layer rasters implement the same.
class PIX_IBitmap {
 public:
  virtual ~PIX_IBitmap() {}
  // First stored row's first pixel, or null when the raster has no pixels.
  virtual PIX_pixel* getBits() = 0;
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
  // Pixels from one stored row to the next (at least the width).
  virtual int getRowSpan() = 0;
  // True when rows are stored bottom-up.
  virtual bool isFlipped() { return false; }
  // Sets the size; true when it changed, false when it already was w x h.
  virtual bool resize(int w, int h) = 0;
  // The window-layer drawing context over the same pixels, or null.
  virtual ShimDC* getDC() { return nullptr; }
  // Acceleration hook: Extended(0, (void*)op) asks whether operation op is
  // accelerated; Extended(op, &record) performs it and answers non-zero when
  // done (the software path is then skipped). 0 means "not handled".
  virtual std::intptr_t Extended(int id, void* data) {
    (void)id;
    (void)data;
    return 0;
  }
};

// A raster in a block of ordinary memory. The block starts on a 64-byte
// boundary, grows with a quarter of slack and shrinks only to nothing; rows are
// padded to the row alignment given at construction. A resize keeps the bytes
// where they were (pixels are not rearranged for a new row span).
class PIX_MemBitmap : public PIX_IBitmap {
 public:
  // alignment: rows are padded to a multiple of its lowest set bit (below 2:
  // no padding). Every caller passes 4.
  PIX_MemBitmap(int w = 0, int h = 0, unsigned int alignment = 4);
  ~PIX_MemBitmap() override;
  PIX_MemBitmap(const PIX_MemBitmap&) = delete;
  PIX_MemBitmap& operator=(const PIX_MemBitmap&) = delete;

  PIX_pixel* getBits() override;
  int getWidth() override { return m_width; }
  int getHeight() override { return m_height; }
  int getRowSpan() override { return (m_width + m_alignMask) & ~m_alignMask; }
  bool resize(int w, int h) override { return __resize(w, h); }

 private:
  bool __resize(int w, int h);

  void* m_block = nullptr;  // from malloc, 63 bytes larger than m_allocated
  int m_width = 0;
  int m_height = 0;
  std::int64_t m_allocated = 0;  // usable bytes of m_block
  int m_alignMask = 0;
};

// Operation numbers of the acceleration protocol.
enum {
  PIX_EXT_SUPPORTS = 0,
  PIX_EXT_CLEAR = 1,
  PIX_EXT_LINE = 2,
  PIX_EXT_FILLRECT = 3,
  PIX_EXT_DRAWCBEZIER = 4,
  PIX_EXT_DRAWGLYPH = 5,
  PIX_EXT_BLIT = 6,
  PIX_EXT_SCALEDBLIT = 7,
  PIX_EXT_GETTEXTURE = 8,
  PIX_EXT_DASHEDLINE = 9,
  PIX_EXT_GETPIXEL = 10,
  PIX_EXT_PUTPIXEL = 11,
  PIX_EXT_SETCLIP = 12,
  PIX_EXT_WINDOWBLIT = 13,
  PIX_EXT_FORGETSTATE = 14,
  PIX_EXT_DRAWTRIANGLE = 15,
};

// Records handed to Extended(op, &record). Coordinates are the caller's
// (unclipped) except for the blit, which is clipped to both rasters.
struct PIX_Ext_Line_acceldata {
  float x1, y1, x2, y2;
  PIX_pixel color;
  float alpha;
  int mode;
  bool aa;
};
struct PIX_Ext_FillRect_acceldata {
  int x, y, w, h;
  PIX_pixel color;
  float alpha;
  int mode;
};
struct PIX_Ext_DrawGlyph_acceldata {
  int x, y;
  PIX_pixel color;
  const unsigned char* alphas;
  int glyph_w, glyph_h;
  float alpha;
  int mode;
};
struct PIX_Ext_Blit_acceldata {
  PIX_IBitmap* src;
  int dstx, dsty, srcx, srcy, w, h;
  float alpha;
  int mode;
};
struct PIX_Ext_ScaledBlit_acceldata {
  PIX_IBitmap* src;
  int dstx, dsty, dstw, dsth;
  float srcx, srcy, srcw, srch;
  float alpha;
  int mode;
};
struct PIX_Ext_DashedLine_acceldata {
  float x1, y1, x2, y2;
  int pxon, pxoff;
  PIX_pixel color;
  float alpha;
  int mode;
  bool aa;
};
struct PIX_Ext_GetPixel_acceldata {
  int x, y;
  PIX_pixel px;
};
struct PIX_Ext_PutPixel_acceldata {
  int x, y;
  PIX_pixel color;
  float alpha;
  int mode;
};

// Asks dest whether it accelerates op and, when it does, offers it the record;
// true when the raster did the operation.
inline bool PIX_TryAccel(PIX_IBitmap* dest, int op, void* record) {
  return dest->Extended(PIX_EXT_SUPPORTS, (void*)(std::intptr_t)op) && dest->Extended(op, record);
}
