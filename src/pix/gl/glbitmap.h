// OpenGL framebuffer bitmaps: rasters whose pixels live twice, in an OpenGL
// framebuffer object (a rectangle texture as its colour buffer plus a packed
// depth-stencil buffer, so vector drawing into it can use the stencil) and in
// a CPU raster of the same size that mirrors it. Drawing operations that OpenGL
// can do run on the card through the acceleration hook Extended; every access
// to the CPU pixels first reads the card's copy back. A sync state says which
// copy is newer, so pixels cross the bus only when the other side is used.
//
// Channels: the texture holds each pixel by meaning (its red channel is the
// pixel's red), so a word 0xAARRGGBB drawn on either side reads back the same
// from both, and the texture can be drawn on screen as it stands. Colour
// arguments of the GPU operations are raster words 0xAARRGGBB too. Every
// transfer of CPU pixels (the whole mirror, blits and scaled blits from memory
// rasters) hands the layer's words to OpenGL as GL_BGRA, the byte order they
// have in memory.
//
// Rows: CPU row r is framebuffer row r counted from the bottom (OpenGL y = r);
// whoever shows the texture on screen flips it.
//
// Main thread only, with the OpenGL context that owns the framebuffer current
// (GLEW initialised in it). A bitmap created at 0 x 0 needs no context until
// its first resize to a positive size. Releasing (and so deleting) the bitmap
// needs no context current: it happens in the context that owns the
// framebuffer (shim/glcontext.h).
#pragma once

#include <cstdint>

#include "pix/bitmap.h"
#include "pix/polygons.h"  // PIX_Ext_DrawTriangle_acceldata
#include "shim/types.h"    // HDC, RECT

// Record of the clip operation (PIX_EXT_SETCLIP); a null record means none.
struct PIX_Ext_SetClip_data {
  int x, y, w, h;
};

// Record of the window blit (PIX_EXT_WINDOWBLIT): draws the bitmap's w x h
// corner upright into framebuffer 0 with the current viewport and projection.
struct PIX_Ext_WindowBlit_data {
  HWND hwnd;
  int dstx, dsty, srcx, srcy, w, h;
  const RECT* clip;
};

class PIX_GLBitmap : public PIX_IBitmap {
 public:
  ~PIX_GLBitmap() override;
  PIX_GLBitmap(const PIX_GLBitmap&) = delete;
  PIX_GLBitmap& operator=(const PIX_GLBitmap&) = delete;

  // The mirror's pixels, after reading the card's copy back when it is newer.
  PIX_pixel* getBits() override;
  int getWidth() override { return m_cpu->getWidth(); }
  int getHeight() override { return m_cpu->getHeight(); }
  int getRowSpan() override { return m_cpu->getRowSpan(); }
  // Keeps the top-left part of the image (new pixels are transparent black);
  // true when the size changed. The framebuffer is left bound. False, with
  // size, pixels and texture as they were, when there is no memory for the
  // new size.
  bool resize(int w, int h) override;
  HDC getDC() override = 0;
  // Answers every operation 1 to 15 as its own. Curves (4) and glyphs (5) it
  // answers with 0, having made the card's copy current unless the mirror
  // already is, so the front ends draw them in memory on the read-back mirror,
  // which goes up again with the next GPU operation.
  INT_PTR Extended(int id, void* data) override;

  void Init(PIX_IBitmap* cpu, int w, int h);
  // Makes (or remakes) framebuffer, texture and depth-stencil buffer and binds
  // the framebuffer; without a usable framebuffer the bitmap works from its
  // mirror alone.
  void CreateFBO(int w, int h);
  // Deletes framebuffer, texture and depth-stencil buffer in the context they
  // were made in, whichever is current; when that context went (with them)
  // it only forgets them.
  void ReleaseFBO();
  // Binds the framebuffer with viewport (0, 0, w, h) and an orthographic
  // projection of 0..w x 0..h; the matrix mode is left as it was. False (and
  // the framebuffer released) when it is not complete.
  bool BindFBO();
  // Binds framebuffer 0; true when that is complete.
  bool UnBindFBO();
  // The texture name (GL_TEXTURE_RECTANGLE_ARB), 0 when none; no sync.
  unsigned int GetFBOTex() const { return m_tex; }
  // The clip rectangle the last clip operation set, null when none is set.
  const PIX_Ext_SetClip_data* GetClip() const { return m_clipped ? &m_clip : nullptr; }
  // Makes the card's copy current (uploading the mirror when it is newer) and
  // leaves the framebuffer bound; false when the framebuffer cannot be bound.
  bool FramebufferToGPU();
  // Makes the mirror current (reading the card's copy back when it is newer).
  void FramebufferFromGPU();
  // The application sets this once at start-up. It chose GL_BGRA rather than
  // GL_RGBA for blits from CPU rasters, which only mattered where the texture
  // kept the mirror's bytes in stored order. Here the texture holds every
  // pixel by meaning on every path (whole-mirror transfers too), so CPU
  // rasters always go up as GL_BGRA, and nothing differs with the flag: with
  // GL_RGBA, red and blue would trade places on screen.
  static void SetVexelOptimGLFlag(bool on) { mVexelOptimGL = on; }
  static bool GetVexelOptimGLFlag() { return mVexelOptimGL; }

