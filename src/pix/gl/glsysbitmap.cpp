/*
 * Ties the base framebuffer bitmap to its mirror, refreshed before drawing.
 */
#include "pix/gl/glsysbitmap.h"

PIX_GL_SysBitmap::PIX_GL_SysBitmap(int w, int h) : m_sys(w, h) { Init(&m_sys, w, h); }

HDC PIX_GL_SysBitmap::getDC() {
  FramebufferFromGPU();
  return m_sys.getDC();
}
