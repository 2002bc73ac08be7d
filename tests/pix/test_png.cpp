/*
 * Checks PNG loading by encoding small images with libpng at run time, loading them back and
 * comparing pixel words. The encoder collects its output in a byte vector, which goes to the
 * memory loader directly and to the file loader through a temporary file, so both paths see the
 * same bytes. Damaged inputs are made by cutting or altering such a vector. The last test also
 * goes through the registered loader list and the resource directory named by an environment
 * variable, which stays set for the rest of the process.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pix/png.h"
#include "pixtest.h"

namespace {

// A PNG made at test time: colour type, depth, rows of raw samples, optional
// palette and transparency, optionally interlaced.
struct PngImage {
  PngImage(int w_, int h_, int type_, int depth_, std::vector<std::vector<unsigned char>> rows_,
           std::vector<png_color> palette_ = {}, std::vector<unsigned char> trns = {})
      : w(w_), h(h_), type(type_), depth(depth_), rows(rows_), palette(palette_), trnsAlpha(trns) {}
  int w, h, type, depth;
  // Each row holds the packed bytes of one scanline, not one entry per sample. It must be as long
  // as width, type and depth require, because libpng reads that many bytes without knowing the
  // vector's size.
  std::vector<std::vector<unsigned char>> rows;
  std::vector<png_color> palette;
  // One alpha per palette index, starting at 0. Indices past its end stay opaque.
  std::vector<unsigned char> trnsAlpha;
  bool interlaced = false;
};

// The CRC of a PNG chunk.
unsigned long crc32Of(const unsigned char* p, size_t n) {
  unsigned long c = 0xFFFFFFFFul;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch. The mask also keeps c within 32 bits where unsigned long is wider.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0 - (c & 1)));
  }
  return c ^ 0xFFFFFFFFul;
}

// libpng hands over its output piece by piece; the io pointer is the vector that encode()
// registered.
void writeBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = (std::vector<unsigned char>*)png_get_io_ptr(png);
  out->insert(out->end(), data, data + n);
}
void flushNothing(png_structp) {}

std::vector<unsigned char> encode(const PngImage& s) {
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero value. The failure is recorded and
  // the caller gets an empty vector, as ADD_FAILURE does not leave the test.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "could not encode the test image";
    return {};
  }
  png_set_write_fn(png, &out, writeBytes, flushNothing);
  // The header has to be set before palette and transparency, and all three before
  // png_write_info() writes them out.
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.type, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), (int)s.palette.size());
  if (!s.trnsAlpha.empty()) png_set_tRNS(png, info, s.trnsAlpha.data(), (int)s.trnsAlpha.size(), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // The pointers refer to the rows in s, which must stay alive until the image is written. The
  // cast only drops const.
  for (auto& r : s.rows) rows.push_back((png_bytep)r.data());
  // Writes the whole image, running all Adam7 passes itself when interlacing is set.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A second call with the same name overwrites the file, so a path is good only until the next such
// call.
std::string tempFile(const std::vector<unsigned char>& bytes, const char* name) {
  std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

std::vector<PIX_pixel> pixels(PIX_IBitmap* b) {
  std::vector<PIX_pixel> v;
  for (int y = 0; y < b->getHeight(); ++y)
    for (int x = 0; x < b->getWidth(); ++x) v.push_back(b->getBits()[y * b->getRowSpan() + x]);
  return v;
}

}  // namespace

TEST(Png, EveryColourTypeDecodesToArgbWords) {
  struct Case {
    const char* what;
    PngImage image;
    std::vector<PIX_pixel> expect;
  };
  // Expected words are 0xAARRGGBB. Packed samples start at the high bits: 0xA0 is 1010 0000,
  // giving white, black, white for three 1-bit pixels. In the 4-bit palette case 0x10 means index
  // 1, then index 0; only index 0 has a transparency entry, so the first pixel is opaque and the
  // second has alpha 0x80.
  std::vector<Case> cases = {
      {"grey 1-bit", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"grey 8-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0x00, 0x7B}}}, {0xFF000000, 0xFF7B7B7B}},
      {"grey and alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{0x10, 0x20, 0x30, 0x40}}}, {0x20101010, 0x40303030}},
      {"RGB", {2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}}, {0xFF010203, 0xFF040506}},
      {"RGBA", {1, 2, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4}, {9, 8, 7, 0}}}, {0x04010203, 0x00090807}},
      {"RGBA 16-bit keeps the high bytes",
       {1, 1, PNG_COLOR_TYPE_RGBA, 16, {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x01, 0x78, 0x99}}},
       {0x78123456}},
      {"palette",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, {png_color{10, 20, 30}, png_color{40, 50, 60}}},
       {0xFF28323C, 0xFF0A141E}},
      {"palette with transparency",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x10}}, {png_color{10, 20, 30}, png_color{40, 50, 60}}, {0x80}},
       {0xFF28323C, 0x800A141E}},
  };
  // An interlaced 5 x 5 RGB image: the passes must land back in their places.
  Case inter{"interlaced", PngImage(5, 5, PNG_COLOR_TYPE_RGB, 8, {}), {}};
  inter.image.interlaced = true;
  for (int y = 0; y < 5; ++y) {
    inter.image.rows.emplace_back();
    for (int x = 0; x < 5; ++x) {
      inter.image.rows.back().insert(inter.image.rows.back().end(), {(unsigned char)x, (unsigned char)y, 7});
      // Red is the column and green the row, so a pixel put back in the wrong place shows up as a
      // wrong word.
      inter.expect.push_back(0xFF000007u | x << 16 | y << 8);
    }
  }
  cases.push_back(inter);

  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = encode(c.image);
    PIX_IBitmap* fromMemory = PIX_LoadPNGFromMemory(bytes.data(), (int)bytes.size(), nullptr);
    PIX_IBitmap* fromFile = PIX_LoadPNG(tempFile(bytes, "zq_pix_test.png").c_str(), nullptr);
    ASSERT_NE(fromMemory, nullptr) << c.what;
    ASSERT_NE(fromFile, nullptr) << c.what;
    EXPECT_EQ(fromMemory->getWidth(), c.image.w) << c.what;
    EXPECT_EQ(pixels(fromMemory), c.expect) << c.what;
    EXPECT_EQ(pixels(fromFile), c.expect) << c.what;
    delete fromMemory;
    delete fromFile;
  }
}

TEST(Png, LoadsIntoAGivenRasterAndForOpenGL) {
  std::vector<unsigned char> bytes = encode({2, 1, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 5, 6, 7, 8}}});
  std::string path = tempFile(bytes, "zq_pix_target.png");
  PIX_MemBitmap target(7, 7, 4);
  // The given raster itself is returned, resized from 7 x 7 to the image's size, so there is
  // nothing to delete.
  EXPECT_EQ(PIX_LoadPNG(path.c_str(), &target), &target);
  EXPECT_EQ(target.getWidth(), 2);
  EXPECT_EQ(target.getBits()[1], 0x08050607u);
  GuardedBitmap fixed(3, 3);  // a raster that does not take the size: refused
  EXPECT_EQ(PIX_LoadPNG(path.c_str(), &fixed), nullptr);
  PIX_SetLoadPNGForGL(true);
  PIX_IBitmap* gl = PIX_LoadPNG(path.c_str(), nullptr);
  // The switch is global. It is reset before the assertion, which could otherwise leave the test
  // with it still on.
  PIX_SetLoadPNGForGL(false);
  ASSERT_NE(gl, nullptr);
  // Red and blue change places: 1, 2, 3, 4 would be 0x04010203 in the normal order.
  EXPECT_EQ(gl->getBits()[0], 0x04030201u);
  delete gl;
}

TEST(Png, BrokenFilesGiveNull) {
  std::vector<unsigned char> good =
      encode({16, 16, PNG_COLOR_TYPE_RGB, 8,
              std::vector<std::vector<unsigned char>>(16, std::vector<unsigned char>(48, 0x55))});
  // The cuts fall after the signature (8), inside the header data (20), inside the type of the
  // next chunk (40), inside the end of the image data, and just before the 12-byte closing chunk.
  // The last one shows that a missing end is refused even with all image data present.
  for (size_t cut : {(size_t)8, (size_t)20, (size_t)40, good.size() - 20, good.size() - 12}) {
    std::vector<unsigned char> truncated(good.begin(), good.begin() + cut);
    EXPECT_EQ(PIX_LoadPNGFromMemory(truncated.data(), (int)truncated.size(), nullptr), nullptr) << cut;
    EXPECT_EQ(PIX_LoadPNG(tempFile(truncated, "zq_pix_cut.png").c_str(), nullptr), nullptr) << cut;
  }
  std::vector<unsigned char> corrupt = good;
  // The header chunk ends at byte 33 and the image data begins at 41, so starting at 45 leaves the
  // headers intact. Stopping 16 bytes early spares the data chunk's CRC and the closing chunk, so
  // the stored CRC no longer fits the data.
  for (size_t i = 45; i < corrupt.size() - 16; i += 7) corrupt[i] ^= 0x5A;
  EXPECT_EQ(PIX_LoadPNGFromMemory(corrupt.data(), (int)corrupt.size(), nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNGFromMemory(good.data(), 7, nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNGFromMemory("not a png at all", 16, nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNG("/nonexistent/zq.png", nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNGFromResource(nullptr, 1, nullptr), nullptr);
}

TEST(Png, OversizedHeaderIsRefused) {
  // A valid header claiming 32768 x 32769 pixels followed by one row of data.
  std::vector<unsigned char> small = encode({1, 1, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4}}});
  std::vector<unsigned char> big = small;
  const unsigned char size[8] = {0, 0, 0x80, 0, 0, 0, 0x80, 0x01};
  // Width and height start at byte 16, after the 8-byte signature and the chunk's length and type.
  // At four bytes a pixel the claimed size is 4295098368 bytes, which is 131072 more than 32 bits
  // can count, so a 32-bit product would wrap to a small buffer.
  std::memcpy(&big[16], size, 8);
  // The CRC covers the 4-byte type and 13 data bytes but not the length. It must be renewed, or
  // the file would be refused for its checksum and the size never examined.
  unsigned long crc = crc32Of(&big[12], 17);
  for (int i = 0; i < 4; ++i) big[29 + i] = (unsigned char)(crc >> (24 - 8 * i));
  EXPECT_EQ(PIX_LoadPNGFromMemory(big.data(), (int)big.size(), nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNG(tempFile(big, "zq_pix_big.png").c_str(), nullptr), nullptr);
}

TEST(Png, LoaderEntryAndNamedResources) {
  std::vector<unsigned char> bytes = encode({1, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3}}});
  std::string dir = ::testing::TempDir();
  std::string upper = tempFile(bytes, "zq_pix_loader.PNG");
  std::string bak = tempFile(bytes, "zq_pix_loader.png.bak");
  // The flag asks for a check of the file name's extension, which ignores case. The two names
  // after it fail because .png is not at the very end; without the flag the .bak file loads by its
  // content.
  PIX_IBitmap* b = PIX_PNGLoader::loadfunc(upper.c_str(), true, nullptr);
  EXPECT_NE(b, nullptr);
  delete b;
  EXPECT_EQ(PIX_PNGLoader::loadfunc(bak.c_str(), true, nullptr), nullptr);
  EXPECT_EQ(PIX_PNGLoader::loadfunc("/tmp.png/file", true, nullptr), nullptr);
  b = PIX_PNGLoader::loadfunc(bak.c_str(), false, nullptr);
  EXPECT_NE(b, nullptr);
  delete b;
  // The list is two strings in one array, so strcmp would stop after the first. The 25 bytes take
  // in both terminators and the final extra one.
  EXPECT_EQ(std::memcmp(PIX_PNGLoader::get_extlist(), "PNG files (*.PNG)\0*.PNG\0", 25), 0);

  // The PNG entry is in the image-loader list once, and loads through it.
  int entries = 0;
  for (const PIX_ImageLoader* l = PIX_ImageLoader::First(); l; l = l->Next()) {
    // This compares only the description, up to its first terminator, which is enough to pick out
    // the PNG entry.
    if (std::strcmp(l->get_extlist(), "PNG files (*.PNG)") != 0) continue;
    ++entries;
    b = l->loadfunc(upper.c_str(), true, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getBits()[0], 0xFF010203u);
    delete b;
    EXPECT_EQ(l->loadfunc(bak.c_str(), true, nullptr), nullptr);
  }
  EXPECT_EQ(entries, 1);

  // Named resources are looked up as files in this directory, where the upper-case test file
  // already lies.
  setenv("ZQ_VEXEL_RESOURCES", dir.c_str(), 1);
  b = PIX_LoadPNGFromNamedResource("zq_pix_loader.PNG", nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getBits()[0], 0xFF010203u);
  delete b;
  EXPECT_EQ(PIX_LoadPNGFromNamedResource(std::string(401, 'a').c_str(), nullptr), nullptr);
}