 protected:
  PIX_GLBitmap() = default;

 private:
  enum { SYNC_UNKNOWN = 0, SYNC_GPU = 1, SYNC_CPU = 2 };
  void DefineStorage(int w, int h);
  // Sizes the mirror keeping its top-left image (new pixels transparent
  // black); false, with the mirror as it was, when memory is short.
  bool ResizeMirror(int w, int h);
  void UploadRows(PIX_IBitmap* src, int dx, int dy, int sx, int sy, int w, int h);
  static unsigned int SourceTexture(PIX_IBitmap* src, int* ox, int* oy);
  INT_PTR Clear(const PIX_pixel* colour);
  INT_PTR Line(const PIX_Ext_Line_acceldata* r);
  INT_PTR DashedLine(const PIX_Ext_DashedLine_acceldata* r);
  INT_PTR FillRect(const PIX_Ext_FillRect_acceldata* r);
  INT_PTR Blit(const PIX_Ext_Blit_acceldata* r);
  INT_PTR ScaledBlit(const PIX_Ext_ScaledBlit_acceldata* r);
  INT_PTR DrawTriangle(const PIX_Ext_DrawTriangle_acceldata* r);
  INT_PTR GetPixel(PIX_Ext_GetPixel_acceldata* r);
  INT_PTR PutPixel(const PIX_Ext_PutPixel_acceldata* r);
  INT_PTR SetClip(const PIX_Ext_SetClip_data* r);
  INT_PTR WindowBlit(const PIX_Ext_WindowBlit_data* r);

  static bool mVexelOptimGL;
  unsigned int m_fbo = 0;           // framebuffer name, 0 = none
  unsigned int m_tex = 0;           // colour texture name, 0 = none
  unsigned int m_depthStencil = 0;  // renderbuffer name, 0 = none
  std::uint64_t m_context = 0;      // the context they were made in (shim/glcontext.h)
  int m_sync = SYNC_UNKNOWN;
  PIX_IBitmap* m_cpu = nullptr;  // the mirror, owned by the subclass
  bool m_clipped = false;        // m_clip is in force
  PIX_Ext_SetClip_data m_clip = {0, 0, 0, 0};
};

// A framebuffer bitmap mirrored in a memory raster (rows padded to 4 pixels).
class PIX_GL_MemBitmap : public PIX_GLBitmap {
 public:
  PIX_GL_MemBitmap(int w, int h);
  HDC getDC() override { return nullptr; }

 private:
  PIX_MemBitmap m_mem;
};

// A view onto a rectangle of a parent raster (not owned). Accelerated
// operations are clipped to the rectangle and placed in it; as the source of
// a blit into a framebuffer bitmap it gives the pixels of its rectangle.
// In memory the view is the part of its rectangle that lies in the parent
// (measured at each call, so a parent resized later is followed): getWidth
// and getHeight answer that part's size, and a rectangle whose corner lies
// outside the parent has no pixels (null bits, size 0 x 0).
// Views may be nested: an operation on a view of a view goes to the raster
// under all of them, clipped to the part every level shares (and to a clip
// already set there), which is set back as it was afterwards. A clip set on a
// view (a null record: its whole rectangle) stays set on that raster.
class PIX_GL_SubBitmap : public PIX_IBitmap {
 public:
  PIX_GL_SubBitmap(PIX_IBitmap* parent, int x, int y, int w, int h)
      : m_parent(parent), m_x(x), m_y(y), m_w(w), m_h(h) {}
  PIX_pixel* getBits() override;
  int getWidth() override { return VisibleWidth(); }
  int getHeight() override { return VisibleHeight(); }
  int getRowSpan() override { return m_parent ? m_parent->getRowSpan() : 0; }
  bool resize(int w, int h) override;
  HDC getDC() override { return m_parent ? m_parent->getDC() : nullptr; }
  INT_PTR Extended(int id, void* data) override;

 private:
  friend class PIX_GLBitmap;  // finds the view's place in its parent's texture
  // The size of the part of the rectangle inside the parent; 0 x 0 when
  // its corner lies outside.
  int VisibleWidth();
  int VisibleHeight();
  // The raster under every view (null when a level has no parent), where
  // this view's (0, 0) lies in it, and the part of it that this view and the
  // views around it share, in that raster's pixels.
  PIX_IBitmap* Base(int* ox, int* oy, PIX_Ext_SetClip_data* area);
  PIX_IBitmap* m_parent;
  int m_x, m_y, m_w, m_h;
};

// Sets the current OpenGL colour of a raster word 0xAARRGGBB with source-over
// blending; the alpha is the colour's (with mode bit 0x10000, else 255) times
// the weight, limited to 0..255.
void SetGLColor(PIX_pixel colour, float alpha, int mode);
void SetGLAliasing(bool antialias);
