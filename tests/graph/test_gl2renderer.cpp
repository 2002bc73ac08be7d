// The OpenGL 2 renderer of the vector layer, drawing into a framebuffer under
// a real context; every check reads pixels back.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/spectrogram.h"
#include "gl_fixture.h"
#include "needs.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rgba {
  int r, g, b, a;
};

class GL2RendererTest : public GLContextTest {
 protected:
  static const int W = 160, H = 120;

  void SetUp() override {
    GLContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vg_ = vxCreateGL2(VX_CREATE_ANTIALIAS | VX_CREATE_STENCIL_STROKES | VX_CREATE_NO_CONVEX_FRINGE);
    ASSERT_NE(vg_, nullptr);
    fb_ = vxluCreateFramebuffer(vg_, W, H, 0);
    ASSERT_NE(fb_, nullptr);
    vxluBindFramebuffer(fb_);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    vxBeginFrame(vg_, W, H, 1.0f);
  }
  void TearDown() override {
    vxluDeleteFramebuffer(fb_);
    vxDeleteGL2(vg_);
    GLContextTest::TearDown();
  }

  // The pixel at (x, y) of the vector layer's space (y grows downward).
  Rgba at(int x, int y) {
    unsigned char p[4];
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
  }
  bool dark(int x, int y) {
    Rgba c = at(x, y);
    return c.r < 8 && c.g < 8 && c.b < 8;
  }

  // A white five-pointed star, concave between its points.
  void fillStar(float cx, float cy, float outer, float inner) {
    vxBeginPath(vg_);
    for (int i = 0; i < 10; i++) {
      float a = (float)M_PI * i / 5 - (float)M_PI / 2, r = (i % 2) ? inner : outer;
      if (i == 0)
        vxMoveTo(vg_, cx + r * cosf(a), cy + r * sinf(a));
      else
        vxLineTo(vg_, cx + r * cosf(a), cy + r * sinf(a));
    }
    vxClosePath(vg_);
    vxFillColor(vg_, vxRGBA(255, 255, 255, 255));
    vxFill(vg_);
  }
  // Its centre and points lit, the notches between the points dark.
  void expectStar(float cx, float cy, float outer) {
    EXPECT_FALSE(dark((int)cx, (int)cy)) << "centre";
    for (int i = 0; i < 10; i += 2) {
      float a = (float)M_PI * i / 5 - (float)M_PI / 2;
      float tip = outer * 0.8f, notch = outer * 0.75f, b = a + (float)M_PI / 5;
      EXPECT_FALSE(dark((int)(cx + tip * cosf(a)), (int)(cy + tip * sinf(a)))) << "tip " << i;
      EXPECT_TRUE(dark((int)(cx + notch * cosf(b)), (int)(cy + notch * sinf(b)))) << "notch " << i;
    }
  }

  VXcontext* vg_ = nullptr;
  VXLUframebuffer* fb_ = nullptr;
};

// Every program is built when the context is made, so that one that does
// not build refuses the context at once instead of leaving its draws out
// later: four paint kinds (gradient fill, image fill, stencil only, textured
// triangles), each with and without a colour map, all linked before the
// first draw.
TEST_F(GL2RendererTest, EveryProgramIsBuiltWhenTheContextIsMade) {
  int linked = 0;
  for (GLuint name = 1; name < 1000; name++) {
    if (!glIsProgram(name)) continue;
    GLint status = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    linked += status == GL_TRUE;
  }
  EXPECT_EQ(linked, 4 * 2);
}

TEST_F(GL2RendererTest, FillsARectangle) {
  vxBeginPath(vg_);
  vxRect(vg_, 20, 10, 60, 40);
  vxFillColor(vg_, vxRGBA(255, 0, 0, 255));
  vxFill(vg_);
  vxEndFrame(vg_);
  Rgba in = at(50, 30);
  EXPECT_EQ(in.r, 255);
  EXPECT_EQ(in.g, 0);
  EXPECT_TRUE(dark(10, 30));
  EXPECT_TRUE(dark(50, 60));
  EXPECT_TRUE(dark(85, 30));
}

TEST_F(GL2RendererTest, ConcaveStarKeepsItsNotchesEmpty) {
  fillStar(80, 60, 50, 18);
  vxEndFrame(vg_);
  expectStar(80, 60, 50);
}

