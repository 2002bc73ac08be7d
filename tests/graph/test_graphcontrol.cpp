// Graph curves and the graph control: the model without a display, then the
// picture rendered into the graph's framebuffer and read back.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogram.h"
#include "dsp/spectrogramfftobj.h"
#include "dsp/utils.h"
#include "gl_fixture.h"
#include "graph/graphcontrol10.h"
#include "graph/graphcurve4.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramview.h"
#include "needs.h"
#include "pix/bitmap.h"
#include "pix/gl/glbitmap.h"
#include "pix/rect.h"
#include "support_graphplug.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {

const double U = GraphCurve4::kUndefined;

TEST(GraphCurve4, PointIndexFromPosition) {
  GraphCurve4 c(5);
  struct Case {
    double t;
    int index;  // -1: nothing stored
  };
  for (Case k : {Case{0.5, 2}, Case{0.99, 3}, Case{1.0, 4}, Case{-0.1, 0}, Case{1.3, -1}, Case{U, -1},
                 Case{std::nan(""), -1}, Case{-1e300, -1}}) {
    c.ClearValues();
    c.SetValue(k.t, 7, 8);
    for (int i = 0; i < 5; i++) {
      bool hit = i == k.index;
      EXPECT_EQ(c.mXValues.Get()[i], hit ? 7 : U) << "t " << k.t << " index " << i;
      EXPECT_EQ(c.mYValues.Get()[i], hit ? 8 : U) << "t " << k.t << " index " << i;
    }
  }

  c.ResetNumValues(3);
  for (int v = 1; v <= 5; v++) c.PushValue(v, 10 * v);
  ASSERT_EQ(c.mYValues.GetSize(), 3);
  EXPECT_EQ(c.mYValues.Get()[0], 30);
  EXPECT_EQ(c.mYValues.Get()[2], 50);

  GraphCurve4 f(5);
  f.FillAllXValues(0, 100);
  for (int i = 0; i < 5; i++) EXPECT_EQ(f.mXValues.Get()[i], 25 * i);

  // A description longer than its buffer is cut, not overrun.
  std::string longText(400, 'a');
  const int colour[4] = {1, 2, 3, 4};
  f.SetDescription(longText.c_str(), colour);
  EXPECT_EQ(std::string(f.mDescription), std::string(GraphCurve4::kDescriptionSize - 1, 'a'));
  EXPECT_EQ(f.mDescrColor[3], 4);
}

class GraphModel : public ::testing::Test {
 protected:
  GraphTestPlug plug_;
  GraphControl10 graph_{&plug_, nullptr, IRECT(10, 20, 810, 620), 0, 2, 100, ""};
};

