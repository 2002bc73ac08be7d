// A framebuffer bitmap (pix/gl/glbitmap.h) mirrored in a window-layer bitmap, so
// that window-layer text and shapes can draw into the mirror through getDC.
// The GUI core and the graph each keep one, created at 0 x 0 and sized later.
// Main thread, with the owning OpenGL context current.
#pragma once

#include "pix/gl/glbitmap.h"
#include "pix/sys/sysbitmap.h"

class PIX_GL_SysBitmap : public PIX_GLBitmap {
 public:
  PIX_GL_SysBitmap(int w, int h);
  // Reads the card's copy back, then answers the mirror's drawing context.
  HDC getDC() override;

 private:
  PIX_SysBitmap m_sys;
};