TEST_F(GL2RendererTest, StrokesAPolyline) {
  vxBeginPath(vg_);
  vxMoveTo(vg_, 10, 100);
  vxLineTo(vg_, 80, 20);
  vxLineTo(vg_, 150, 100);
  vxStrokeColor(vg_, vxRGBA(0, 255, 0, 255));
  vxStrokeWidth(vg_, 4.0f);
  vxStroke(vg_);
  vxEndFrame(vg_);
  EXPECT_EQ(at(45, 60).g, 255) << "on the first segment";
  EXPECT_EQ(at(115, 60).g, 255) << "on the second segment";
  EXPECT_TRUE(dark(80, 70)) << "under the apex";
  EXPECT_TRUE(dark(20, 20));
}

// A translucent stroke covers each pixel once even where it crosses itself,
// also after more strokes in one frame than the stencil has values; a concave
// fill after them still counts its winding from zero; the frame leaves the
// stencil clear.
TEST_F(GL2RendererTest, TranslucentStrokesBlendOnceWhereTheyCrossThemselves) {
  auto cross = [&](VXrgba colour) {
    vxBeginPath(vg_);
    vxMoveTo(vg_, 10, 30);
    vxLineTo(vg_, 70, 90);
    vxLineTo(vg_, 70, 30);
    vxLineTo(vg_, 10, 90);  // crosses the first segment at (40, 60)
    vxStrokeColor(vg_, colour);
    vxStrokeWidth(vg_, 6.0f);
    vxStroke(vg_);
  };
  auto dash = [&](float x0, float x1, float y, VXrgba colour) {
    vxBeginPath(vg_);
    vxMoveTo(vg_, x0, y);
    vxLineTo(vg_, x1, y);
    vxStrokeColor(vg_, colour);
    vxStrokeWidth(vg_, 4.0f);
    vxStroke(vg_);
  };
  cross(vxRGBA(255, 0, 0, 128));
  for (int i = 0; i < 300; i++) dash(36, 44, 60, vxRGBA(255, 255, 255, 255));
  cross(vxRGBA(0, 255, 0, 128));
  dash(148, 156, 86, vxRGBA(0, 0, 255, 255));  // inside the star's bounds, outside the star
  fillStar(115, 60, 40, 14);
  vxEndFrame(vg_);

  // Half-transparent green over white at the crossing, over black elsewhere;
  // blended twice, the crossing would read 64 in red and blue.
  Rgba c = at(40, 60);
  EXPECT_NEAR(c.r, 127, 3);
  EXPECT_NEAR(c.g, 255, 3);
  EXPECT_NEAR(c.b, 127, 3);
  Rgba edge = at(25, 45);  // on one segment only
  EXPECT_NEAR(edge.g, 128, 3);
  EXPECT_NEAR(edge.r, 64, 3);
  Rgba blue = at(152, 86);
  EXPECT_EQ(blue.r, 0);
  EXPECT_EQ(blue.b, 255);
  expectStar(115, 60, 40);
  std::vector<unsigned char> stencil(W * H, 1);
  glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  int marked = 0;
  for (unsigned char v : stencil) marked += v != 0;
  EXPECT_EQ(marked, 0);
}

TEST_F(GL2RendererTest, DrawsTextInDejaVuSans) {
  int font = vxCreateFont(vg_, "sans", kFont);
  ASSERT_GE(font, 0) << kFont;
  vxFontFaceId(vg_, font);
  vxFontSize(vg_, 40.0f);
  vxFillColor(vg_, vxRGBA(255, 255, 255, 255));
  float bounds[4];
  vxTextBounds(vg_, 20, 70, "Hx", nullptr, bounds);
  vxText(vg_, 20, 70, "Hx", nullptr);
  vxEndFrame(vg_);
  int lit = 0, area = 0, stray = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bool inside = x >= bounds[0] - 1 && x <= bounds[2] + 1 && y >= bounds[1] - 1 && y <= bounds[3] + 1;
      bool on = !dark(x, y);
      if (inside) {
        area++;
        lit += on;
      } else {
        stray += on;
      }
    }
  EXPECT_GT(lit, area / 8) << "glyph pixels inside the text's bounds";
  EXPECT_EQ(stray, 0) << "nothing outside them";
  // The H's left stem, half way down the bounds, near the left bound.
  int first = (int)bounds[0], mid = (int)((bounds[1] + bounds[3]) / 2);
  while (first < W && dark(first, mid)) first++;
  EXPECT_LT(first - bounds[0], 8) << "left bound " << bounds[0];
}

