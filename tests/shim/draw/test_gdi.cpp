// Drawing contexts, GDI objects, shapes, blits and images, read back as pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tempdir.h"

#include "shim/events.h"
#include "shim/gdi.h"
#include "shim/messages.h"
#include "shim/winapi.h"

namespace {

std::uint32_t px(HDC dc, int x, int y, int w) {
  return static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc))[y * w + x];
}

HGDIOBJ kind(int k) { return reinterpret_cast<HGDIOBJ>((std::uintptr_t)k); }

TEST(Gdi, MemoryContextPixelsAreRasterWords) {
  HDC dc = SHIM_CreateMemContext(nullptr, 10, 10);
  ASSERT_NE(dc, nullptr);
  auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((std::uintptr_t)p % 64, 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0u);
  // Words written by the raster layer are what cairo reads: fill with
  // 0xFF102030 and copy one pixel out through cairo into a separate image.
  for (int i = 0; i < 100; ++i) p[i] = 0xFF102030;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(out);
  cairo_surface_t* target = cairo_get_target(static_cast<cairo_t*>(SHIM_GetCtxGC(dc)));
  cairo_surface_mark_dirty(target);
  cairo_set_source_surface(cr, target, -3, -4);
  cairo_paint(cr);
  cairo_surface_flush(out);
  unsigned char* b = cairo_image_surface_get_data(out);
  std::uint32_t v = *reinterpret_cast<std::uint32_t*>(b);
  EXPECT_EQ((v >> 16) & 255, 0x10u);
  EXPECT_EQ((v >> 8) & 255, 0x20u);
  EXPECT_EQ(v & 255, 0x30u);
  cairo_destroy(cr);
  cairo_surface_destroy(out);
  // And cairo's drawing lands in the same words.
  HGDIOBJ brush = CreateSolidBrush(0x405060);
  RECT r{2, 2, 4, 4};
  SHIM_FillRect(dc, &r, brush);
  EXPECT_EQ(px(dc, 2, 2, 10), 0xFF405060u);
  EXPECT_EQ(px(dc, 4, 4, 10), 0xFF102030u);
  DeleteObject(brush);
  SHIM_DeleteGfxContext(dc);
}

TEST(Gdi, MemoryContextRefusesBadSizes) {
  const int sizes[][2] = {{0, 10}, {10, 0}, {-5, 10}, {10, -1}, {0x7FFFFFFF, 2}, {0x40000000, 0x40000000}};
  for (const auto& s : sizes) EXPECT_EQ(SHIM_CreateMemContext(nullptr, s[0], s[1]), nullptr) << s[0] << "x" << s[1];
  EXPECT_EQ(SHIM_GetCtxFrameBuffer(nullptr), nullptr);
}

TEST(Gdi, SelectAndRestore) {
  HDC dc = SHIM_CreateMemContext(nullptr, 4, 4);
  HGDIOBJ pen = CreatePen(0, 2, 0xFF0000);
  HGDIOBJ brush = CreateSolidBrush(0x00FF00);
  EXPECT_EQ(SelectObject(dc, pen), kind(SHIM_GDI_PEN));  // slot was empty
  EXPECT_EQ(SelectObject(dc, pen), pen);                 // already there
  EXPECT_EQ(SelectObject(dc, kind(SHIM_GDI_PEN)), pen);  // empties it again
  EXPECT_EQ(SelectObject(dc, kind(SHIM_GDI_PEN)), kind(SHIM_GDI_PEN));
  HGDIOBJ old = SelectObject(dc, brush);
  EXPECT_EQ(SelectObject(dc, old), brush);
  EXPECT_EQ(SelectObject(dc, kind(SHIM_GDI_BITMAP)), nullptr);
  EXPECT_EQ(SelectObject(nullptr, pen), nullptr);
  EXPECT_EQ(GetTextColor(nullptr), -1);
  EXPECT_EQ(GetSysColor(10), 0);
  EXPECT_EQ(GetSysColor(-1), 0);
  EXPECT_EQ(GetSysColor(8), 0xFFF0C8);
  DeleteObject(pen);
  DeleteObject(brush);
  SHIM_DeleteGfxContext(dc);
  // A deleted context is pooled and refused.
  EXPECT_EQ(SHIM_GetCtxFrameBuffer(dc), nullptr);
  EXPECT_EQ(SelectObject(dc, kind(SHIM_GDI_PEN)), nullptr);
}

