/*
 * Keeps a raster's pixels in one malloc block: __resize makes it large enough for the padded rows,
 * and getBits rounds its start up to a 64-byte boundary, which is why allocations ask for 63 extra
 * bytes.
 */
#include "pix/bitmap.h"

#include <cstdlib>

namespace {

// Largest pixel block a raster takes; larger sizes are refused (the raster is
// left empty) rather than wrapped around.
const std::int64_t kMaxBlockBytes = 0x7FFFFFFF - 63;

}  // namespace

PIX_MemBitmap::PIX_MemBitmap(int w, int h, unsigned int alignment) {
  if (alignment >= 2) {
    // Isolates the lowest set bit: 12 gives 4 and a mask of 3, so a width of 5 spans 8 pixels.
    unsigned int lowest = alignment & (~alignment + 1);
    m_alignMask = lowest - 1 > 16 ? 16 : (int)(lowest - 1);
  }
  if (w > 0 && h > 0) __resize(w, h);
}

PIX_MemBitmap::~PIX_MemBitmap() { std::free(m_block); }

PIX_pixel* PIX_MemBitmap::getBits() {
  std::uintptr_t p = (std::uintptr_t)m_block;
  // Without a block this stays null, as 63 rounds down to 0.
  return (PIX_pixel*)((p + 63) & ~(std::uintptr_t)63);
}

bool PIX_MemBitmap::__resize(int w, int h) {
  if (w == m_width && h == m_height) return false;
  m_width = w;
  m_height = h;
  if (w > 0 && h > 0) {
    std::int64_t span = ((std::int64_t)w + m_alignMask) & ~(std::int64_t)m_alignMask;
    std::int64_t needed = (std::int64_t)h * span * 4;
    if (needed <= kMaxBlockBytes) {
      if (m_block) {
        // A block that is already large enough is kept, so shrinking never moves the pixels.
        if (m_allocated >= needed) return true;
        std::int64_t grown = needed / 4 * 5;
        if (grown > kMaxBlockBytes) grown = needed;
        void* bigger = std::realloc(m_block, (size_t)grown + 63);
        if (bigger) {
          m_block = bigger;
          m_allocated = grown;
        } else {
          std::free(m_block);
          m_allocated = needed;
          m_block = std::malloc((size_t)needed + 63);
        }
      } else {
        m_allocated = needed;
        m_block = std::malloc((size_t)needed + 63);
      }
      if (m_block) return true;
    }
  }
  std::free(m_block);
  m_block = nullptr;
  m_allocated = 0;
  m_width = 0;
  m_height = 0;
  return true;
}
