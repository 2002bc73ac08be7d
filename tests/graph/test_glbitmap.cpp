// Framebuffer bitmaps under a real OpenGL context: what is drawn on the card
// reads back word for word, and matches the same drawing done in memory.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gl_fixture.h"
#include "pix/gl/glbitmap.h"
#include "pix/gl/glsysbitmap.h"
#include "pix/pix.h"
#include "pix/sys/cachedfont.h"
#include "shim/gdi.h"
#include "shim/text.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {

// A deterministic pattern with every channel and alpha value in use.
void fillPattern(PIX_IBitmap* bm, unsigned seed) {
  PIX_pixel* p = bm->getBits();
  for (int y = 0; y < bm->getHeight(); y++)
    for (int x = 0; x < bm->getWidth(); x++)
      p[y * bm->getRowSpan() + x] = (PIX_pixel)((x * 73856093u) ^ (y * 19349663u) ^ seed) * 2654435761u;
}

// A memory raster and a framebuffer bitmap of one size given the same pattern.
void fillTwins(PIX_IBitmap* mem, PIX_IBitmap* card, unsigned seed) {
  PIX_MemBitmap pattern(mem->getWidth(), mem->getHeight(), 4);
  fillPattern(&pattern, seed);
  PIX_Copy(mem, &pattern);
  PIX_Blit(card, &pattern, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
}

// Largest per-channel difference between two rasters of one size, and where.
int maxChannelDiff(PIX_IBitmap* a, PIX_IBitmap* b, std::string* where = nullptr) {
  int worst = 0;
  for (int y = 0; y < a->getHeight(); y++)
    for (int x = 0; x < a->getWidth(); x++) {
      PIX_pixel pa = a->getBits()[y * a->getRowSpan() + x], pb = b->getBits()[y * b->getRowSpan() + x];
      for (int s = 0; s < 32; s += 8) {
        int d = std::abs((int)((pa >> s) & 255) - (int)((pb >> s) & 255));
        if (d > worst) {
          worst = d;
          if (where) *where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
    }
  return worst;
}

using GLBitmapTest = GLContextTest;

TEST_F(GLBitmapTest, ClearedBitmapReadsBackEverywhere) {
  PIX_GL_SysBitmap bm(0, 0);
  EXPECT_EQ(bm.GetFBOTex(), 0u);
  ASSERT_TRUE(bm.resize(37, 21));
  EXPECT_NE(bm.GetFBOTex(), 0u);
  PIX_Clear(&bm, 0xFF00FF00);
  PIX_pixel* p = bm.getBits();
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 37; x++) ASSERT_EQ(p[y * bm.getRowSpan() + x], 0xFF00FF00u) << x << ", " << y;
  // Channels by meaning: red stays red, blue stays blue.
  PIX_Clear(&bm, 0xFFFF0000);
  EXPECT_EQ(PIX_GetPixel(&bm, 3, 4), 0xFFFF0000u);
  unsigned char rgba[4];
  glReadPixels(3, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[2], 0);
  // The window layer's context sees the card's pixels too.
  PIX_Clear(&bm, 0xFF0000FF);
  HDC dc = bm.getDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(((const PIX_pixel*)SHIM_GetCtxFrameBuffer(dc))[5], 0xFF0000FFu);
}

TEST_F(GLBitmapTest, FirstResizeBindsFramebufferWithPixelProjection) {
  PIX_GL_MemBitmap bm(0, 0);
  glMatrixMode(GL_TEXTURE);
  ASSERT_TRUE(bm.resize(40, 30));
  EXPECT_FALSE(bm.resize(40, 30));
  GLint viewport[4], bound = 0, mode = 0, stencil = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
  EXPECT_NE(bound, 0);
  EXPECT_EQ(mode, GL_TEXTURE) << "the matrix mode is left as it was";
  EXPECT_GE(stencil, 8) << "vector fills need a stencil buffer";
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(GLBitmapTest, ResizeKeepsTopLeftContent) {
  PIX_GL_SysBitmap bm(0, 0);
  bm.resize(20, 10);
  PIX_Clear(&bm, 0xFF0000FF);
  PIX_FillRect(&bm, 0, 0, 5, 3, 0xFFFF0000, 1.0f, PIX_COMBINE_COPY);
  ASSERT_TRUE(bm.resize(30, 6));
  EXPECT_EQ(PIX_GetPixel(&bm, 4, 2), 0xFFFF0000u);
  EXPECT_EQ(PIX_GetPixel(&bm, 19, 5), 0xFF0000FFu);
  EXPECT_EQ(PIX_GetPixel(&bm, 25, 5), 0u) << "new pixels are transparent black";
  // Drawing on the card after the resize starts from the kept image.
  PIX_FillRect(&bm, 10, 0, 2, 2, 0xFF00FF00, 1.0f, PIX_COMBINE_COPY);
  EXPECT_EQ(PIX_GetPixel(&bm, 4, 2), 0xFFFF0000u);
  EXPECT_EQ(PIX_GetPixel(&bm, 10, 1), 0xFF00FF00u);
}

TEST_F(GLBitmapTest, CopyBlitReadsBackWordForWordAtAnyWidth) {
  for (int w : {1, 3, 5, 821}) {
    SCOPED_TRACE("width " + std::to_string(w));
    PIX_MemBitmap src(w, 9, 4);
    fillPattern(&src, (unsigned)w);
    PIX_GL_SysBitmap dst(0, 0);
    dst.resize(w, 9);
    PIX_Clear(&dst, 0);
    PIX_Blit(&dst, &src, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
    EXPECT_EQ(maxChannelDiff(&dst, &src), 0);
    EXPECT_EQ(PIX_GetPixel(&dst, w - 1, 8), src.getBits()[8 * src.getRowSpan() + w - 1]);

    // A source rectangle with an offset, and a framebuffer source.
    PIX_MemBitmap want(w, 9, 4);
    PIX_Copy(&want, &dst);
    PIX_Blit(&want, &src, 0, 2, 0, 1, w, 5, 1.0f, PIX_COMBINE_COPY);
    PIX_Blit(&dst, &src, 0, 2, 0, 1, w, 5, 1.0f, PIX_COMBINE_COPY);
    EXPECT_EQ(maxChannelDiff(&dst, &want), 0);
    PIX_GL_MemBitmap copy(w, 9);
    PIX_Clear(&copy, 0xFF123456);
    PIX_Blit(&copy, &dst, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
    EXPECT_EQ(maxChannelDiff(&copy, &want), 0);
  }
}

// One operation done on the card and in memory from the same start.
struct Op {
  const char* name;
  std::function<void(PIX_IBitmap*, PIX_IBitmap*)> draw;  // (target, source raster)
  int tolerance = 1;                                     // per channel
};

TEST_F(GLBitmapTest, CardDrawingMatchesMemoryDrawing) {
  const int W = 61, H = 47;
  const std::vector<Op> ops = {
      {"fill copy", [](PIX_IBitmap* d, PIX_IBitmap*) { PIX_FillRect(d, 5, 7, 30, 20, 0x80336699, 1.0f, 0); }},
      {"fill copy half", [](PIX_IBitmap* d, PIX_IBitmap*) { PIX_FillRect(d, -5, 7, 30, 60, 0xFF336699, 0.5f, 0); }},
      {"fills of negative or vast size",
       [](PIX_IBitmap* d, PIX_IBitmap*) {
         PIX_FillRect(d, 30, 20, -10, -8, 0xFFFFFFFF, 1.0f, 0);
         PIX_FillRect(d, 40, 10, 2147483647, 5, 0xFF00FF00, 1.0f, 0);
       }},
      {"fill source alpha",
       [](PIX_IBitmap* d, PIX_IBitmap*) { PIX_FillRect(d, 10, 10, 40, 20, 0xFFC08040, 1.0f, PIX_COMBINE_SRCALPHA); }},
      {"put pixels",
       [](PIX_IBitmap* d, PIX_IBitmap*) {
         for (int i = 0; i < 40; i++) PIX_PutPixel(d, i, (i * 7) % H, 0xFF00FFFF, 1.0f, 0);
       }},
      {"horizontal and vertical lines",
       [](PIX_IBitmap* d, PIX_IBitmap*) {
         PIX_Line(d, 3, 5, 50, 5, 0xFFFFFFFF, 1.0f, 0, false);
         PIX_Line(d, 40, 2, 40, 30, 0xFF0000FF, 1.0f, 0, false);
       }},
      {"blit copy", [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 7, 3, 2, 4, 30, 25, 1.0f, 0); }},
      {"blit copy half", [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 7, 3, 2, 4, 30, 25, 0.5f, 0); }},
      // Memory mixes by (255 - alpha) / 256 and truncates; the card rounds.
      {"blit source alpha",
       [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 0, 0, nullptr, 1.0f, PIX_COMBINE_SRCALPHA); }, 2},
      {"blit source alpha half",
       [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 3, 1, nullptr, 0.5f, PIX_COMBINE_SRCALPHA); }, 2},
      {"scaled blit doubling",
       [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_ScaledBlit(d, s, 4, 6, 40, 30, 3.0f, 2.0f, 20.0f, 15.0f, 1.0f, 0); }},
      {"scaled blit mirrored, reaching past the source",
       [](PIX_IBitmap* d, PIX_IBitmap* s) {
         PIX_ScaledBlit(d, s, 4, 6, 40, 30, 70.0f, 52.0f, -20.0f, -15.0f, 1.0f, 0);
       }},
      // A zero width reads one column, none at a whole position.
      {"scaled blit of a zero source width",
       [](PIX_IBitmap* d, PIX_IBitmap* s) {
         PIX_ScaledBlit(d, s, 4, 6, 20, 30, 3.5f, 2.0f, 0.0f, 15.0f, 1.0f, 0);
         PIX_ScaledBlit(d, s, 30, 6, 20, 30, 9.0f, 2.0f, 0.0f, 15.0f, 1.0f, 0);
       }},
      // Whole positions of 32 and more, where a float sum rounds up a column.
      {"scaled blit of a zero source width or height far into the source",
       [](PIX_IBitmap* d, PIX_IBitmap* s) {
         PIX_ScaledBlit(d, s, 4, 6, 20, 30, 40.0f, 2.0f, 0.0f, 15.0f, 1.0f, 0);
         PIX_ScaledBlit(d, s, 30, 6, 20, 30, 2.0f, 33.0f, 15.0f, 0.0f, 1.0f, 0);
         PIX_ScaledBlit(d, s, 10, 20, 20, 10, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 0);
       }},
      // Far corners lose the card's precision: the part inside is drawn all the same.
      {"scaled blits reaching far outside",
       [](PIX_IBitmap* d, PIX_IBitmap* s) {
         PIX_ScaledBlit(d, s, -2000000000, 3, 2000000030, 20, 0.0f, 0.0f, 30.0f, 20.0f, 1.0f, 0);
         PIX_ScaledBlit(d, s, 35, -2000000000, 20, 2000000030, 0.0f, 0.0f, 20.0f, 30.0f, 1.0f, 0);
         PIX_ScaledBlit(d, s, 40, 30, 2147483647, -2147483647 - 1, 0.0f, 0.0f, 30.0f, 20.0f, 1.0f, 0);
       }},
  };
  PIX_MemBitmap src(W, H, 4);
  fillPattern(&src, 7u);
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    PIX_MemBitmap mem(W, H, 4);
    PIX_Clear(&mem, 0xFF203040);
    PIX_GL_SysBitmap card(0, 0);
    card.resize(W, H);
    PIX_Clear(&card, 0xFF203040);
    op.draw(&mem, &src);
    op.draw(&card, &src);
    std::string where;
    EXPECT_LE(maxChannelDiff(&card, &mem, &where), op.tolerance) << "at " << where;
  }
}

