// One frame of the editor's graph (488 x 528 in the 820 x 570 window) drawn by
// the graph control into its framebuffer under Mesa: a 512-column
// spectrogram through a colour map, four curves of 2048 points, both axes
// with labels, the mini view, and overlay strokes from a custom drawer; with
// and without a fresh upload of the magnitudes. Target: under 15 ms. Needs an
// X display with OpenGL (Xvfb and Mesa will do).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>

#include "bench_report.h"
#include "dsp/spectrogram.h"
#include "fx/ifxstandalone.h"
#include "graph/glcontext3.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramdisplay.h"
#include "vecgfx/vx.h"

namespace {

const int W = 488, H = 528, COLS = 512, POINTS = 2048;
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class BenchPlug : public IFxStandalone {
 public:
  BenchPlug()
      : IFxStandalone(IFxInstanceInfo(), 1, "1-1-0 2-2-0", 1, "Bench", "", "Maker", 0x10000, 0x62656e63, 0x4D6B7231, 0,
                      false, false, false) {}
  void PreResizeGUI() override {}
};

// The editor's overlays: cursor bar, selection outline, play bar.
struct Overlays : GraphCustomDrawer {
  void PostDraw(VXcontext* vg, int w, int h) override {
    vxStrokeWidth(vg, 2.0f);
    vxStrokeColor(vg, vxRGBA(255, 255, 255, 255));
    vxBeginPath(vg);
    vxMoveTo(vg, w * 0.3f, 0);
    vxLineTo(vg, w * 0.3f, h * 0.925f);
    vxMoveTo(vg, w * 0.4f, h * 0.3f);
    vxLineTo(vg, w * 0.6f, h * 0.3f);
    vxLineTo(vg, w * 0.6f, h * 0.7f);
    vxLineTo(vg, w * 0.4f, h * 0.7f);
    vxLineTo(vg, w * 0.4f, h * 0.3f);
    vxMoveTo(vg, w * 0.5f, 0);
    vxLineTo(vg, w * 0.5f, h * 0.925f);
    vxStroke(vg);
  }
};

void EditorGraphFrame(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  GLContext3 context("zq-bench", nullptr);
  if (!context.Enter() || !context.HasFloatTextures()) {
    state.SkipWithError("no usable OpenGL 2 context with float textures");
    return;
  }
  ZqSpectrogram3 store(512, -1);
  BASE_TypedBuf<double> m, p;
  BenchNeed(m.Resize(1024));
  BenchNeed(p.Resize(1024));
  for (int c = 0; c < COLS; c++) {
    for (int k = 0; k < 1024; k++) m.Get()[k] = 0.01 + 0.5 * std::fabs(std::sin(k * 0.02 + c * 0.05)), p.Get()[k] = 0;
    if (!store.AddLine(m, p)) return state.SkipWithError("no memory for the spectrogram");
  }
  BenchPlug plug;
  Overlays overlays;
  {
    GraphControl10 graph(&plug, nullptr, IRECT(0, 0, W, H), 0, 4, POINTS, kFont);
    graph.SetBounds(0, 0, 1, 0.925);
    graph.SetClearColor(0, 0, 0, 255);
    graph.SetSpectrogram(&store, 0, 0.075, 1, 1);
    graph.GetSpectrogramDisplay()->CreateMiniView(POINTS, 0, 0, 1, 0.07);
    BASE_TypedBuf<double> wave;
    BenchNeed(wave.Resize(POINTS));
    for (int k = 0; k < POINTS; k++) wave.Get()[k] = 0.8 * std::sin(k * 0.05) * std::cos(k * 0.003);
    for (int i = 0; i < 4; i++) {
      graph.SetCurveYScale(i, false, -1, 1);
      graph.SetCurveColor(i, 64, 64, 255);
      graph.SetCurveLineWidth(i, i == 1 ? 2 : 1);
      graph.SetCurveLimitToBounds(i, true);
      graph.SetCurveValues3(i, &wave);
    }
    const int line[4] = {48, 48, 48, 0}, label[4] = {255, 255, 255, 255}, shadow[4] = {48, 48, 48, 255};
    char* time[][2] = {{(char*)"0", (char*)""},     {(char*)"0.2", (char*)"1s"}, {(char*)"0.4", (char*)"2s"},
                       {(char*)"0.6", (char*)"3s"}, {(char*)"0.8", (char*)"4s"}, {(char*)"1", (char*)""}};
    graph.AddHAxis(time, 6, false, line, label, 0.08, shadow, 1, nullptr);
    char* freq[][2] = {{(char*)"0", (char*)""},         {(char*)"0.2", (char*)"100Hz"},  {(char*)"0.4", (char*)"500Hz"},
                       {(char*)"0.5", (char*)"1KHz"},   {(char*)"0.6", (char*)"2KHz"},   {(char*)"0.75", (char*)"5KHz"},
                       {(char*)"0.85", (char*)"10KHz"}, {(char*)"0.95", (char*)"20KHz"}, {(char*)"1", (char*)""}};
    graph.AddVAxis(freq, 9, line, label, 0, W - 40, shadow, 1, true, nullptr, true);
    graph.AddCustomDrawer(&overlays);

    bool upload = state.range(0) != 0;
    // The first renders compile the driver's shader variants and upload.
    for (int i = 0; i < 2; i++) {
      graph.SetMyDirty(true);
      graph.DrawGL(true);
      glFinish();
    }
    for (auto _ : state) {
      if (upload) graph.UpdateSpectrogram(true, false);
      graph.SetMyDirty(true);
      graph.DrawGL(true);
      glFinish();
    }
    state.SetLabel(upload ? "with the magnitudes uploaded" : "image already on the card");
  }
  context.Leave();
}

BENCHMARK(EditorGraphFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
