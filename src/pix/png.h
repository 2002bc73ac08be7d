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

// The PNG entry of the layer's image loaders.
class PIX_PNGLoader {
 public:
  // With check, the path must end in ".png" (any case); then PIX_LoadPNG.
  static PIX_IBitmap* loadfunc(const char* path, bool check, PIX_IBitmap* bmp);
  // "PNG files (*.PNG)", "*.PNG", double-NUL terminated.
  static const char* get_extlist();
};