TEST_F(GraphModel, ResizeRoundsDownAndMovesARightAlignedAxis) {
  char* pairs[][2] = {{(char*)"0", (char*)""}};
  const int colour[4] = {1, 1, 1, 255};
  graph_.AddVAxis(pairs, 1, colour, colour, 0, 760, nullptr, 1, true, nullptr, true);
  graph_.Resize(1001, 603);
  int w, h;
  graph_.GetSize(&w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(graph_.GetRECT()->L, 10);
  EXPECT_EQ(*graph_.GetTargetRECT(), *graph_.GetRECT());
  EXPECT_EQ(graph_.GetVAxis()->mOffsetX, 760 + 200);
}

TEST_F(GraphModel, AxesPlaceTicksWhereTheirValuesSay) {
  char* h[][2] = {{(char*)"0.5", (char*)"A"}, {(char*)"0.25", (char*)"B"}};
  const int line[4] = {48, 48, 48, 0}, label[4] = {255, 255, 255, 255}, shadow[4] = {0, 0, 0, 255};
  graph_.AddHAxis(h, 2, false, line, label, 0.08, shadow, 1, nullptr);
  const GraphControl10::GraphAxis* axis = graph_.GetHAxis();
  ASSERT_EQ(axis->mValues.size(), 2u);
  EXPECT_DOUBLE_EQ(axis->mValues[0].mT, 0.5);
  EXPECT_EQ(axis->mValues[0].mText, "A");
  EXPECT_DOUBLE_EQ(axis->mValues[1].mT, 0.25);
  EXPECT_TRUE(axis->mOverlay);
  EXPECT_FALSE(axis->mLinesOverlay);

  // New ticks keep the style.
  char* r[][2] = {{(char*)"1", (char*)"end"}};
  graph_.ReplaceHAxis(r, 1);
  axis = graph_.GetHAxis();
  ASSERT_EQ(axis->mValues.size(), 1u);
  EXPECT_DOUBLE_EQ(axis->mValues[0].mT, 1.0);
  EXPECT_DOUBLE_EQ(axis->mOffsetY, 0.08);
  EXPECT_EQ(axis->mLabelOverlayColor[3], 255);
  // New ticks keep the axis's own scale and alignment: a decibel axis stays one.
  graph_.AddHAxis(h, 2, true, line, label, 0.08, shadow, 1, nullptr);
  graph_.ReplaceHAxis(r, 1);
  EXPECT_TRUE(graph_.GetHAxis()->mXdBScale);
  EXPECT_TRUE(graph_.GetHAxis()->mAlignRight);
  EXPECT_FALSE(graph_.GetHAxis()->mAlignTextRight);
  graph_.RemoveHAxis();
  graph_.ReplaceHAxis(r, 1);  // without an axis: nothing
  EXPECT_EQ(graph_.GetHAxis(), nullptr);

  // A vertical axis over the first curve's range; -40..40 without curves.
  graph_.SetCurveYScale(0, false, -1, 1);
  char* v[][2] = {{(char*)"0.5", (char*)"x"}};
  graph_.AddVAxis(v, 1, line, label, 0, 0, nullptr, 1, false, nullptr, false);
  EXPECT_DOUBLE_EQ(graph_.GetVAxis()->mValues[0].mT, 0.75);
  GraphControl10 bare(&plug_, nullptr, IRECT(0, 0, 100, 100), 0, 0, 10, "");
  char* z[][2] = {{(char*)"0", (char*)""}, {(char*)"20", (char*)""}};
  bare.AddVAxis(z, 2, line, label, 0, 0, nullptr, 1, false, nullptr, false);
  EXPECT_DOUBLE_EQ(bare.GetVAxis()->mValues[0].mT, 0.5);
  EXPECT_DOUBLE_EQ(bare.GetVAxis()->mValues[1].mT, 0.75);
}

TEST_F(GraphModel, CurveValuesConvertToPixels) {
  const GraphCurve4* c = graph_.GetCurve(0);
  graph_.SetCurveYScale(0, false, -1, 1);
  // An index equal to the number of curves is ignored.
  graph_.SetCurveColor(2, 255, 0, 0);
  graph_.SetCurveValue(2, 0.5, 1);
  EXPECT_EQ(graph_.GetCurve(2), nullptr);

  // One value: no division by zero, it lands at t = 0.
  BASE_TypedBuf<double> one;
  ASSERT_TRUE(one.Resize(1));
  one.Get()[0] = 1.0;
  graph_.SetCurveValues3(0, &one);
  EXPECT_DOUBLE_EQ(c->mXValues.Get()[0], 0.0);
  EXPECT_DOUBLE_EQ(c->mYValues.Get()[0], 600.0);
  EXPECT_EQ(c->mYValues.Get()[1], U);

  // 200 values for 100 points: value k (k < 100) at t = k / 199, so the
  // curve covers the left half only.
  BASE_TypedBuf<double> many;
  ASSERT_TRUE(many.Resize(200));
  for (int k = 0; k < 200; k++) many.Get()[k] = 0.0;
  graph_.SetCurveValues3(0, &many);
  EXPECT_DOUBLE_EQ(c->mYValues.Get()[0], 300.0);
  EXPECT_DOUBLE_EQ(c->mXValues.Get()[49], 99 * 800.0 / 199);
  EXPECT_EQ(c->mYValues.Get()[50], U);
  EXPECT_EQ(c->mYValues.Get()[99], U);

  // Limited to the bounds: converted y between 0.075 h and h; undefined
  // values stay undefined.
  graph_.SetBounds(0, 0, 1, 0.925);
  graph_.SetCurveLimitToBounds(0, true);
  graph_.SetCurveValue(0, 0.0, -1.0);
  EXPECT_DOUBLE_EQ(c->mYValues.Get()[0], 0.075 * 600);
  graph_.SetCurveValue(0, 1.0, U);
  EXPECT_EQ(c->mYValues.Get()[99], U) << "not clamped into the bounds";
  EXPECT_DOUBLE_EQ(c->mXValues.Get()[99], 800.0);

  // Decibel scale: 0 is the bottom, 1e16 stays undefined.
  graph_.SetCurveYScale(1, true, -60, 0);
  graph_.SetCurveValue(1, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(graph_.GetCurve(1)->mYValues.Get()[0], 0.0);
  graph_.SetCurveValue(1, 0.0, 0.001);
  EXPECT_NEAR(graph_.GetCurve(1)->mYValues.Get()[0], 0.0, 1e-9);
  graph_.SetCurveValue(1, 0.0, 1.0);
  EXPECT_NEAR(graph_.GetCurve(1)->mYValues.Get()[0], 600.0, 1e-9);

  // The mini-view form: decimated to the point count, spread over the width.
  BASE_TypedBuf<double> wave;
  ASSERT_TRUE(wave.Resize(1000));
  for (int k = 0; k < 1000; k++) wave.Get()[k] = k % 2 ? 0.5 : -0.5;
  graph_.SetCurveValuesDecimate2(0, &wave, true);
  EXPECT_DOUBLE_EQ(c->mXValues.Get()[0], 0.0);
  EXPECT_NEAR(c->mXValues.Get()[99], 800.0, 1e-9);
}

// Records the calls a graph forwards.
struct RecordingControl : GraphCustomControl {
  void OnMouseDown(int x, int y, IMouseMod*) override { events.push_back({'d', x, y}); }
  void OnMouseDrag(int x, int y, int dx, int dy, IMouseMod*) override { events.push_back({'g', x + dx, y + dy}); }
  void OnMouseDblClick(int x, int y, IMouseMod*) override { events.push_back({'2', x, y}); }
  void OnMouseWheel(int x, int y, IMouseMod*, double d) override { events.push_back({'w', x, int(y + d)}); }
  bool OnKeyDown(int, int, int key, IMouseMod*) override { return key == 'k'; }
  struct Event {
    char kind;
    int x, y;
  };
  std::vector<Event> events;
};

TEST_F(GraphModel, InputReachesCustomControlsRelativeToTheTopLeftCorner) {
  IMouseMod mod;
  EXPECT_FALSE(graph_.OnKeyDown(0, 0, 'k', &mod)) << "no custom control";
  RecordingControl a, b;
  graph_.AddCustomControl(&a);
  graph_.AddCustomControl(&b);
  graph_.OnMouseDown(110, 220, &mod);
  graph_.OnMouseDrag(111, 222, 3, 4, &mod);
  graph_.OnMouseWheel(15, 25, &mod, 2.0);
  // A late second click (no press within 250 ms) is a plain press.
  GraphControl10 fresh(&plug_, nullptr, IRECT(10, 20, 810, 620), 0, 1, 10, "");
  RecordingControl c;
  fresh.AddCustomControl(&c);
  EXPECT_FALSE(fresh.OnMouseDblClick(30, 40, &mod));
  ASSERT_EQ(c.events.size(), 1u);
  EXPECT_EQ(c.events[0].kind, 'd');
  EXPECT_EQ(c.events[0].x, 20);

  for (RecordingControl* r : {&a, &b}) {
    ASSERT_EQ(r->events.size(), 3u);
    EXPECT_EQ(r->events[0].kind, 'd');
    EXPECT_EQ(r->events[0].x, 100);
    EXPECT_EQ(r->events[0].y, 200);
    EXPECT_EQ(r->events[1].x, 104);
    EXPECT_EQ(r->events[1].y, 206);
    EXPECT_EQ(r->events[2].y, 7);
  }
  EXPECT_TRUE(graph_.OnKeyDown(0, 0, 'k', &mod)) << "the last control's answer";
  EXPECT_FALSE(graph_.OnKeyDown(0, 0, 'q', &mod));
}

// Point buffers of their own sizes (SetPointValues takes them as given):
// values placed afterwards go only where both an x and a y slot exist.
TEST(GraphCurve4, ValuesAfterPointBuffersOfOtherSizesStayInsideBoth) {
  const struct {
    const char* name;
    int xs, ys;
  } cases[] = {{"no y values", 5, 0}, {"fewer y values", 5, 2}, {"fewer x values", 2, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    GraphCurve4 c(5);
    BASE_TypedBuf<double> xs, ys;
    // A resize to 0 answers null: only growths are checked.
    ASSERT_TRUE(k.xs == 0 || xs.Resize(k.xs));
    ASSERT_TRUE(k.ys == 0 || ys.Resize(k.ys));
    for (int i = 0; i < k.xs; i++) xs.Get()[i] = 100 + i;
    for (int i = 0; i < k.ys; i++) ys.Get()[i] = 200 + i;
    c.SetPointValues(xs, ys);
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) c.SetValue(t, -1, -2);
    int both = std::min(k.xs, k.ys);
    ASSERT_EQ(c.mXValues.GetSize(), k.xs);
    ASSERT_EQ(c.mYValues.GetSize(), k.ys);
    for (int i = 0; i < k.xs; i++) EXPECT_EQ(c.mXValues.Get()[i], i < both ? -1 : 100 + i) << i;
    for (int i = 0; i < k.ys; i++) EXPECT_EQ(c.mYValues.Get()[i], i < both ? -2 : 200 + i) << i;
  }
}

TEST_F(GraphModel, PointValuesGoOnlyWhereTheCurveHasRoomForThem) {
  // The graph's curve, given point buffers of its own sizes.
  GraphCurve4* c = const_cast<GraphCurve4*>(graph_.GetCurve(0));
  BASE_TypedBuf<double> xs, none;
  ASSERT_TRUE(xs.Resize(100));
  for (int i = 0; i < 100; i++) xs.Get()[i] = i / 99.0;
  c->SetPointValues(xs, none);
  graph_.SetCurveValuesPoint(0, xs, xs);
  EXPECT_EQ(c->mYValues.GetSize(), 0);
  EXPECT_TRUE(c->mPointStyle);

  BASE_TypedBuf<double> ys;
  ASSERT_TRUE(ys.Resize(3));
  c->SetPointValues(xs, ys);
  graph_.SetCurveValuesPointEx(0, xs, xs, true, true, true);
  ASSERT_EQ(c->mYValues.GetSize(), 3);
  EXPECT_EQ(c->mXValues.Get()[3], U) << "no x without a y";
}

// ---- Rendering, read back from the graph's framebuffer bitmap.

struct CountingDrawer : GraphCustomDrawer {
  void PreDraw(VXcontext*, int w, int h) override {
    renders++;
    width = w, height = h;
  }
  int renders = 0, width = 0, height = 0;
};

class GraphRenderTest : public GLContextTest {
 protected:
  static constexpr int W = 512, H = 256;

  struct Rgb {
    int r, g, b;
  };
  // The pixel at x, y of the graph's drawing space (y up from the bottom):
  // CPU row r of the framebuffer bitmap is the control's row r from the top.
  Rgb At(PIX_GLBitmap* fb, int x, int y) {
    PIX_pixel p = fb->getBits()[size_t(H - 1 - y) * fb->getRowSpan() + x];
    return Rgb{PIX_GETR(p), PIX_GETG(p), PIX_GETB(p)};
  }
  // The brightest row of column x in rows [y0, y1).
  int RidgeRow(PIX_GLBitmap* fb, int x, int y0, int y1) {
    int best = y0, bestValue = -1;
    for (int y = y0; y < y1; y++) {
      Rgb c = At(fb, x, y);
      if (c.r + c.g + c.b > bestValue) bestValue = c.r + c.g + c.b, best = y;
    }
    return best;
  }

  GraphTestPlug plug_;
};

TEST_F(GraphRenderTest, RendersOnlyWhenDirtyAndAgainAfterAReset) {
  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
  CountingDrawer drawer;
  graph.AddCustomDrawer(&drawer);
  EXPECT_EQ(graph.DrawGL(false), nullptr) << "nothing before the first render";
  EXPECT_EQ(drawer.renders, 0);
  PIX_GLBitmap* fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(drawer.renders, 1);
  EXPECT_EQ(drawer.width, W);
  EXPECT_EQ(drawer.height, H);
  graph.SetClean();
  EXPECT_EQ(graph.DrawGL(true), fb);
  EXPECT_EQ(graph.DrawGL(false), fb);
  EXPECT_EQ(drawer.renders, 1) << "no change, no render";
  graph.SetMyDirty(true);
  graph.DrawGL(true);
  EXPECT_EQ(drawer.renders, 2);

  // The background bitmap: red and blue where they belong, its first row at
  // the top.
  PIX_MemBitmap bg(W, H, 4);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) bg.getBits()[y * bg.getRowSpan() + x] = y < H / 2 ? 0xFFFF0000 : 0xFF0000FF;
  graph.SetBackgroundImage(&bg);
  graph.ResetGL();
  fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(drawer.renders, 3);
  Rgb top = At(fb, W / 2, H - 10), bottom = At(fb, W / 2, 10);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 50);
  EXPECT_GT(bottom.b, 200);
  EXPECT_LT(bottom.r, 50);
}