TEST(Gdi, UseCountsAndDanglingSelections) {
  HDC dc = SHIM_CreateMemContext(nullptr, 8, 8);
  HGDIOBJ brush = CreateSolidBrush(0x0000FF);
  EXPECT_EQ(SHIM_CloneGDIObject(brush), brush);
  SelectObject(dc, brush);
  EXPECT_TRUE(DeleteObject(brush));  // one clone: still alive
  Rectangle(dc, 0, 0, 8, 8);
  EXPECT_EQ(px(dc, 4, 4, 8), 0xFF0000FFu);
  EXPECT_TRUE(DeleteObject(brush));  // released, and cleared from the context
  EXPECT_FALSE(DeleteObject(brush));
  // A new object may reuse the record; the context must not pick it up.
  HGDIOBJ other = CreateSolidBrush(0xFF0000);
  HGDIOBJ old = SelectObject(dc, kind(SHIM_GDI_BRUSH));
  EXPECT_EQ(old, kind(SHIM_GDI_BRUSH));
  DeleteObject(other);
  EXPECT_FALSE(DeleteObject(GetStockObject(SHIM_NULL_PEN)));
  EXPECT_EQ(GetStockObject(3), nullptr);
  SHIM_DeleteGfxContext(dc);
}

TEST(Gdi, ContextPoolKeepsAtMostOneHundred) {
  HDC dcs[150];
  for (HDC& d : dcs) d = SHIM_CreateMemContext(nullptr, 2, 2);
  for (HDC d : dcs) SHIM_DeleteGfxContext(d);  // the sanitizer build checks the 50 freed ones
  HDC again = SHIM_CreateMemContext(nullptr, 2, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(again))[3], 0u);
  SHIM_DeleteGfxContext(again);
}

TEST(Gdi, ShapesUseUsablePenAndBrush) {
  HDC dc = SHIM_CreateMemContext(nullptr, 20, 20);
  HGDIOBJ pen = CreatePen(0, 1, 0xFF0000), brush = CreateSolidBrush(0x0000FF);
  SelectObject(dc, GetStockObject(SHIM_NULL_BRUSH));
  SelectObject(dc, pen);
  Rectangle(dc, 2, 2, 12, 12);  // outline only
  EXPECT_EQ(px(dc, 7, 7, 20), 0u);
  EXPECT_GT(px(dc, 7, 2, 20) & 0x00FF0000, 0x00400000u);  // a 1-unit stroke on the edge covers it partly
  SelectObject(dc, GetStockObject(SHIM_NULL_PEN));
  SelectObject(dc, brush);
  Rectangle(dc, 14, 14, 18, 18);  // fill only
  EXPECT_EQ(px(dc, 14, 14, 20), 0xFF0000FFu);
  EXPECT_EQ(px(dc, 18, 18, 20), 0u);
  SelectObject(dc, GetStockObject(SHIM_NULL_BRUSH));
  POINT tri[3] = {{0, 0}, {19, 0}, {0, 19}};
  SHIM_Polygon(dc, tri, 3);  // both null: nothing
  EXPECT_EQ(px(dc, 3, 14, 20), 0u);
  // A line of width 3 from (0, 0) to (10, 0) covers rows 0-2.
  HGDIOBJ thick = CreatePen(0, 3, 0x00FF00);
  SelectObject(dc, thick);
  MoveToEx(dc, 0, 0, nullptr);
  SHIM_LineTo(dc, 10, 0);
  EXPECT_EQ(px(dc, 5, 1, 20), 0xFF00FF00u);
  EXPECT_EQ(px(dc, 5, 2, 20), 0xFF00FF00u);
  POINT cur;
  MoveToEx(dc, 0, 0, &cur);
  EXPECT_EQ(cur.x, 10);
  EXPECT_EQ(cur.y, 0);
  POINT bez[5] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  PolyBezierTo(dc, bez, 5);
  MoveToEx(dc, 0, 0, &cur);
  EXPECT_EQ(cur.x, 3);
  SHIM_SetPixel(dc, 19, 10, 0x123456);
  EXPECT_NE(px(dc, 19, 10, 20), 0u);
  EXPECT_EQ(px(dc, 17, 10, 20), 0u);
  for (HGDIOBJ o : {pen, brush, thick}) DeleteObject(o);
  SHIM_DeleteGfxContext(dc);
}

