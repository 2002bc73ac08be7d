// One graph-sized frame rendered into a framebuffer bitmap: an 820 x 570
// target cleared, a 512 x 512 float image coloured through a colour map over
// the whole graph, a 1,000-segment curve and 40 labels, then finished on the
// card. This is what the 25 frames-per-second GUI loop must fit its graph
// into. Needs an X display with OpenGL (Xvfb and Mesa will do).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/heapbuf.h"
#include "bench_report.h"
#include "dsp/spectrogram.h"
#include "graph/glcontext3.h"
#include "pix/gl/glsysbitmap.h"
#include "pix/rect.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {

const int W = 820, H = 570, IMG = 512, SEGMENTS = 1000, LABELS = 40;
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Scene {
  GLContext3 context{"zq-bench", nullptr};
  PIX_GL_SysBitmap fb{0, 0};
  VXcontext* vg = nullptr;
  std::vector<float> magnitudes = std::vector<float>(IMG * IMG);
  int image = 0, colormap = 0, font = -1;

  bool Init() {
    if (!context.Enter()) return false;
    fb.resize(W, H);
    vg = vxCreateGL2(VX_CREATE_ANTIALIAS | VX_CREATE_STENCIL_STROKES | VX_CREATE_NO_CONVEX_FRINGE);
    if (!vg) return false;
    for (int y = 0; y < IMG; y++)
      for (int x = 0; x < IMG; x++) magnitudes[y * IMG + x] = 0.5f + 0.5f * std::sin(x * 0.05f) * std::cos(y * 0.03f);
    ZqSpectrogram3 store(8, 0);  // the first of the spectrogram's colour maps
    store.SetColorMap(0);
    BASE_TypedBuf<unsigned int> map;
    store.GetColormapImageDataRGBA(&map);
    image = vxCreateImageRGBA(vg, IMG, IMG, VX_IMAGE_FLOAT, (const unsigned char*)magnitudes.data());
    colormap = vxCreateImageRGBA(vg, map.GetSize(), 1, VX_IMAGE_NEAREST_FILTER, (const unsigned char*)map.Get());
    font = vxCreateFont(vg, "font", kFont);
    return image && colormap && font >= 0;
  }
  ~Scene() {
    if (vg) vxDeleteGL2(vg);
  }

  void Frame(bool upload) {
    PIX_Clear(&fb, 0xFF000000);  // binds the bitmap's framebuffer
    vxBeginFrame(vg, W, H, 1.0f);
    if (upload) vxUpdateImage(vg, image, (const unsigned char*)magnitudes.data());
    vxSave(vg);
    vxSetColormap(vg, colormap);
    vxFillPaint(vg, vxImagePattern(vg, 0, 0, W, H, 0, image, 1.0f));
    vxBeginPath(vg);
    vxRect(vg, 0, 0, W, H);
    vxFill(vg);
    vxRestore(vg);

    vxBeginPath(vg);
    for (int i = 0; i <= SEGMENTS; i++) {
      float x = (float)i * W / SEGMENTS, y = H * 0.5f + H * 0.4f * std::sin(i * 0.07f) * std::cos(i * 0.013f);
      if (i == 0)
        vxMoveTo(vg, x, y);
      else
        vxLineTo(vg, x, y);
    }
    vxStrokeColor(vg, vxRGBA(255, 255, 255, 200));
    vxStrokeWidth(vg, 1.5f);
    vxStroke(vg);

    vxFontFaceId(vg, font);
    vxFontSize(vg, 12.0f);
    vxFillColor(vg, vxRGBA(255, 255, 255, 255));
    char label[32];
    for (int i = 0; i < LABELS; i++) {
      snprintf(label, sizeof label, "%.1f kHz", 0.05 * (1 << (i % 9)) * (1 + i / 9));
      vxText(vg, 10.0f + (i % 2) * 700.0f, 14.0f * (i / 2) + 20.0f, label, nullptr);
    }
    vxEndFrame(vg);
    glFinish();
  }
};

void GraphFrame(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  Scene scene;
  if (!scene.Init()) {
    state.SkipWithError("no usable OpenGL 2 context with float textures");
    return;
  }
  bool upload = state.range(0) != 0;
  scene.Frame(upload);  // first use compiles and uploads
  for (auto _ : state) scene.Frame(upload);
  state.SetLabel(upload ? "with the image uploaded" : "image already on the card");
}

BENCHMARK(GraphFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// A label of 40 glyphs drawn into a graph-sized framebuffer bitmap between two
// operations on the card: glyphs are drawn in memory on the read-back mirror,
// which should cross the bus once each way for the whole label, not per glyph.
void GlyphsIntoFramebuffer(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  GLContext3 context("zq-bench", nullptr);
  if (!context.Enter()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  PIX_GL_SysBitmap fb(0, 0);
  fb.resize(W, H);
  std::vector<unsigned char> coverage(7 * 12, 255);
  for (auto _ : state) {
    PIX_Clear(&fb, 0xFF000000);
    for (int i = 0; i < LABELS; i++) PIX_DrawGlyph(&fb, 10 + 8 * i, 20, 0xFFFFFFFF, coverage.data(), 7, 12, 1.0f, 0);
    PIX_FillRect(&fb, 0, 0, 4, 4, 0xFFFF0000, 1.0f, 0);
    glFinish();
  }
}

BENCHMARK(GlyphsIntoFramebuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