// An application whose drawn data changes only on the main thread renders
// without the plug-in mutex: a frame is drawn while the audio thread holds it.
TEST_F(GraphRenderTest, AFrameNeedsNoPlugMutexWhenTheApplicationSaysSo) {
  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
  CountingDrawer drawer;
  graph.AddCustomDrawer(&drawer);
  graph.SetRenderWithoutPlugMutex(true);
  std::atomic<bool> held{false}, rendered{false}, renderedWhileHeld{false};
  std::thread audio([&] {
    BASE_MutexLock lock(plug_.GetMutex());
    held = true;
    // Held until the frame is drawn, however slowly a loaded machine draws
    // it; released at the latest after two minutes, so that a frame that
    // waits for the mutex ends (and fails).
    for (int i = 0; i < 12000 && !rendered; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    renderedWhileHeld = rendered.load();
  });
  while (!held) std::this_thread::yield();
  graph.DrawGL(true);
  rendered = true;
  audio.join();
  EXPECT_TRUE(renderedWhileHeld);
  EXPECT_EQ(drawer.renders, 1);
}

// A chirp rising exponentially from 200 Hz to 10 kHz, analysed by the real
// engine into 512 columns and shown in the upper half of a 512 x 256 graph
// through colour map 0; a red waveform curve, a horizontal axis with a blue
// grid line and a vertical axis with a green one, both labelled in white, in
// the lower half; the mini view's strip along the bottom.
TEST_F(GraphRenderTest, ChirpCurveAxesAndMiniView) {
  const double rate = 44100, f0 = 200, f1 = 10000;
  const int frames = 128, n = frames * 2048;
  std::vector<BASE_TypedBuf<double>> doc(1);
  ASSERT_TRUE(doc[0].Resize(n));
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double f = f0 * std::pow(f1 / f0, double(i) / n);
    phase += 2 * M_PI * f / rate;
    doc[0].Get()[i] = 0.5 * std::sin(phase);
  }
  FftProcessObj16::Init();
  SpectrogramFftObj analyser(2048, 4, 1, rate);
  analyser.SetMode(SpectrogramFftObj::EDIT);
  ZqSpectrogram3* store = analyser.GetSpectrogram();
  store->SetYLogScale(true, 3.5);
  std::vector<ProcessObj*> objs = {&analyser};
  FftProcessObj16 engine(objs, 1, 0, 2048, 4, 1, rate);
  engine.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  SpectrogramView view(store, &engine, 512, 0, 0, 1, 1, rate);
  view.SetData(&doc);
  view.UpdateSpectrogramData(0, 1);
  ASSERT_GT(store->GetNumCols(), 500);
  ASSERT_LE(store->GetNumCols(), 512);

  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 64, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  graph.SetClearColor(0, 0, 0, 255);
  graph.SetSpectrogram(store, 0, 0.5, 1, 1);
  SpectrogramDisplay* display = graph.GetSpectrogramDisplay();
  display->CreateMiniView(2048, 0, 0, 1, 0.07);
  display->GetMiniView()->SetBounds(0.25, 0.5);

  graph.SetCurveYScale(0, false, -1, 1);
  graph.SetCurveColor(0, 255, 0, 0);
  graph.SetCurveLineWidth(0, 2);
  BASE_TypedBuf<double> flat;
  ASSERT_TRUE(flat.Resize(64));
  for (int k = 0; k < 64; k++) flat.Get()[k] = -0.5;  // y = 0.25 h
  graph.SetCurveValues3(0, &flat);

  const int blue[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255}, white[4] = {255, 255, 255, 255};
  char* hTicks[][2] = {{(char*)"0", (char*)""}, {(char*)"0.75", (char*)"X"}, {(char*)"1", (char*)""}};
  graph.AddHAxis(hTicks, 3, false, blue, white, 0.1, nullptr, 1, nullptr);
  char* vTicks[][2] = {{(char*)"-1", (char*)""}, {(char*)"-0.2", (char*)"Z"}, {(char*)"1", (char*)""}};
  graph.AddVAxis(vTicks, 3, green, white, 0, 40, nullptr, 1, false, nullptr, false);

  PIX_GLBitmap* fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  const char* missing = vxGL2MissingFloatTextures();
  ZQ_SKIP_UNLESS(!missing, missing);

  // The ridge: for column x the chirp's frequency at that time, on the log
  // rows of the store (factor 3.5 over 0..rate / 2).
  auto expectedRow = [&](double u) {
    double f = f0 * std::pow(f1 / f0, u);
    double row = std::log(f / (rate / 2) * (std::exp(3.5) - 1) + 1) / 3.5;
    return H / 2 + row * (H / 2);
  };
  int previous = -1;
  for (double u : {0.15, 0.35, 0.55, 0.75, 0.9}) {
    int x = int(u * W);
    int ridge = RidgeRow(fb, x, H / 2 + 1, H - 1);
    EXPECT_NEAR(ridge, expectedRow(u), 4.0) << "column " << x;
    EXPECT_GT(ridge, previous) << "the ridge rises";
    previous = ridge;
  }

  // The curve in its own colour, along y = 0.25 h.
  for (int x : {60, 200, 470}) {
    Rgb c = At(fb, x, H / 4);
    EXPECT_GT(c.r, 200) << x;
    EXPECT_LT(c.g + c.b, 60) << x;
    EXPECT_LT(At(fb, x, H / 4 + 6).r, 40) << x;
  }
  // Grid lines: the inner ticks only.
  int gridX = int(0.75 * W);
  EXPECT_GT(At(fb, gridX, 3 * H / 8).b + At(fb, gridX - 1, 3 * H / 8).b, 200);
  EXPECT_LT(At(fb, gridX, 3 * H / 8).r + At(fb, gridX, 3 * H / 8).g, 60);
  int gridY = int(0.4 * H);  // -0.2 of -1..1 is 0.4 of the height
  EXPECT_GT(At(fb, 300, gridY).g + At(fb, 300, gridY - 1).g, 150);

  // Labels: "X" centred on x = 0.75 w just above y = 0.1 h + 2.8; "Z" left
  // aligned at x = 40 + 2.8 around the green line. White pixels there and
  // nowhere else in the same bands.
  auto whiteIn = [&](int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        Rgb c = At(fb, x, y);
        if (c.r > 150 && c.g > 150 && c.b > 150) count++;
      }
    return count;
  };
  int labelY = int(0.1 * H + 2.8);
  EXPECT_GT(whiteIn(int(0.75 * W) - 8, int(0.75 * W) + 8, labelY, labelY + 14), 10);
  EXPECT_EQ(whiteIn(0, int(0.75 * W) - 12, labelY, labelY + 14), 0);
  EXPECT_EQ(whiteIn(int(0.75 * W) - 8, int(0.75 * W) + 8, labelY - 14, labelY - 1), 0);
  EXPECT_GT(whiteIn(42, 56, gridY - 8, gridY + 12), 10);
  EXPECT_EQ(whiteIn(60, 250, gridY - 8, gridY + 12), 0);

  // The mini view's rectangle where the visible range lies.
  EXPECT_GT(At(fb, W / 4, 8).r + At(fb, W / 4 - 1, 8).r, 300);
  EXPECT_GT(At(fb, W / 2, 8).r + At(fb, W / 2 - 1, 8).r, 300);
  EXPECT_LT(At(fb, W / 8, 8).r, 40);

  // Zoomed by 2 about the centre, the graph shows the middle half of the
  // columns: its edges show what was at a quarter and three quarters.
  int quarter = RidgeRow(fb, W / 4, H / 2 + 1, H - 1), threeQuarters = RidgeRow(fb, 3 * W / 4, H / 2 + 1, H - 1);
  display->SetSpectrogramZoom(2);
  graph.SetMyDirty(true);
  fb = graph.DrawGL(true);
  EXPECT_NEAR(RidgeRow(fb, 1, H / 2 + 1, H - 1), quarter, 2);
  EXPECT_NEAR(RidgeRow(fb, W - 2, H / 2 + 1, H - 1), threeQuarters, 2);
}

