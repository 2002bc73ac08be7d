// Images decoded from files or memory (PNG, JPEG, BMP, TGA, ...) into 8-bit
// RGBA and handed to the renderer. The decoder is compiled into this file alone.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "vecgfx/vx_internal.h"

namespace {

void configureDecoder() {
  stbi_set_unpremultiply_on_load(1);
  stbi_convert_iphone_png_to_rgb(1);
}

}  // namespace

int vxCreateImage(VXcontext* ctx, const char* filename, int imageFlags) {
  configureDecoder();
  int w, h, n;
  unsigned char* img = stbi_load(filename, &w, &h, &n, 4);
  if (img == nullptr) return 0;
  int image = vxCreateImageRGBA(ctx, w, h, imageFlags, img);
  stbi_image_free(img);
  return image;
}

int vxCreateImageMem(VXcontext* ctx, int imageFlags, unsigned char* data, int ndata) {
  configureDecoder();
  int w, h, n;
  unsigned char* img = stbi_load_from_memory(data, ndata, &w, &h, &n, 4);
  if (img == nullptr) return 0;
  int image = vxCreateImageRGBA(ctx, w, h, imageFlags, img);
  stbi_image_free(img);
  return image;
}
