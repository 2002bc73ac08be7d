/*
 * Decodes PNG data through libpng into a 32-bit raster and keeps the linked list of image loaders.
 * Files and memory blocks both go through decode; they differ in the byte source, in whether a
 * flipped raster is honoured and in the channel order. decode asks libpng for four bytes a pixel
 * with alpha first, has the rows written straight into the raster and then repacks them in place.
 * A loader entry puts itself at the head of the list when constructed.
 */
#include "pix/png.h"

#include <png.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/resourcefolder.h"

namespace {

// Stays set for later PIX_LoadPNG calls until changed; decoding from memory ignores it.
bool g_loadForGL = false;

// A block of memory being read.
struct MemCursor {
  const unsigned char* p;
  size_t left;
};

void staticPngReadFunc(png_structp png, png_bytep dst, png_size_t n) {
  MemCursor* m = (MemCursor*)png_get_io_ptr(png);
  // libpng expects exactly n bytes or no return at all. png_error jumps away, so a truncated block
  // is never copied from.
  if (n > m->left) png_error(png, "read past the end of the data");
  std::memcpy(dst, m->p, n);
  m->p += n;
  m->left -= n;
}

// Decodes from fp or mem into bmp (or a new raster). Every library error
// long-jumps back here; nothing with a destructor lives across the jump, and
// the locals changed after setjmp are volatile.
PIX_IBitmap* decode(FILE* fp, MemCursor* mem, PIX_IBitmap* bmp, bool honourFlip, bool forGL) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  PIX_IBitmap* volatile created = nullptr;
  png_bytep* volatile rows = nullptr;
  // created is null when the caller passed a raster, so only a raster made here is deleted. Both
  // delete and free accept null, which covers errors raised before either allocation.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete created;
    std::free(rows);
    return nullptr;
  }
  if (fp)
    png_init_io(png, fp);
  else
    png_set_read_fn(png, mem, staticPngReadFunc);

  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
  if (w > INT_MAX || h > INT_MAX) png_error(png, "image too large");

  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    // Records the alpha gained from the transparency chunk, so that the test below moves it to the
    // front instead of adding a filler. Grey becomes grey with alpha and still matches the grey
    // test.
    type |= PNG_COLOR_MASK_ALPHA;
  }
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (type & PNG_COLOR_MASK_ALPHA)
    png_set_swap_alpha(png);
  else
    png_set_filler(png, 255, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below assume four bytes a pixel; a longer row would overrun the raster.
  if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row size");

  PIX_IBitmap* target = bmp;
  if (target) {
    target->resize((int)w, (int)h);
  } else {
    created = new (std::nothrow) PIX_MemBitmap((int)w, (int)h, 4);
    target = created;
    if (!target) png_error(png, "out of memory");
  }
  PIX_pixel* bits = target->getBits();
  const int span = target->getRowSpan();
  // Checks what the raster really became before libpng writes through its pointer.
  if (target->getWidth() != (int)w || target->getHeight() != (int)h || !bits || span < (int)w)
    png_error(png, "the raster does not take the image");

  rows = (png_bytep*)std::malloc(sizeof(png_bytep) * h);
  if (!rows) png_error(png, "out of memory");
  const bool flipped = honourFlip && target->isFlipped();
  // In a flipped raster of height 3, image row 0 goes to raster row 2.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = (png_bytep)(bits + (size_t)(flipped ? h - 1 - y : y) * span);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  for (png_uint_32 y = 0; y < h; ++y) {
    unsigned char* p = rows[y];
    PIX_pixel* out = (PIX_pixel*)p;
    for (png_uint_32 x = 0; x < w; ++x, p += 4) {
      // The four bytes are read before their own slot is overwritten. Bytes FF 10 20 30 become
      // 0xFF102030, or 0xFF302010 for OpenGL.
      const PIX_pixel a = p[0], r = p[1], g = p[2], b = p[3];
      out[x] = forGL ? (a << 24) | (b << 16) | (g << 8) | r : (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  std::free(rows);
  return target;
}

}  // namespace

PIX_IBitmap* PIX_LoadPNG(const char* path, PIX_IBitmap* bmp) {
  if (!path) return nullptr;
  FILE* fp = std::fopen(path, "rb");
  if (!fp) return nullptr;
  PIX_IBitmap* result = decode(fp, nullptr, bmp, true, g_loadForGL);
  std::fclose(fp);
  return result;
}

PIX_IBitmap* PIX_LoadPNGFromNamedResource(const char* name, PIX_IBitmap* bmp) {
  if (!name || std::strlen(name) > 400) return nullptr;
  return PIX_LoadPNG((BASE_ResourceFolder() + "/" + name).c_str(), bmp);
}

PIX_IBitmap* PIX_LoadPNGFromMemory(const void* data, int len, PIX_IBitmap* bmp) {
  // The length test comes first because the signature check reads eight bytes; it also refuses a
  // negative len.
  if (!data || len < 8 || png_sig_cmp((png_const_bytep)data, 0, 8)) return nullptr;
  MemCursor cursor{(const unsigned char*)data, (size_t)len};
  return decode(nullptr, &cursor, bmp, false, false);
}

PIX_IBitmap* PIX_LoadPNGFromResource(void*, int, PIX_IBitmap*) { return nullptr; }

void PIX_SetLoadPNGForGL(bool forGL) { g_loadForGL = forGL; }

PIX_IBitmap* PIX_PNGLoader::loadfunc(const char* path, bool check, PIX_IBitmap* bmp) {
  if (!path) return nullptr;
  if (check) {
    // Walks back to the last dot or slash and includes it. "a.b/cat.PNG" gives ".PNG", while
    // "a.png/cat" gives "/cat" and is refused.
    const char* tail = path + std::strlen(path);
    while (tail > path && !std::strchr("./\\", tail[-1])) --tail;
    if (tail > path) --tail;
    if (strcasecmp(tail, ".png") != 0) return nullptr;
  }
  return PIX_LoadPNG(path, bmp);
}

// The literal's own terminator supplies the second closing NUL.
const char* PIX_PNGLoader::get_extlist() { return "PNG files (*.PNG)\0*.PNG\0"; }

namespace {
// Constant-initialised, so it is null before any entry's constructor runs.
const PIX_ImageLoader* g_firstLoader = nullptr;
}  // namespace

PIX_ImageLoader::PIX_ImageLoader(LoadFunc load, ExtListFunc extlist)
    : loadfunc(load), get_extlist(extlist), m_next(g_firstLoader) {
  // m_next already holds the old head. There is no lock, so entries must be constructed one at a
  // time.
  g_firstLoader = this;
}

const PIX_ImageLoader* PIX_ImageLoader::First() { return g_firstLoader; }

namespace {
// Linked with every program that reads PNG files or the list.
const PIX_ImageLoader g_pngLoader(PIX_PNGLoader::loadfunc, PIX_PNGLoader::get_extlist);
}  // namespace