// Dropping the vector context drops every image made in it: destroying the
// graph then touches nothing freed, and the next frame uploads the
// background and the spectrogram into the new context and shows them again.
TEST_F(GraphRenderTest, ExitingTheVectorLayerForgetsItsImages) {
  ZqSpectrogram3 store(512, -1);
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(m.Resize(1024));
  ASSERT_TRUE(p.Resize(1024));
  for (int k = 0; k < 1024; k++) m.Get()[k] = 1e-3, p.Get()[k] = 0;  // -60 dB: a middle grey
  for (int col = 0; col < 64; col++) EXPECT_TRUE(store.AddLine(m, p));
  store.SetColorMap(2);
  PIX_MemBitmap bg(W, H, 4);
  PIX_Clear(&bg, 0xFFFF0000);
  auto build = [&](GraphControl10& graph) {
    graph.SetClearColor(0, 0, 0, 255);
    graph.SetBackgroundImage(&bg);
    graph.SetSpectrogram(&store, 0, 0.5, 1, 1);
    graph.UpdateSpectrogram(true, false);
  };
  {
    GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
    build(graph);
    ASSERT_NE(graph.DrawGL(true), nullptr);
    graph.ExitVecGfx();
  }  // destroyed right after: nothing of the old context is touched

  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
  build(graph);
  PIX_GLBitmap* fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  const char* missing = vxGL2MissingFloatTextures();
  ZQ_SKIP_UNLESS(!missing, missing);
  Rgb spectro = At(fb, W / 2, 3 * H / 4), ground = At(fb, W / 2, H / 4);
  ASSERT_GT(ground.r, 200);
  ASSERT_LT(ground.g + ground.b, 50);
  ASSERT_LT(std::abs(spectro.r - spectro.g) + std::abs(spectro.g - spectro.b), 10) << "grey";
  ASSERT_GT(spectro.r, 30);
  ASSERT_LT(spectro.r, 225);

  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    graph.ExitVecGfx();
    graph.SetMyDirty(true);
    fb = graph.DrawGL(true);
    ASSERT_NE(fb, nullptr);
    Rgb s = At(fb, W / 2, 3 * H / 4), g = At(fb, W / 2, H / 4);
    EXPECT_NEAR(s.r, spectro.r, 2);
    EXPECT_NEAR(s.b, spectro.b, 2);
    EXPECT_NEAR(g.r, ground.r, 2);
    EXPECT_NEAR(g.b, ground.b, 2);
  }
}