// A 4 x 3 float image drawn over 124 x 93 pixels through a colour map of
// 256 or 4096 RGBA entries: the centre pixel of each 31 x 31 cell samples
// its value exactly and shows the entry that value selects.
class GL2ColormapTest : public GL2RendererTest {
 protected:
  // Each cell's value lies in the middle of an entry of the map.
  void drawImage(const std::vector<unsigned char>& map, float alpha, int colormap = -1) {
    n_ = (int)map.size() / 4;
    for (int k = 0; k < 12; k++) values_[k] = ((float)(k * n_ / 12 + n_ / 24) + 0.5f) / (float)n_;
    image_ = vxCreateImageRGBA(vg_, 4, 3, VX_IMAGE_FLOAT, (const unsigned char*)values_);
    ASSERT_NE(image_, 0);
    map_ = vxCreateImageRGBA(vg_, n_, 1, VX_IMAGE_NEAREST_FILTER, map.data());
    ASSERT_NE(map_, 0);
    vxSetColormap(vg_, colormap < 0 ? map_ : colormap);
    vxFillPaint(vg_, vxImagePattern(vg_, 0, 0, 124, 93, 0, image_, alpha));
    vxBeginPath(vg_);
    vxRect(vg_, 0, 0, 124, 93);
    vxFill(vg_);
    vxEndFrame(vg_);
  }
  // Checks that each cell shows the entry its value (times the paint's
  // alpha, which scales the lookup) selects.
  void expectEntries(const std::vector<unsigned char>& map, float alpha) {
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 4; i++) {
        Rgba c = at(31 * i + 15, 31 * j + 15);
        int e = (int)(values_[j * 4 + i] * alpha * n_);
        EXPECT_EQ(c.r, map[e * 4]) << "cell " << i << ", " << j << " entry " << e;
        EXPECT_EQ(c.g, map[e * 4 + 1]);
        EXPECT_EQ(c.b, map[e * 4 + 2]);
        EXPECT_EQ(c.a, map[e * 4 + 3]);
      }
  }

  float values_[12];
  int n_ = 0, image_ = 0, map_ = 0;
};

TEST_F(GL2ColormapTest, GreyMapShowsEachValue) {
  std::vector<unsigned char> grey(256 * 4);
  for (int e = 0; e < 256; e++)
    grey[e * 4] = grey[e * 4 + 1] = grey[e * 4 + 2] = (unsigned char)e, grey[e * 4 + 3] = 255;
  drawImage(grey, 1.0f);
  expectEntries(grey, 1.0f);
}

TEST_F(GL2ColormapTest, FirstSpectrogramMapShowsEachValue) {
  ZqSpectrogram3 store(8, 0);
  store.SetColorMap(0);
  BASE_TypedBuf<unsigned int> table;
  store.GetColormapImageDataRGBA(&table);
  ASSERT_EQ(table.GetSize(), 4096);
  const unsigned char* bytes = (const unsigned char*)table.Get();
  std::vector<unsigned char> map(bytes, bytes + 4096 * 4);
  drawImage(map, 1.0f);
  expectEntries(map, 1.0f);
}

TEST_F(GL2ColormapTest, PaintAlphaScalesTheLookup) {
  std::vector<unsigned char> ramp(256 * 4);
  for (int e = 0; e < 256; e++) {
    ramp[e * 4] = (unsigned char)e;
    ramp[e * 4 + 1] = (unsigned char)(255 - e);
    ramp[e * 4 + 2] = (unsigned char)((e * 7) & 255);
    ramp[e * 4 + 3] = 255;
  }
  drawImage(ramp, 0.5f);
  expectEntries(ramp, 0.5f);
}

TEST_F(GL2ColormapTest, UnknownColormapIdDrawsThePlainImage) {
  std::vector<unsigned char> grey(256 * 4, 255);
  drawImage(grey, 1.0f, 9999);
  // Straight float image: red carries the value, green and blue stay 0.
  Rgba c = at(31 * 3 + 15, 31 * 2 + 15);
  EXPECT_NEAR(c.r, values_[11] * 255, 2);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 0);
  // Image ids are never reused; a freed slot is.
  vxDeleteImage(vg_, image_);
  EXPECT_EQ(vxCreateImageRGBA(vg_, 2, 2, 0, nullptr), map_ + 1);
}