TEST(Gdi, StretchBltClipsSourceAtAnyOffset) {
  HDC src = SHIM_CreateMemContext(nullptr, 20, 4);
  auto* s = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(src));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) s[y * 20 + x] = 0xFF000000u | (std::uint32_t)(x + 1);
  HDC dst = SHIM_CreateMemContext(nullptr, 40, 4);
  // sx = -10, sw = 20: the right half of the request lands at x + 10, 10 wide.
  StretchBlt(dst, 0, 0, 20, 4, src, -10, 0, 20, 4, 0);
  EXPECT_EQ(px(dst, 9, 0, 40), 0u);
  EXPECT_EQ(px(dst, 10, 0, 40), 0xFF000001u);
  EXPECT_EQ(px(dst, 19, 0, 40), 0xFF00000Au);
  EXPECT_EQ(px(dst, 20, 0, 40), 0u);
  // A source rectangle past the right edge is cut there, never read beyond.
  StretchBlt(dst, 30, 0, 10, 4, src, 15, 0, 10, 4, 0);
  EXPECT_EQ(px(dst, 30, 0, 40), 0xFF000010u);
  EXPECT_EQ(px(dst, 34, 0, 40), 0xFF000014u);
  EXPECT_EQ(px(dst, 35, 0, 40), 0u);
  // Wholly outside: nothing.
  StretchBlt(dst, 0, 0, 5, 4, src, 25, 0, 5, 4, 0);
  EXPECT_EQ(px(dst, 0, 0, 40), 0u);
  // Scaled by two without interpolation; blending by the source's alpha.
  BitBlt(dst, 0, 0, 40, 4, nullptr, 0, 0, 0);
  StretchBlt(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, 0);
  EXPECT_EQ(px(dst, 1, 1, 40), 0xFF000001u);
  EXPECT_EQ(px(dst, 2, 0, 40), 0xFF000002u);
  s[0] = 0x80FF0000u;  // half-transparent red, not premultiplied
  HGDIOBJ white = CreateSolidBrush(0xFFFFFF);
  RECT all{0, 0, 40, 4};
  SHIM_FillRect(dst, &all, white);
  BitBlt(dst, 0, 0, 1, 1, src, 0, 0, SHIM_ROP_BLEND);
  std::uint32_t v = px(dst, 0, 0, 40);
  EXPECT_EQ((v >> 16) & 255, 255u);
  EXPECT_NEAR((int)((v >> 8) & 255), 127, 2);
  DeleteObject(white);
  SHIM_DeleteGfxContext(src);
  SHIM_DeleteGfxContext(dst);
}

TEST(Gdi, BitmapsAndImageLists) {
  // 24-bit rows are 3 bytes a pixel: a 3 x 2 image reads exactly 18 bytes.
  unsigned char* rgb = static_cast<unsigned char*>(malloc(18));
  for (int i = 0; i < 18; ++i) rgb[i] = (unsigned char)(i * 10);
  HGDIOBJ bm = CreateBitmap(3, 2, 1, 24, rgb);
  free(rgb);
  ASSERT_NE(bm, nullptr);
  int wh[2] = {0, 0};
  EXPECT_EQ(GetObject(bm, 8, wh), 1);
  EXPECT_EQ(wh[0], 3);
  EXPECT_EQ(wh[1], 2);
  EXPECT_EQ(CreateBitmap(3, 2, 1, 16, nullptr), nullptr);
  HDC dc = SHIM_CreateMemContext(nullptr, 6, 4);
  RECT r{0, 0, 6, 4};
  DrawImageInRect(dc, bm, &r);
  EXPECT_EQ(px(dc, 5, 3, 6), 0xFF96A0AAu);  // the last pixel, bytes 150, 160, 170, scaled by two

  ICONINFO ii{TRUE, 0, 0, nullptr, bm};
  HGDIOBJ icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  HIMAGELIST list = ImageList_CreateEx();
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 0);
  EXPECT_EQ(ImageList_Add(list, bm, nullptr), 2);
  EXPECT_EQ(ImageList_Remove(list, 0), 1);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_EQ(ImageList_GetImage(list, 0), nullptr);
  EXPECT_EQ(ImageList_Remove(list, 2), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  DeleteObject(icon);
  DeleteObject(bm);
  SHIM_DeleteGfxContext(dc);
}