// A spectrogram upload that cannot get its memory is owed to the screen: the
// next frame tries again and shows the new data, with nothing else changed.
TEST_F(GraphRenderTest, AnUploadWithoutMemoryIsTriedAgainByTheNextFrame) {
  ZqSpectrogram3 store(512, -1);
  store.SetColorMap(2);  // grey
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(m.Resize(1024));
  ASSERT_TRUE(p.Resize(1024));
  auto fill = [&](int columns, double level) {
    store.Reset();
    for (int k = 0; k < 1024; k++) m.Get()[k] = level, p.Get()[k] = 0;
    for (int col = 0; col < columns; col++) EXPECT_TRUE(store.AddLine(m, p));
  };
  fill(16, 1e-7);  // silent: black
  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
  graph.SetClearColor(0, 0, 0, 255);
  graph.SetSpectrogram(&store, 0, 0, 1, 1);
  PIX_GLBitmap* fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  const char* missing = vxGL2MissingFloatTextures();
  ZQ_SKIP_UNLESS(!missing, missing);
  ASSERT_LT(At(fb, W / 2, H / 2).r, 20);

  // Four times the columns at full level: the pixels need a larger buffer,
  // which the first frame cannot get.
  fill(64, 1.0);
  graph.UpdateSpectrogram(true, false);
  BASE_FailHeapAllocationsAfter(0, 64 * 512 * sizeof(float));
  graph.DrawGL(true);
  BASE_FailHeapAllocationsAfter(-1);
  graph.SetClean();
  EXPECT_TRUE(graph.GLPictureChanged()) << "the new data is still to be shown";
  fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  EXPECT_GT(At(fb, W / 2, H / 2).r, 200);
}