TEST_F(GL2ColormapTest, ConcaveFillsDrawTheImageWithoutTheMap) {
  std::vector<unsigned char> white(256 * 4, 255);
  for (int k = 0; k < 12; k++) values_[k] = 0.6f;
  image_ = vxCreateImageRGBA(vg_, 4, 3, VX_IMAGE_FLOAT, (const unsigned char*)values_);
  map_ = vxCreateImageRGBA(vg_, 256, 1, VX_IMAGE_NEAREST_FILTER, white.data());
  vxSetColormap(vg_, map_);
  vxFillPaint(vg_, vxImagePattern(vg_, 0, 0, 124, 93, 0, image_, 1.0f));
  vxBeginPath(vg_);  // an "L": concave, drawn through the stencil
  vxMoveTo(vg_, 0, 0);
  vxLineTo(vg_, 0, 93);
  vxLineTo(vg_, 124, 93);
  vxLineTo(vg_, 124, 60);
  vxLineTo(vg_, 40, 60);
  vxLineTo(vg_, 40, 0);
  vxClosePath(vg_);
  vxFill(vg_);
  vxEndFrame(vg_);
  Rgba c = at(20, 80);
  EXPECT_NEAR(c.r, 0.6 * 255, 2);
  EXPECT_EQ(c.g, 0);
  EXPECT_TRUE(dark(80, 30)) << "outside the L";
}

TEST_F(GL2RendererTest, ImageOfASizeTheCardCannotHoldIsRefused) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  ASSERT_GT(maxSize, 0);
  EXPECT_EQ(vxCreateImageRGBA(vg_, maxSize + 1, 1, 0, nullptr), 0);
  EXPECT_EQ(vxCreateImageRGBA(vg_, 4, -1, VX_IMAGE_FLOAT, nullptr), 0);
  EXPECT_GT(vxCreateImageRGBA(vg_, 4, 1, 0, nullptr), 0);
}

TEST_F(GL2RendererTest, ImageOverAnOutsideTextureLeavesItAliveWhenDeleted) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  int image = vxlCreateImageFromHandleGL2(vg_, tex, 2, 2, VX_IMAGE_KEEP_HANDLE);
  ASSERT_GT(image, 0);
  EXPECT_EQ(vxlImageHandleGL2(vg_, image), tex);
  int w = 0, h = 0;
  vxImageSize(vg_, image, &w, &h);
  EXPECT_EQ(w, 2);
  vxDeleteImage(vg_, image);
  EXPECT_TRUE(glIsTexture(tex));
  EXPECT_EQ(vxlImageHandleGL2(vg_, image), 0u);
  glDeleteTextures(1, &tex);
}

// The driver reads its overrides when the process first connects, so this runs
// in a child process of its own that makes its context after setting them.
class GL2OverrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_NEEDS_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Makes a context and a float image in it; reports the image id.
void makeFloatImage() {
  GLWview* view = glwInit();
  glwInitHidden(view, true);
  glwCreateWindow(view, "zq-gl-test");
  VXcontext* vg = vxCreateGL2(VX_CREATE_ANTIALIAS);
  const float v[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  int image = vg ? vxCreateImageRGBA(vg, 2, 2, VX_IMAGE_FLOAT, (const unsigned char*)v) : -1;
  fprintf(stderr, "float image %d\n", image);
  // Everything made goes before the exit, so the leak check finds nothing.
  if (vg) vxDeleteGL2(vg);
  glwDestroy(view);
  std::exit(0);
}

TEST_F(GL2OverrideTest, FloatImagesAreRefusedWithAReasonWhereTheContextLacksThem) {
  setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_rg", 1);
  EXPECT_EXIT(makeFloatImage(), ::testing::ExitedWithCode(0), "GL_ARB_texture_rg, is missing\n.*float image 0");
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  unsetenv("MESA_EXTENSION_OVERRIDE");
}

// Makes a context and tries a vector context in it; reports whether it came.
void makeVectorContext() {
  GLWview* view = glwInit();
  glwInitHidden(view, true);
  glwCreateWindow(view, "zq-gl-test");
  VXcontext* vg = vxCreateGL2(VX_CREATE_ANTIALIAS);
  fprintf(stderr, "vector context %s\n", vg ? "made" : "refused");
  if (vg) vxDeleteGL2(vg);
  glwDestroy(view);
  std::exit(0);
}

TEST_F(GL2OverrideTest, VectorContextIsRefusedWithAReasonBelowOpenGL2) {
  setenv("MESA_GL_VERSION_OVERRIDE", "1.5", 1);
  EXPECT_EXIT(makeVectorContext(), ::testing::ExitedWithCode(0), "older than 2.0.*\n.*vector context refused");
  unsetenv("MESA_GL_VERSION_OVERRIDE");
}

}  // namespace
