// PNG decoding from memory against any bytes, into a new raster and into one
// passed in; a decoded image's every pixel is read.
#include <png.h>

#include <cstdlib>

#include "harness.h"
#include "pix/png.h"

namespace {

// Every pixel of a decoded raster is read, so a short or missing row shows.
void touch(PIX_IBitmap* bmp) {
  const PIX_pixel* bits = bmp->getBits();
  int w = bmp->getWidth(), h = bmp->getHeight(), span = bmp->getRowSpan();
  // A null pixel pointer is accepted only when the raster has a zero width or height, since the
  // loops then read nothing.
  if (w < 0 || h < 0 || (w > 0 && h > 0 && !bits)) std::abort();
  unsigned sum = 0;
  // The row span counts pixels, not bytes, because it scales an index into a pixel array.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum += bits[y * span + x];
  // The volatile store makes the sum observable, so the compiler cannot drop the reads that feed
  // it.
  volatile unsigned keep = sum;
  (void)keep;
}

// libpng's write callback: the io pointer is the string handed to png_set_write_fn, which grows by
// each block.
void writeChunk(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)data, n);
}

// A small image of the given colour type and depth, interlaced or not, with a
// transparency chunk where the type allows one.
std::string makePng(int colorType, int depth, bool interlace) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp, which lands here a second time with a nonzero value, so a
  // failed encode yields an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, writeChunk, nullptr);
  const int w = 5, h = 3;
  png_set_IHDR(png, info, w, h, depth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    png_byte alpha[2] = {0, 128};
    png_set_PLTE(png, info, palette, 4);
    // Only the first two palette entries get an alpha, transparent and half; entries past the tRNS
    // data count as opaque.
    png_set_tRNS(png, info, alpha, 2, nullptr);
  } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB) {
    png_color_16 key = {0, 1, 1, 1, 1};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  int channels = png_get_channels(png, info);
  // Rounds the row's bits up to whole bytes: 5 pixels of 1-bit gray give (5 + 7) / 8 = 1, and
  // 16-bit RGB gives (240 + 7) / 8 = 30.
  size_t rowBytes = ((size_t)w * channels * depth + 7) / 8;
  std::string row(rowBytes, '\0');
  // Adam7 takes seven passes, and each must be given all the full-width rows; libpng picks out the
  // pixels that belong to the pass.
  int passes = interlace ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      for (size_t i = 0; i < rowBytes; ++i)
        row[i] = (char)(i * 37 + y * 11 + (colorType == PNG_COLOR_TYPE_PALETTE ? 0 : 5));
      // Byte-sized indexes must stay below the 4 palette entries; at depth 2 any bit pattern is
      // already an index from 0 to 3.
      if (colorType == PNG_COLOR_TYPE_PALETTE && depth == 8)
        for (size_t i = 0; i < rowBytes; ++i) row[i] = (char)(i % 4);
      png_write_row(png, (png_bytep)&row[0]);
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB cap also keeps the size within int for the casts below.
  if (size > (1u << 20)) return 0;
  PIX_IBitmap* made = PIX_LoadPNGFromMemory(data, (int)size, nullptr);
  if (made) {
    touch(made);
    delete made;
  }
  // This raster lives on the stack and stays owned here, so unlike the first result it is not
  // deleted.
  PIX_MemBitmap given(3, 2, 4);
  if (PIX_LoadPNGFromMemory(data, (int)size, &given)) touch(&given);
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  struct Kind {
    const char* name;
    int type, depth;
  } kinds[] = {
      {"gray1", PNG_COLOR_TYPE_GRAY, 1},       {"gray4", PNG_COLOR_TYPE_GRAY, 4},
      {"gray16", PNG_COLOR_TYPE_GRAY, 16},     {"graya8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8},         {"rgb16", PNG_COLOR_TYPE_RGB, 16},
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},  {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
      {"palette2", PNG_COLOR_TYPE_PALETTE, 2}, {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
  };
  std::vector<FuzzCase> seeds;
  // Each kind gives two seeds, for example gray1.png and gray1-adam7.png.
  for (const Kind& k : kinds)
    for (bool interlace : {false, true})
      seeds.push_back({std::string(k.name) + (interlace ? "-adam7.png" : ".png"), makePng(k.type, k.depth, interlace)});
  return seeds;
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      {"signature-only", FuzzHex("89504E470D0A1A0A")},
      // A header claiming a huge image with no data after it.
      {"huge-header-no-data", FuzzHex("89504E470D0A1A0A 0000000D 49484452 7FFFFFFF 7FFFFFFF 08 06 00 00 00 00000000")},
  };
}