// A drawer with a top layer: a white band lighting the pixel column at its
// column, and the changes it is told to report. The graph fills convex shapes
// without a fringe, half a pixel inside their outline: the band's outline
// lies half a pixel out, so that its filled edges fall between pixel centres
// (an edge through a centre may light either pixel, as the driver decides).
struct TopLayerDrawer : CountingDrawer {
  void DrawTop(VXcontext* vg, int, int h) override {
    tops++;
    vxBeginPath(vg);
    vxRect(vg, column - 0.5f, 0, 2, float(h));
    vxFillColor(vg, vxRGBA(255, 255, 255, 255));
    vxFill(vg);
  }
  int Changes(int, int) override { return changes; }
  int tops = 0, changes = 0;
  float column = 100;
};

// When only the top layer changes, the scene is kept and the layer drawn
// over it again; a change of the picture renders both.
TEST_F(GraphRenderTest, TheTopLayerAloneIsDrawnOverTheKeptScene) {
  GraphControl10 graph(&plug_, nullptr, IRECT(0, 0, W, H), 0, 1, 16, "");
  graph.SetClearColor(0, 0, 255, 255);
  TopLayerDrawer drawer;
  graph.AddCustomDrawer(&drawer);
  PIX_GLBitmap* fb = graph.DrawGL(true);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(drawer.renders, 1);
  EXPECT_EQ(drawer.tops, 1);
  EXPECT_GT(At(fb, 100, H / 2).r, 200);
  EXPECT_LT(At(fb, 300, H / 2).r, 50);
  graph.SetClean();
  EXPECT_FALSE(graph.GLPictureChanged()) << "nothing changed";

  drawer.changes = GraphCustomDrawer::kTopChanged;
  drawer.column = 300;
  EXPECT_TRUE(graph.GLPictureChanged());
  fb = graph.DrawGL(true);
  EXPECT_EQ(drawer.renders, 1) << "the scene is kept";
  EXPECT_EQ(drawer.tops, 2);
  EXPECT_GT(At(fb, 300, H / 2).r, 200);
  Rgb left = At(fb, 100, H / 2);
  EXPECT_LT(left.r, 50) << "the layer's old place shows the scene";
  EXPECT_GT(left.b, 200);

  drawer.changes = GraphCustomDrawer::kPictureChanged;
  graph.DrawGL(true);
  EXPECT_EQ(drawer.renders, 2);
  EXPECT_EQ(drawer.tops, 3);
}

}  // namespace
