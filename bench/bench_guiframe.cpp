// One full GUI frame of the editor's size (820 x 570) with every control
// dirty: the software pass (a background bitmap, 12 filmstrip knobs, 16
// three-frame buttons, 12 captions) into the draw bitmap, its upload through
// the framebuffer bitmap, the composed quads and a graph-sized control's own
// OpenGL picture, finished on the card. The frame budget at 25 frames per
// second is 40 ms and the graph needs most of it. Needs an X display with
// OpenGL (Xvfb and Mesa will do).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_report.h"
#include "fx/igraphics.h"
#include "fx/recording_graphics.h"
#include "pix/gl/glsysbitmap.h"
#include "pix/rect.h"
#include "shim/glw.h"

namespace {

const int W = 820, H = 570;

// A control that shows a cached OpenGL picture, as the graph does between
// its redraws.
class PictureControl : public IControl {
 public:
  PictureControl(IRECT r, PIX_GLBitmap* picture) : IControl(nullptr, r), mPicture(picture) {}
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return mPicture; }
  void ResetGL() override {}

 private:
  PIX_GLBitmap* mPicture;
};

// A strip of n frames of w x h, each a different shade.
PIX_MemBitmap* Strip(int w, int h, int n) {
  PIX_MemBitmap* strip = new PIX_MemBitmap(w, h * n, 4);
  for (int k = 0; k < n; k++)
    PIX_FillRect(strip, 0, k * h, w, h, PIX_RGBA(40 + k % 200, 60, 90, 200 + k % 50), 1.0f, 0);
  return strip;
}

struct Scene {
  GLWview* view = nullptr;
  std::unique_ptr<RecordingGraphics> gui;
  std::unique_ptr<PIX_MemBitmap> background, knob, button;
  std::unique_ptr<PIX_GL_SysBitmap> graph;

  bool Init() {
    view = glwInit();
    glwInitWindowSize(view, W, H);
    glwInitHidden(view, true);
    if (glwCreateWindow(view, "zq-bench-gui") != 0 || !IGraphics::CheckGLVersion()) return false;
    gui.reset(new RecordingGraphics(nullptr, W, H));
    gui->PrepDraw();
    background.reset(Strip(W, H, 1));
    knob.reset(Strip(56, 56, 180));
    button.reset(Strip(90, 24, 3));
    graph.reset(new PIX_GL_SysBitmap(0, 0));
    graph->resize(620, 420);
    PIX_Clear(graph.get(), 0xFF102030);

    IBitmap bg(background.get(), W, H, 1), k(knob.get(), 56, 56 * 180, 180), b(button.get(), 90, 72, 3);
    gui->AttachControl(new IBitmapControl(nullptr, 0, 0, -1, &bg, IChannelBlend::kBlendCopy));
    gui->AttachControl(new PictureControl(IRECT(20, 60, 640, 480), graph.get()));
    IText caption(12, &COLOR_WHITE, "Tahoma");
    char text[32];
    for (int i = 0; i < 12; i++) {
      IBitmapControl* c = new IBitmapControl(nullptr, 660 + (i % 2) * 70, 60 + (i / 2) * 80, -1, &k);
      c->SetValue(i / 11.0);
      gui->AttachControl(c);
      snprintf(text, sizeof text, "%d.%d dB", -i * 3, i);
      gui->AttachControl(new ITextControl(
          nullptr, IRECT(650 + (i % 2) * 70, 118 + (i / 2) * 80, 720 + (i % 2) * 70, 132 + (i / 2) * 80), &caption,
          text));
    }
    for (int i = 0; i < 16; i++) {
      IBitmapControl* c = new IBitmapControl(nullptr, 20 + (i % 8) * 100, 500 + (i / 8) * 30, -1, &b);
      c->SetValue((i % 3) * 0.5);
      gui->AttachControl(c);
    }
    return true;
  }
  ~Scene() {
    if (gui) gui->ResetGL();
    gui.reset();
    graph.reset();
    if (view) glwDestroy(view);
  }

  void Frame() {
    gui->SetAllControlsDirty();
    IRECT r;
    gui->IsDirty(&r);
    BASE_MutexLock lock(gui->GetMutex());
    gui->DrawScreenGL(nullptr, false);
    gui->DrawGL(nullptr, false);
    gui->Draw(&r);
    glFinish();
  }
};

void FullGuiFrame(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  Scene scene;
  if (!scene.Init()) {
    state.SkipWithError("no OpenGL 2 context with framebuffer objects");
    return;
  }
  scene.Frame();  // first frame: sizes the framebuffer bitmap, fills the glyph caches
  for (auto _ : state) scene.Frame();
  state.SetLabel("every control dirty, 820 x 570");
}

BENCHMARK(FullGuiFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