TEST(Gdi, NamedImageMagentaBecomesTransparent) {
  char dir[] = "/tmp/zqimg.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/m.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  d[0] = 0xFFFF00FF;  // magenta
  d[1] = 0xFF00FF00;  // green stays
  cairo_surface_mark_dirty(s);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  for (bool magenta : {false, true}) {
    HGDIOBJ img = LoadNamedImage(path.c_str(), magenta);
    ASSERT_NE(img, nullptr);
    auto* surf = static_cast<cairo_surface_t*>(GetNSImageFromHICON(img));
    auto* p = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surf));
    EXPECT_EQ(p[0], magenta ? 0u : 0xFFFF00FFu);
    EXPECT_EQ(p[1], 0xFF00FF00u);
    DeleteObject(img);
  }
  setenv("ZQ_VEXEL_RESOURCES", dir, 1);
  HGDIOBJ byName = LoadNamedImage("m", false);
  EXPECT_NE(byName, nullptr);
  DeleteObject(byName);
  EXPECT_EQ(LoadNamedImage("missing", false), nullptr);
  unlink(path.c_str());
  rmdir(dir);
}

// The pixels of a bitmap object, as cairo holds them (premultiplied 0xAARRGGBB).
std::vector<std::uint32_t> pixels_of(HGDIOBJ bm) {
  auto* surf = static_cast<cairo_surface_t*>(GetNSImageFromHICON(bm));
  if (!surf) return {};
  cairo_surface_flush(surf);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < cairo_image_surface_get_height(surf); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surf) +
                                                 (size_t)y * cairo_image_surface_get_stride(surf));
    out.insert(out.end(), row, row + cairo_image_surface_get_width(surf));
  }
  return out;
}

TEST(Gdi, NamedImagesInAnyFormatTheImageLibraryReads) {
  zqtest::TempDir dir("zqimg_");
  // A 2 x 2 BMP of 24 bits, rows bottom first, blue-green-red, padded to 4 bytes:
  // top row red, blue; bottom row green, white.
  const unsigned char bmp[] = {
      'B', 'M', 70,  0,   0,    0,    0, 0, 0,    0,    54, 0, 0, 0,  // file header
      40,  0,   0,   0,   2,    0,    0, 0, 2,    0,    0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
      16,  0,   0,   0,   0x13, 0x0B, 0, 0, 0x13, 0x0B, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  // info header
      0,   255, 0,   255, 255,  255,  0, 0,                                              // bottom row
      0,   0,   255, 255, 0,    0,    0, 0};                                             // top row
  std::string path = dir.Path() + "/pic.bmp";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bmp, 1, sizeof bmp, f);
  fclose(f);
  HGDIOBJ img = LoadNamedImage(path.c_str(), false);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(pixels_of(img), (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu}));
  DeleteObject(img);
  std::string text = dir.Path() + "/notes.bmp";
  f = fopen(text.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("not a picture", f);
  fclose(f);
  EXPECT_EQ(LoadNamedImage(text.c_str(), false), nullptr);
}

TEST(Gdi, BitmapsFromInterleavedAndPlanarSamples) {
  const unsigned char argb[8] = {255, 255, 0, 0, 128, 0, 0, 255};  // alpha, red, green, blue: red; blue at half alpha
  const unsigned char rgb[6] = {255, 0, 0, 0, 0, 255};
  const unsigned char argb_planes[8] = {255, 128, /*red*/ 255, 0, /*green*/ 0, 0, /*blue*/ 0, 255};
  const unsigned char rgb_planes[6] = {255, 0, 0, 0, 0, 255};
  const std::vector<std::uint32_t> red_and_blue{0xFFFF0000u, 0xFF0000FFu}, with_alpha{0xFFFF0000u, 0x80000080u};
  struct Case {
    const char* what;
    int planes, bits;
    const void* data;
    std::vector<std::uint32_t> expected;  // premultiplied
  } cases[] = {
      {"32 bits, one plane, alpha first", 1, 32, argb, with_alpha},
      {"24 bits, one plane", 1, 24, rgb, red_and_blue},
      {"32 bits in four planes, alpha first", 4, 32, argb_planes, with_alpha},
      {"24 bits in three planes", 3, 24, rgb_planes, red_and_blue},
  };
  for (const Case& c : cases) {
    HGDIOBJ bm = CreateBitmap(2, 1, c.planes, c.bits, c.data);
    ASSERT_NE(bm, nullptr) << c.what;
    EXPECT_EQ(pixels_of(bm), c.expected) << c.what;
    DeleteObject(bm);
  }
  EXPECT_EQ(CreateBitmap(2, 1, 1, 16, argb), nullptr) << "a depth without its red, green and blue samples";
}

}  // namespace

