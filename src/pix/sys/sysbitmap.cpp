// Rasters over window-layer memory contexts.
#include "pix/sys/sysbitmap.h"

#include "shim/gdi.h"

// Keeps a raster's pixels in a window-layer memory context: construction and later resizes share
// one path, which reuses the context when it is large enough and otherwise replaces it.
PIX_SysBitmap::PIX_SysBitmap(int w, int h) { __resize(w, h); }

PIX_SysBitmap::~PIX_SysBitmap() {
  if (m_dc) SHIM_DeleteGfxContext(m_dc);
}

bool PIX_SysBitmap::__resize(int w, int h) {
  if (w == m_width && h == m_height) return false;
  if (w < 0 || h < 0) return false;
  if (w > 0 && h > 0 && m_allocw >= w && m_alloch >= h && m_dc) {
    m_width = w;
    m_height = h;
    // A flipped raster uses the context's last h rows: with 100 rows allocated and h 60, it starts
    // 40 row spans in.
    if (isFlipped()) m_bits = static_cast<PIX_pixel*>(SHIM_GetCtxFrameBuffer(m_dc)) + (size_t)(m_alloch - h) * m_allocw;
    return true;
  }
  if (m_dc) SHIM_DeleteGfxContext(m_dc);
  m_dc = nullptr;
  m_bits = nullptr;
  m_width = m_height = 0;
  if (w < 1 || w > 0x7FFFFFFC || h < 1) {
    m_allocw = m_alloch = 0;
    return false;
  }
  m_allocw = (w + 3) & ~3;
  m_alloch = h;
  m_dc = SHIM_CreateMemContext(nullptr, m_allocw, h);
  if (m_dc) {
    m_bits = static_cast<PIX_pixel*>(SHIM_GetCtxFrameBuffer(m_dc));
    m_width = w;
    m_height = h;
  }
  return true;
}
