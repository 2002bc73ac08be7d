// PNG loading: any PNG colour type and depth decoded into a 32-bit raster of
// 0xAARRGGBB pixels (alpha 255 where the image has none). Every function
// answers the raster holding the image (bmp itself, resized, or a new
// PIX_MemBitmap the caller owns when bmp is null), or null on any failure; a
// bmp passed in keeps what it reached when a failure comes after its resize.
// Main thread (the only shared state is the byte-order flag).
#pragma once

#include "pix/bitmap.h"

PIX_IBitmap* PIX_LoadPNG(const char* path, PIX_IBitmap* bmp);
// Loads name from the program's resource folder ($ZQ_VEXEL_RESOURCES, else
// "resources" beside the executable); null for names over 400 characters.
PIX_IBitmap* PIX_LoadPNGFromNamedResource(const char* name, PIX_IBitmap* bmp);
// Decodes len bytes at data (rows always top-down, always 0xAARRGGBB).
PIX_IBitmap* PIX_LoadPNGFromMemory(const void* data, int len, PIX_IBitmap* bmp);
// There are no embedded resources on this platform: always null.
PIX_IBitmap* PIX_LoadPNGFromResource(void* hinst, int resid, PIX_IBitmap* bmp);
// With true, PIX_LoadPNG packs pixels as 0xAABBGGRR (OpenGL's RGBA byte order).
void PIX_SetLoadPNGForGL(bool forGL);

// An entry of the raster layer's image-loader list: the reader of one image
// format. An entry links itself in when it is constructed, which each format
// does once at start-up with a static entry, and stays for the process's
// life; the list is built before main and only read afterwards (any thread).
class PIX_ImageLoader {
 public:
  // Loads path into bmp (or a new raster the caller owns); with check, only a
  // path whose extension is the format's. Null on any failure.
  typedef PIX_IBitmap* (*LoadFunc)(const char* path, bool check, PIX_IBitmap* bmp);
  // Pairs of a description and a file pattern, double-NUL terminated.
  typedef const char* (*ExtListFunc)();

  PIX_ImageLoader(LoadFunc load, ExtListFunc extlist);
  PIX_ImageLoader(const PIX_ImageLoader&) = delete;
  PIX_ImageLoader& operator=(const PIX_ImageLoader&) = delete;

  // The list, the last linked entry first; null when empty.
  static const PIX_ImageLoader* First();
  const PIX_ImageLoader* Next() const { return m_next; }

  const LoadFunc loadfunc;
  const ExtListFunc get_extlist;

 private:
  const PIX_ImageLoader* m_next;
};

// The PNG entry of the layer's image loaders (linked into the list at start-up).
class PIX_PNGLoader {
 public:
  // With check, the path must end in ".png" (any case); then PIX_LoadPNG.
  static PIX_IBitmap* loadfunc(const char* path, bool check, PIX_IBitmap* bmp);
  // "PNG files (*.PNG)", "*.PNG", double-NUL terminated.
  static const char* get_extlist();
};