// A view's painting context reaches its procedure through GetDC during the
// paint only; ReleaseDC leaves it alive.
namespace {
HDC s_seen = nullptr;
LRESULT paintProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(h, msg, wp, lp);
  s_seen = GetDC(h);
  HGDIOBJ brush = CreateSolidBrush(0x00FF00);
  RECT r{0, 0, 2, 2};
  SHIM_FillRect(s_seen, &r, brush);
  DeleteObject(brush);
  ReleaseDC(h, s_seen);
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
  return 0;
}
TEST(Gdi, BlitsWithinOneContextReadTheSourceBeforeWriting) {
  // Rows of a 3 x 6 context hold 1..6; each case copies overlapping rectangles.
  struct Case {
    const char* what;
    int x, y, w, h, sx, sy, sw, sh;
    std::vector<std::uint32_t> rows;
  } cases[] = {
      {"scroll down by one row", 0, 1, 3, 5, 0, 0, 3, 5, {1, 1, 2, 3, 4, 5}},
      {"scroll up by one row", 0, 0, 3, 5, 0, 1, 3, 5, {2, 3, 4, 5, 6, 6}},
      {"two rows stretched over four below them", 0, 2, 3, 4, 0, 1, 3, 2, {1, 2, 2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    HDC dc = SHIM_CreateMemContext(nullptr, 3, 6);
    auto* p = static_cast<std::uint32_t*>(SHIM_GetCtxFrameBuffer(dc));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 3; ++x) p[y * 3 + x] = 0xFF000000u | (std::uint32_t)(y + 1);
    if (c.w == c.sw && c.h == c.sh)
      BitBlt(dc, c.x, c.y, c.w, c.h, dc, c.sx, c.sy, 0);
    else
      StretchBlt(dc, c.x, c.y, c.w, c.h, dc, c.sx, c.sy, c.sw, c.sh, 0);
    std::vector<std::uint32_t> rows;
    for (int y = 0; y < 6; ++y) {
      rows.push_back(px(dc, 0, y, 3) & 0xFFFFFF);
      EXPECT_EQ(px(dc, 2, y, 3), px(dc, 0, y, 3)) << c.what << ", row " << y;
    }
    EXPECT_EQ(rows, c.rows) << c.what;
    SHIM_DeleteGfxContext(dc);
  }
}

}  // namespace

TEST(Gdi, GetDCGivesThePaintingContext) {
  HWND v = ShimView_Create(nullptr, paintProc, 0);
  ASSERT_NE(v, nullptr);
  HDC paint = SHIM_CreateMemContext(nullptr, 4, 4);
  ShimView_Paint(v, paint, 0, 0, 4, 4);
  EXPECT_EQ(s_seen, paint);
  EXPECT_EQ(px(paint, 1, 1, 4), 0xFF00FF00u);
  EXPECT_EQ(GetDC(v), nullptr);  // outside a paint nothing can draw into a window
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(SHIM_IsRetinaHWND(v), 0);  // no widget without the GTK platform
  EXPECT_EQ(SHIM_IsRetinaDC(paint), 0);
  cairo_surface_t* hidpi = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_set_device_scale(hidpi, 2, 2);
  cairo_t* cr = cairo_create(hidpi);
  HDC over = SHIM_CreateGfxContext(cr);
  EXPECT_EQ(SHIM_IsRetinaDC(over), 1);
  SHIM_DeleteGfxContext(over);
  cairo_destroy(cr);
  cairo_surface_destroy(hidpi);
  SHIM_DeleteGfxContext(paint);
  ShimWindow_Release(v);  // a view without a parent is held by its creator alone
}