// A negative source width or height reads the source backwards: the
// destination shows it mirrored, at any scale, from memory or from the card.
TEST_F(GLBitmapTest, ScaledBlitOfANegativeSourceSizeDrawsTheSourceMirrored) {
  const int W = 12, H = 9;
  PIX_MemBitmap src(W, H, 4);
  fillPattern(&src, 5u);
  PIX_GL_MemBitmap cardSrc(W, H);
  PIX_Blit(&cardSrc, &src, 0, 0, nullptr, 1.0f, 0);
  struct Case {
    bool flipX, flipY;
    int scale;
  };
  for (PIX_IBitmap* from : {(PIX_IBitmap*)&src, (PIX_IBitmap*)&cardSrc}) {
    for (Case c : {Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 2}}) {
      SCOPED_TRACE(std::string(from == &src ? "memory" : "card") + " source, mirrored" + (c.flipX ? " in x" : "") +
                   (c.flipY ? " in y" : "") + ", scale " + std::to_string(c.scale));
      PIX_GL_MemBitmap card(W * c.scale, H * c.scale);
      PIX_Clear(&card, 0);
      PIX_ScaledBlit(&card, from, 0, 0, W * c.scale, H * c.scale, c.flipX ? W : 0, c.flipY ? H : 0, c.flipX ? -W : W,
                     c.flipY ? -H : H, 1.0f, 0);
      int wrong = 0;
      for (int y = 0; y < H * c.scale; y++)
        for (int x = 0; x < W * c.scale; x++) {
          int sx = x / c.scale, sy = y / c.scale;
          PIX_pixel want = PIX_GetPixel(&src, c.flipX ? W - 1 - sx : sx, c.flipY ? H - 1 - sy : sy);
          if (PIX_GetPixel(&card, x, y) != want && wrong++ == 0)
            ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << ")";
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(GLBitmapTest, ScaledBlitClipsSourceAndKeepsSourceFiltering) {
  PIX_MemBitmap src(8, 8, 4);
  fillPattern(&src, 3u);
  // Half of the source rectangle lies left of the source: only the right half
  // of the destination gets pixels, as in memory.
  PIX_MemBitmap mem(16, 16, 4);
  PIX_GL_MemBitmap card(16, 16);
  PIX_Clear(&mem, 0);
  PIX_Clear(&card, 0);
  PIX_ScaledBlit(&mem, &src, 0, 0, 16, 16, -4.0f, 0.0f, 8.0f, 8.0f, 1.0f, 0);
  PIX_ScaledBlit(&card, &src, 0, 0, 16, 16, -4.0f, 0.0f, 8.0f, 8.0f, 1.0f, 0);
  EXPECT_EQ(PIX_GetPixel(&card, 3, 3), 0u);
  EXPECT_LE(maxChannelDiff(&card, &mem), 1);

  // A bilinear blit from a framebuffer source leaves its texture nearest.
  PIX_GL_MemBitmap gsrc(8, 8);
  PIX_Blit(&gsrc, &src, 0, 0, nullptr, 1.0f, 0);
  PIX_ScaledBlit(&card, &gsrc, 0, 0, 16, 16, 0.0f, 0.0f, 8.0f, 8.0f, 1.0f, PIX_FILTER_BILINEAR);
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, gsrc.GetFBOTex());
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &filter);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(GLBitmapTest, TakesEveryOperationButLeavesCurvesAndGlyphsToMemory) {
  PIX_GL_MemBitmap bm(4, 4);
  for (int op = 0; op <= 16; op++)
    EXPECT_EQ(bm.Extended(PIX_EXT_SUPPORTS, (void*)(INT_PTR)op) != 0, op >= 1 && op <= 15) << "op " << op;
  PIX_Clear(&bm, 0xFF000000);
  PIX_Ext_DrawCBezier_acceldata curve{0, 0, 1, 1, 2, 2, 3, 3, 0xFFFFFFFF, 1.0f, 0, false, 10.0};
  PIX_Ext_DrawGlyph_acceldata glyph{0, 0, 0xFFFFFFFF, nullptr, 0, 0, 1.0f, 0};
  EXPECT_EQ(bm.Extended(PIX_EXT_DRAWCBEZIER, &curve), 0);
  EXPECT_EQ(bm.Extended(PIX_EXT_DRAWGLYPH, &glyph), 0);
  // So a glyph is drawn in memory on the mirror, after the card's copy.
  const unsigned char coverage[4] = {255, 255, 255, 255};
  PIX_DrawGlyph(&bm, 1, 1, 0xFFFFFFFF, coverage, 2, 2, 1.0f, 0);
  EXPECT_EQ(PIX_GetPixel(&bm, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(PIX_GetPixel(&bm, 0, 0), 0xFF000000u);
  // A second glyph over the mirror that is current, then card drawing: all stay.
  PIX_DrawGlyph(&bm, 0, 0, 0xFF00FF00, coverage, 1, 1, 1.0f, 0);
  PIX_FillRect(&bm, 3, 3, 1, 1, 0xFFFF0000, 1.0f, 0);
  EXPECT_EQ(PIX_GetPixel(&bm, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PIX_GetPixel(&bm, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(PIX_GetPixel(&bm, 3, 3), 0xFFFF0000u);
}

// The pixels of a raster whose colour is not `background`, as a picture of
// rows ('#' covered, '.' not).
std::vector<std::string> coverageOf(PIX_IBitmap* bm, PIX_pixel background) {
  std::vector<std::string> rows;
  for (int y = 0; y < bm->getHeight(); y++) {
    std::string row;
    for (int x = 0; x < bm->getWidth(); x++) row += PIX_GetPixel(bm, x, y) == background ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(GLBitmapTest, TriangleCoversThePixelCentresInsideIt) {
  // The edge from (8, 0) to (0, 4) passes no pixel centre, so coverage is
  // exactly the centres (x + 0.5, y + 0.5) with x + 2y < 6.5.
  const std::vector<std::string> wedge = {"#######...", "#####.....", "###.......",
                                          "#.........", "..........", ".........."};
  PIX_GL_MemBitmap bm(10, 6);
  PIX_Clear(&bm, 0xFF000000);
  PIX_Ext_DrawTriangle_params opaque{1.0f};
  // Fractions of a pixel are cut off the vertices.
  PIX_Ext_DrawTriangle_acceldata tri{&opaque, 1.0, 0.0, 0.0, {0.9f, 8.7f, 0.2f}, {0.5f, 0.99f, 4.6f}};
  ASSERT_NE(bm.Extended(PIX_EXT_DRAWTRIANGLE, &tri), 0);
  EXPECT_EQ(coverageOf(&bm, 0xFF000000), wedge);
  EXPECT_EQ(PIX_GetPixel(&bm, 2, 1), 0xFFFF0000u);

  // Half over opaque blue: the colours mix and the pixel stays opaque; half
  // over transparent black: half the colour with half the alpha.
  PIX_Ext_DrawTriangle_params half{0.5f};
  PIX_Ext_DrawTriangle_acceldata halfGreen{&half, 0.0, 1.0, 0.0, {0, 8, 0}, {0, 0, 4}};
  for (PIX_pixel ground : {0xFF0000FFu, 0x00000000u}) {
    PIX_Clear(&bm, ground);
    ASSERT_NE(bm.Extended(PIX_EXT_DRAWTRIANGLE, &halfGreen), 0);
    PIX_pixel p = PIX_GetPixel(&bm, 1, 1);
    EXPECT_NEAR(PIX_GETG(p), 128, 1);
    EXPECT_NEAR(PIX_GETB(p), PIX_GETB(ground) / 2, 1);
    EXPECT_NEAR(PIX_GETA(p), ground ? 255 : 128, 1);
    EXPECT_EQ(PIX_GetPixel(&bm, 9, 5), ground);
  }

  // Through a view: placed at the view's corner and cut at its edges.
  PIX_Clear(&bm, 0xFF000000);
  PIX_GL_SubBitmap view(&bm, 2, 1, 5, 3);
  ASSERT_NE(view.Extended(PIX_EXT_DRAWTRIANGLE, &tri), 0);
  EXPECT_EQ(coverageOf(&bm, 0xFF000000), (std::vector<std::string>{"..........", "..#####...", "..#####...",
                                                                   "..###.....", "..........", ".........."}));
}

// A view onto a framebuffer bitmap as the source of blits into another: the
// card's result is the one memory gives for a view onto the same pixels.
TEST_F(GLBitmapTest, BlitsFromAViewMatchMemory) {
  const int W = 48, H = 40;
  PIX_MemBitmap memParent(W, H, 4);
  PIX_GL_MemBitmap cardParent(W, H);
  fillTwins(&memParent, &cardParent, 5u);
  PIX_GL_SubBitmap memView(&memParent, 9, 7, 24, 20), cardView(&cardParent, 9, 7, 24, 20);
  PIX_GL_SubBitmap memInner(&memView, 3, 2, 12, 10), cardInner(&cardView, 3, 2, 12, 10);

  const std::vector<Op> ops = {
      {"blit", [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 4, 3, nullptr, 1.0f, 0); }, 0},
      {"blit of a part", [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 0, 0, 5, 4, 30, 30, 1.0f, 0); }, 0},
      {"blit source alpha",
       [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_Blit(d, s, 2, 2, nullptr, 0.5f, PIX_COMBINE_SRCALPHA); }, 2},
      {"scaled blit doubling",
       [](PIX_IBitmap* d, PIX_IBitmap* s) { PIX_ScaledBlit(d, s, 1, 2, 32, 30, 2, 1, 16, 15, 1.0f, 0); }, 0},
  };
  const struct {
    const char* name;
    PIX_IBitmap *mem, *card;
  } sources[] = {{"view", &memView, &cardView}, {"view of a view", &memInner, &cardInner}};
  for (const auto& src : sources) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(src.name) + ", " + op.name);
      PIX_MemBitmap mem(W, H, 4);
      PIX_Clear(&mem, 0xFF203040);
      PIX_GL_MemBitmap card(W, H);
      PIX_Clear(&card, 0xFF203040);
      op.draw(&mem, src.mem);
      op.draw(&card, src.card);
      std::string where;
      EXPECT_LE(maxChannelDiff(&card, &mem, &where), op.tolerance) << "at " << where;
    }
  }

  // Filtering stops at the view's edges: the view scales as a raster of its
  // own pixels does, with nothing of the parent's pixels around it.
  PIX_MemBitmap own(24, 20, 4);
  PIX_Blit(&own, &memParent, 0, 0, 9, 7, 24, 20, 1.0f, 0);
  PIX_GL_MemBitmap fromView(W, H), fromOwn(W, H);
  for (PIX_GL_MemBitmap* card : {&fromView, &fromOwn}) {
    PIX_Clear(card, 0xFF203040);
    PIX_ScaledBlit(card, card == &fromView ? (PIX_IBitmap*)&cardView : &own, 0, 0, 46, 38, 0.0f, 0.0f, 24.0f, 20.0f,
                   1.0f, PIX_FILTER_BILINEAR);
  }
  std::string where;
  EXPECT_LE(maxChannelDiff(&fromView, &fromOwn, &where), 1) << "at " << where;
}

TEST_F(GLBitmapTest, CardColourAlphaIsLimitedNotWrapped) {
  PIX_GL_MemBitmap bm(4, 4);
  PIX_Clear(&bm, 0xFF000000);
  // Straight to the hook: an over-strong weight draws fully, not at 382 & 255.
  PIX_Ext_FillRect_acceldata fill{0, 0, 4, 4, 0xFFFF0000, 1.5f, PIX_COMBINE_ADD};
  ASSERT_NE(bm.Extended(PIX_EXT_FILLRECT, &fill), 0);
  EXPECT_EQ(PIX_GetPixel(&bm, 1, 1) & 0x00FFFFFF, 0x00FF0000u);
}

TEST_F(GLBitmapTest, WindowBlitShowsTheImageUpright) {
  PIX_GL_MemBitmap bm(16, 16);
  PIX_Clear(&bm, 0xFF0000FF);
  PIX_FillRect(&bm, 0, 0, 16, 4, 0xFFFF0000, 1.0f, 0);  // the first rows: red
  PIX_Ext_WindowBlit_data blit{nullptr, 0, 0, 0, 0, 16, 16, nullptr};
  ASSERT_NE(bm.Extended(PIX_EXT_WINDOWBLIT, &blit), 0);
  unsigned char top[4], bottom[4];
  glReadBuffer(GL_BACK);
  glReadPixels(8, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
  glReadPixels(8, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
  EXPECT_EQ(top[0], 255) << "row 0 at the top, red";
  EXPECT_EQ(top[2], 0);
  EXPECT_EQ(bottom[2], 255) << "blue below";
}

TEST_F(GLBitmapTest, LostFramebufferFallsBackToMemory) {
  PIX_GL_MemBitmap bm(0, 0);
  bm.resize(8, 8);
  GLint fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
  PIX_Clear(&bm, 0xFF0000FF);
  bm.getBits();  // the mirror now holds the blue image
  GLuint name = (GLuint)fbo;
  glDeleteFramebuffersEXT(1, &name);  // the framebuffer is gone behind the bitmap's back
  PIX_FillRect(&bm, 0, 0, 4, 4, 0xFFFF0000, 1.0f, 0);
  EXPECT_EQ(bm.GetFBOTex(), 0u);
  EXPECT_EQ(PIX_GetPixel(&bm, 1, 1), 0xFFFF0000u) << "the fill is drawn in memory";
  EXPECT_EQ(PIX_GetPixel(&bm, 6, 6), 0xFF0000FFu);
}

TEST_F(GLBitmapTest, SubBitmapDrawsInsideItsRectangle) {
  PIX_GL_MemBitmap parent(20, 20);
  PIX_Clear(&parent, 0xFF000000);
  PIX_GL_SubBitmap sub(&parent, 5, 6, 8, 4);
  PIX_FillRect(&sub, -10, -10, 100, 100, 0xFFFFFFFF, 1.0f, 0);
  PIX_Clear(&sub, 0xFF00FF00);
  EXPECT_EQ(PIX_GetPixel(&parent, 5, 6), 0xFF00FF00u);
  EXPECT_EQ(PIX_GetPixel(&parent, 12, 9), 0xFF00FF00u);
  EXPECT_EQ(PIX_GetPixel(&parent, 4, 6), 0xFF000000u);
  EXPECT_EQ(PIX_GetPixel(&parent, 13, 9), 0xFF000000u);
  EXPECT_EQ(PIX_GetPixel(&parent, 5, 10), 0xFF000000u);
  EXPECT_EQ(PIX_GetPixel(&sub, 0, 0), 0xFF00FF00u);
}

// A view that reaches past its parent, over a raster in memory (no card
// needed): what it reads and what is drawn into it stay within the parent's
// pixels; a view whose corner lies outside has none.
TEST(GLSubBitmap, AViewLargerThanItsParentStaysInsideIt) {
  const int PW = 8, PH = 6;  // row span 8: one pixel past a row is the next row's first
  PIX_MemBitmap parent(PW, PH, 4);
  auto numbered = [](int x, int y) { return (PIX_pixel)(0xFF000000u | (unsigned)(y * 16 + x)); };
  auto fillNumbered = [&] {
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++) parent.getBits()[y * parent.getRowSpan() + x] = numbered(x, y);
  };
  const PIX_pixel ground = 0xFF123456;
  const struct {
    const char* name;
    int x, y, w, h;
    int insideW, insideH;  // the part of the view that lies in the parent
  } cases[] = {
      {"past the right edge", 5, 1, 6, 2, 3, 2},
      {"past the bottom", 2, 3, 3, 9, 3, 3},
      {"past both", 5, 3, 6, 5, 3, 3},
      {"larger on every side", 0, 0, 40, 30, PW, PH},
      {"corner left of the parent", -2, 1, 6, 2, 0, 0},
      {"corner above the parent", 1, -1, 3, 3, 0, 0},
      {"corner right of the parent", PW, 0, 3, 3, 0, 0},
      {"corner below the parent", 0, PH, 3, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fillNumbered();
    PIX_GL_SubBitmap view(&parent, c.x, c.y, c.w, c.h);
    EXPECT_EQ(view.getWidth(), c.insideW);
    EXPECT_EQ(view.getHeight(), c.insideH);
    if (c.insideW == 0) {
      EXPECT_EQ(view.getBits(), nullptr);
    }

    // Read: the view blitted whole gives the parent's pixels of the inside
    // part and nothing beyond.
    PIX_MemBitmap dest(48, 36, 4);
    PIX_Clear(&dest, ground);
    PIX_Blit(&dest, &view, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
    PIX_ScaledBlit(&dest, &view, 0, 0, 2 * c.w, 2 * c.h, 0.0f, 0.0f, (float)c.w, (float)c.h, 1.0f, 0);
    int wrong = 0;
    for (int y = 0; y < 36; y++)
      for (int x = 0; x < 48; x++) {
        bool inside = x < 2 * c.insideW && y < 2 * c.insideH;
        PIX_pixel want = inside ? numbered(c.x + x / 2, c.y + y / 2) : ground;
        wrong += PIX_GetPixel(&dest, x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << "pixels of the scaled blit that are not the view's";

    // Write: a fill of the whole view changes exactly its inside part.
    PIX_FillRect(&view, 0, 0, c.w, c.h, 0xFFFFFFFF, 1.0f, PIX_COMBINE_COPY);
    wrong = 0;
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++) {
        bool inside = c.insideW > 0 && x >= c.x && x < c.x + c.insideW && y >= c.y && y < c.y + c.insideH;
        wrong += PIX_GetPixel(&parent, x, y) != (inside ? 0xFFFFFFFFu : numbered(x, y));
      }
    EXPECT_EQ(wrong, 0) << "pixels of the parent the fill got wrong";
  }
}

TEST_F(GLBitmapTest, BlitFromAViewOfItselfMatchesMemory) {
  // The source's texture is the one being drawn into: the card cannot read
  // and write it at once, so the copy is made as in memory.
  const int W = 40, H = 30;
  PIX_MemBitmap mem(W, H, 4);
  PIX_GL_MemBitmap card(W, H);
  fillTwins(&mem, &card, 11u);
  PIX_MemBitmap memCopy(W, H, 4);
  PIX_Copy(&memCopy, &mem);
  PIX_Blit(&mem, &memCopy, 6, 3, 0, 0, 25, 20, 1.0f, PIX_COMBINE_COPY);
  PIX_GL_SubBitmap view(&card, 0, 0, 25, 20);
  PIX_Blit(&card, &view, 6, 3, nullptr, 1.0f, PIX_COMBINE_COPY);
  std::string where;
  EXPECT_EQ(maxChannelDiff(&card, &mem, &where), 0) << "at " << where;
}

TEST_F(GLBitmapTest, ConcaveVectorFillUsesTheBitmapsStencil) {
  // The graph's path: clear the bitmap, then let the vector layer render into
  // its framebuffer. Without a stencil buffer a concave fill would cover its
  // whole bounding box.
  const int W = 100, H = 80;
  PIX_GL_MemBitmap fb(0, 0);
  fb.resize(W, H);
  PIX_Clear(&fb, 0xFF000000);
  VXcontext* vg = vxCreateGL2(VX_CREATE_ANTIALIAS | VX_CREATE_STENCIL_STROKES | VX_CREATE_NO_CONVEX_FRINGE);
  ASSERT_NE(vg, nullptr);
  vxBeginFrame(vg, W, H, 1.0f);
  vxBeginPath(vg);  // a "U": concave, its notch between the arms
  vxMoveTo(vg, 10, 10);
  vxLineTo(vg, 10, 70);
  vxLineTo(vg, 90, 70);
  vxLineTo(vg, 90, 10);
  vxLineTo(vg, 70, 10);
  vxLineTo(vg, 70, 50);
  vxLineTo(vg, 30, 50);
  vxLineTo(vg, 30, 10);
  vxClosePath(vg);
  vxFillColor(vg, vxRGBA(255, 255, 255, 255));
  vxFill(vg);
  vxEndFrame(vg);
  vxDeleteGL2(vg);
  // The vector layer's y runs from the framebuffer's top: CPU row H - 1 - y.
  auto at = [&](int x, int y) { return PIX_GetPixel(&fb, x, H - 1 - y); };
  EXPECT_EQ(at(20, 30), 0xFFFFFFFFu) << "left arm";
  EXPECT_EQ(at(80, 30), 0xFFFFFFFFu) << "right arm";
  EXPECT_EQ(at(50, 60), 0xFFFFFFFFu) << "base";
  EXPECT_EQ(at(50, 30), 0xFF000000u) << "notch";
}

// Views of views: an operation is cut to the innermost rectangle (and to a
// clip set on the bitmap), and every clip is as before afterwards, so drawing
// on the whole bitmap reaches all of it again.
TEST_F(GLBitmapTest, NestedViewsClipToTheInnermostAndRestoreTheClip) {
  const int W = 20, H = 20;
  PIX_MemBitmap mem(W, H, 4);
  PIX_GL_MemBitmap card(W, H);
  PIX_GL_SubBitmap memOuter(&mem, 2, 3, 12, 13), cardOuter(&card, 2, 3, 12, 13);
  PIX_GL_SubBitmap memInner(&memOuter, 3, 2, 4, 4), cardInner(&cardOuter, 3, 2, 4, 4);
  PIX_GL_SubBitmap memDeep(&memInner, 1, 1, 9, 9), cardDeep(&cardInner, 1, 1, 9, 9);
  const struct {
    const char* name;
    PIX_IBitmap *mem, *card;
  } views[] = {{"view of a view", &memInner, &cardInner}, {"three levels", &memDeep, &cardDeep}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    PIX_Clear(&mem, 0xFF000000);
    PIX_Clear(&card, 0xFF000000);
    for (PIX_IBitmap* target : {v.mem, v.card}) PIX_FillRect(target, -50, -50, 100, 100, 0xFFFFFFFF, 1.0f, 0);
    std::string where;
    EXPECT_EQ(maxChannelDiff(&card, &mem, &where), 0) << "at " << where;
    EXPECT_EQ(PIX_GetPixel(&card, 7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(PIX_GetPixel(&card, 9, 9), 0xFF000000u) << "outside the innermost rectangle";
    PIX_FillRect(&card, 0, 0, W, H, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(coverageOf(&card, 0xFF0000FF), std::vector<std::string>(H, std::string(W, '.')))
        << "a fill of the whole bitmap after the view's";
  }

  // A clip set on the bitmap cuts the view's operation too and stays set.
  PIX_Clear(&card, 0xFF000000);
  PIX_Ext_SetClip_data left{0, 0, 7, H};
  ASSERT_NE(card.Extended(PIX_EXT_SETCLIP, &left), 0);
  PIX_FillRect(&cardInner, 0, 0, 4, 4, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(PIX_GetPixel(&card, 6, 5), 0xFFFFFFFFu);
  EXPECT_EQ(PIX_GetPixel(&card, 7, 5), 0xFF000000u);
  PIX_FillRect(&card, 0, 0, W, H, 0xFF0000FF, 1.0f, 0);
  EXPECT_EQ(PIX_GetPixel(&card, 6, 19), 0xFF0000FFu);
  EXPECT_EQ(PIX_GetPixel(&card, 7, 19), 0xFF000000u) << "the bitmap's own clip is kept";
  card.Extended(PIX_EXT_SETCLIP, nullptr);
}

// Cached-font text with a background box drawn on the card: the box is
// filled before the pixels are taken, so the glyphs stay on it, as in memory.
TEST_F(GLBitmapTest, CachedFontTextOnItsBackgroundKeepsItsGlyphs) {
  const int W = 120, H = 30;
  PIX_CachedFont font;
  font.SetFromHFont(CreateFont(18, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"), 0x600);
  font.SetTextColor(0xFFFFFFFF);
  font.SetBkColor(0xFF000080);
  font.SetBkMode(1);
  PIX_MemBitmap mem(W, H, 4);
  PIX_GL_SysBitmap card(0, 0);
  card.resize(W, H);
  for (PIX_IBitmap* target : {(PIX_IBitmap*)&mem, (PIX_IBitmap*)&card}) {
    PIX_Clear(target, 0xFF203040);
    RECT r{4, 4, W, H};
    font.DrawText(target, "Hello", -1, &r, 0);
  }
  int ink = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) ink += PIX_GETR(PIX_GetPixel(&mem, x, y)) > 200;
  ASSERT_GT(ink, 10);
  std::string where;
  EXPECT_EQ(maxChannelDiff(&card, &mem, &where), 0) << "at " << where;
}

// A size whose mirror cannot be had (past what one block may hold) is
// refused: the bitmap keeps its size, its pixels and its texture, on both
// kinds of mirror, whether it was empty or held an image.
TEST_F(GLBitmapTest, AResizeWithoutMemoryKeepsTheBitmap) {
  PIX_GL_SysBitmap sys(0, 0);
  PIX_GL_MemBitmap mem(0, 0);
  const struct {
    const char* name;
    PIX_GLBitmap* bm;
    int w, h;  // its size before, 0 x 0: empty
  } cases[] = {{"window-layer mirror", &sys, 20, 10}, {"memory mirror", &mem, 20, 10}};
  const int hugeW = 0x20000000, hugeH = 2;  // more than 2 GB of pixels
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.bm->resize(hugeW, hugeH)) << "an empty bitmap cannot take the size";
    EXPECT_EQ(c.bm->getWidth(), 0);
    EXPECT_EQ(c.bm->getHeight(), 0);
    ASSERT_TRUE(c.bm->resize(c.w, c.h));
    PIX_Clear(c.bm, 0xFF0000FF);
    PIX_FillRect(c.bm, 0, 0, 5, 3, 0xFFFF0000, 1.0f, PIX_COMBINE_COPY);
    unsigned texture = c.bm->GetFBOTex();
    ASSERT_NE(texture, 0u);
    EXPECT_FALSE(c.bm->resize(hugeW, hugeH));
    EXPECT_EQ(c.bm->getWidth(), c.w);
    EXPECT_EQ(c.bm->getHeight(), c.h);
    EXPECT_EQ(c.bm->GetFBOTex(), texture);
    EXPECT_EQ(PIX_GetPixel(c.bm, 4, 2), 0xFFFF0000u);
    EXPECT_EQ(PIX_GetPixel(c.bm, 19, 9), 0xFF0000FFu);
    // The card's copy is the image too: drawing there goes on from it.
    PIX_FillRect(c.bm, 10, 0, 2, 2, 0xFF00FF00, 1.0f, PIX_COMBINE_COPY);
    EXPECT_EQ(PIX_GetPixel(c.bm, 4, 2), 0xFFFF0000u);
    EXPECT_EQ(PIX_GetPixel(c.bm, 10, 1), 0xFF00FF00u);
    EXPECT_EQ(PIX_GetPixel(c.bm, 19, 9), 0xFF0000FFu);
  }
}

// A resize that keeps the image leaves the framebuffer bound for its new
// size, as the first sizing does: the vector layer renders into it next.
TEST_F(GLBitmapTest, ResizeKeepingTheImageBindsTheNewSize) {
  PIX_GL_SysBitmap bm(0, 0);
  ASSERT_TRUE(bm.resize(20, 10));
  PIX_Clear(&bm, 0xFF0000FF);
  for (auto size : {std::pair<int, int>{30, 6}, {8, 40}}) {
    ASSERT_TRUE(bm.resize(size.first, size.second));
    GLint viewport[4];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(viewport[2], size.first);
    EXPECT_EQ(viewport[3], size.second);
    EXPECT_NEAR(projection[0], 2.0 / size.first, 1e-6);
    EXPECT_NEAR(projection[5], 2.0 / size.second, 1e-6);
  }
}

// Triangles with corners far outside cover the pixel centres inside them;
// a corner that is not a number is refused and draws nothing.
TEST_F(GLBitmapTest, TrianglesWithFarCornersDrawAndInvalidOnesAreRefused) {
  const int W = 10, H = 6;
  PIX_GL_MemBitmap bm(W, H);
  PIX_Ext_DrawTriangle_params opaque{1.0f};
  // Inside: centres above the edge from (0, 0) to (5e9, 2e9), which passes
  // no centre: 5 (y + 0.5) > 2 (x + 0.5).
  std::vector<std::string> wedge;
  for (int y = 0; y < H; y++) {
    std::string row;
    for (int x = 0; x < W; x++) row += 10 * y + 5 > 4 * x + 2 ? '#' : '.';
    wedge.push_back(row);
  }
  const struct {
    const char* name;
    float x[3], y[3];
    std::vector<std::string> want;
  } cases[] = {
      {"covering everything", {-3e10f, 4e10f, 0}, {-1e10f, -1e10f, 3e10f}, std::vector<std::string>(H, "##########")},
      {"a far wedge", {0, 5e9f, 0}, {0, 2e9f, 2e9f}, wedge},
      {"wholly outside", {-4e9f, -3e9f, -4e9f}, {0, 5, 9}, std::vector<std::string>(H, "..........")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PIX_Clear(&bm, 0xFF000000);
    PIX_Ext_DrawTriangle_acceldata tri{&opaque, 1.0, 0.0, 0.0, {c.x[0], c.x[1], c.x[2]}, {c.y[0], c.y[1], c.y[2]}};
    EXPECT_NE(bm.Extended(PIX_EXT_DRAWTRIANGLE, &tri), 0);
    EXPECT_EQ(coverageOf(&bm, 0xFF000000), c.want);
  }
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    PIX_Clear(&bm, 0xFF000000);
    PIX_Ext_DrawTriangle_acceldata tri{&opaque, 1.0, 0.0, 0.0, {0, bad, 0}, {0, 0, 5}};
    EXPECT_EQ(bm.Extended(PIX_EXT_DRAWTRIANGLE, &tri), 0) << bad;
    PIX_GL_SubBitmap view(&bm, 1, 1, 5, 3);
    EXPECT_EQ(view.Extended(PIX_EXT_DRAWTRIANGLE, &tri), 0) << bad;
    EXPECT_EQ(coverageOf(&bm, 0xFF000000), std::vector<std::string>(H, "..........")) << bad;
  }
}

// Lines reaching far outside the bitmap light the pixels they cross in it, as
// in memory, whichever way they run; a dashed one keeps its pattern where it
// crosses; ends that are not numbers are refused.
TEST_F(GLBitmapTest, LinesFromFarOutsideDrawWhereTheyCross) {
  const int W = 30, H = 20, far = 2000000000;
  const struct {
    const char* name;
    int x1, y1, x2, y2;
  } cases[] = {{"across", -far, 5, far, 5},
               {"down", 3, -far, 3, far},
               {"into the bitmap", far, 7, 12, 7},
               {"out of it", 4, 9, 4, -far},
               {"upwards", 6, 15, 6, 2},
               {"to the left", 20, 3, 2, 3},
               {"steep, to the upper left", 20, 18, 14, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PIX_MemBitmap mem(W, H, 4);
    PIX_GL_MemBitmap card(W, H);
    PIX_Clear(&mem, 0xFF000000);
    PIX_Clear(&card, 0xFF000000);
    PIX_Line(&mem, c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFF, 1.0f, 0, false);
    PIX_Line(&card, c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFF, 1.0f, 0, false);
    EXPECT_EQ(coverageOf(&card, 0xFF000000), coverageOf(&mem, 0xFF000000));
  }

  // A start a whole number of pattern lengths away: the same dashes.
  PIX_GL_MemBitmap nearDash(W, H), farDash(W, H);
  for (PIX_GL_MemBitmap* bm : {&nearDash, &farDash}) PIX_Clear(bm, 0xFF000000);
  PIX_DashedLine(&nearDash, 0, 4, W + 5, 4, 2, 2, 0xFFFFFFFF, 1.0f, 0, false);
  PIX_DashedLine(&farDash, -far, 4, far, 4, 2, 2, 0xFFFFFFFF, 1.0f, 0, false);
  std::vector<std::string> dashes = coverageOf(&nearDash, 0xFF000000);
  EXPECT_NE(dashes[4].find('#'), std::string::npos);
  EXPECT_NE(dashes[4].find('.'), std::string::npos);
  EXPECT_EQ(coverageOf(&farDash, 0xFF000000), dashes);

  PIX_Ext_Line_acceldata line{0, 0, NAN, 5, 0xFFFFFFFF, 1.0f, 0, false};
  EXPECT_EQ(nearDash.Extended(PIX_EXT_LINE, &line), 0);
  PIX_Ext_DashedLine_acceldata dashed{INFINITY, 0, 5, 5, 2, 2, 0xFFFFFFFF, 1.0f, 0, false};
  EXPECT_EQ(nearDash.Extended(PIX_EXT_DASHEDLINE, &dashed), 0);
  EXPECT_EQ(coverageOf(&nearDash, 0xFF000000), dashes);
}

}  // namespace
