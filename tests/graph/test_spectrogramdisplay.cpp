// Spectrogram displays (static and scrolling) and mini view: the zoom and pan bookkeeping, the
// upload requests, and the picture read back from a framebuffer.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dsp/spectrogram.h"
#include "gl_fixture.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramdisplayscroll.h"
#include "needs.h"
#include "vecgfx/gl/vx_gl2.h"
#include "vecgfx/vx.h"

namespace {

TEST(SpectrogramDisplay, ZoomTranslationAndVisibleBounds) {
  SpectrogramDisplay d(nullptr);
  double lo, hi;
  d.SetSpectrogramZoom(2);
  d.GetSpectrogramZoomBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, -0.5);
  EXPECT_DOUBLE_EQ(hi, 1.5);
  d.ResetSpectrogramTransform();
  d.SetSpectrogramCenterPos(0);
  d.SetSpectrogramZoom(2);
  d.GetSpectrogramZoomBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 2.0);

  // The background has left on the right: a further move right is refused.
  d.ResetSpectrogramTransform();
  ASSERT_TRUE(d.SetSpectrogramTranslation(1.2));
  d.GetSpectrogramAbsZoomBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 1.2);
  EXPECT_FALSE(d.SetSpectrogramTranslation(1.5));
  EXPECT_TRUE(d.SetSpectrogramTranslation(1.0));
  d.GetSpectrogramZoomBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 1.0);

  // Absolute bounds (-1, 3): rewinding to the start at the same width.
  d.ResetSpectrogramTransform();
  d.SetSpectrogramAbsZoom(4);  // about 0.5: (-1.5, 2.5)
  d.SetSpectrogramTranslation(0.5);
  d.GetSpectrogramAbsZoomBounds(&lo, &hi);
  ASSERT_DOUBLE_EQ(lo, -1.0);
  ASSERT_DOUBLE_EQ(hi, 3.0);
  double zlo, zhi;
  d.GetSpectrogramZoomBounds(&zlo, &zhi);
  double centre = d.GetSpectrogramCenterPos();
  d.SetSpectrogramVisibleNormBounds2(0, 0.25);
  d.GetSpectrogramAbsZoomBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 4.0);
  double nlo, nhi;
  d.GetSpectrogramZoomBounds(&nlo, &nhi);
  EXPECT_DOUBLE_EQ(nlo, zlo + 1);
  EXPECT_DOUBLE_EQ(nhi, zhi + 1);
  EXPECT_DOUBLE_EQ(d.GetSpectrogramCenterPos(), centre + 1);
  d.GetSpectrogramVisibleNormBounds2(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 0.25);
}

TEST(MiniView, WaveformDragAndHitTest) {
  MiniView m(2048, 0, 0, 1, 0.07);
  BASE_TypedBuf<double> samples;
  ASSERT_TRUE(samples.Resize(4096));
  for (int i = 0; i < 4096; i++) samples.Get()[i] = std::sin(i * 0.05) * (i % 7 == 0 ? 1.0 : 0.3);
  m.SetData(samples);
  BASE_TypedBuf<double> w;
  m.GetWaveForm(&w);
  EXPECT_NEAR(w.GetSize(), 2048, 2);
  double peak = 0;
  for (int i = 0; i < w.GetSize(); i++) {
    ASSERT_GE(w.Get()[i], 0.007 - 1e-12);
    ASSERT_LE(w.Get()[i], 0.063 + 1e-12);
    peak = std::max(peak, std::fabs(w.Get()[i] - 0.035));
  }
  EXPECT_NEAR(peak, 0.028, 1e-9);

  // Digital silence is the middle line, not a division by zero.
  BASE_TypedBuf<double> silence;
  ASSERT_TRUE(silence.Resize(100));
  for (int i = 0; i < 100; i++) silence.Get()[i] = 0.0;
  m.SetData(silence);
  m.GetWaveForm(&w);
  ASSERT_EQ(w.GetSize(), 100);
  for (int i = 0; i < 100; i++) ASSERT_DOUBLE_EQ(w.Get()[i], 0.035);

  m.SetBounds(0.25, 0.5);
  EXPECT_DOUBLE_EQ(m.GetDrag(10, 800), -0.05);
  EXPECT_TRUE(m.IsPointInside(400, 595, 800, 600));
  EXPECT_FALSE(m.IsPointInside(400, 500, 800, 600));
}

// A store of 64 columns whose value rises from column to column, drawn
// through the OpenGL renderer into a framebuffer.
class DisplayGLTest : public GLContextTest {
 protected:
  static const int W = 256, H = 128;

  void SetUp() override {
    GLContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vg_ = vxCreateGL2(VX_CREATE_ANTIALIAS | VX_CREATE_STENCIL_STROKES | VX_CREATE_NO_CONVEX_FRINGE);
    ASSERT_NE(vg_, nullptr);
    const char* missing = vxGL2MissingFloatTextures();
    ZQ_SKIP_UNLESS(!missing, missing);
    fb_ = vxluCreateFramebuffer(vg_, W, H, 0);
    ASSERT_NE(fb_, nullptr);
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(m.Resize(1024));
    ASSERT_TRUE(p.Resize(1024));
    for (int c = 0; c < 64; c++) {
      double level = std::pow(10.0, -6.0 + 6.0 * (c + 0.5) / 64);  // -120 dB .. 0 dB
      for (int k = 0; k < 1024; k++) m.Get()[k] = level, p.Get()[k] = 0;
      EXPECT_TRUE(store_.AddLine(m, p));
    }
    store_.SetColorMap(2);  // grey
  }
  void TearDown() override {
    if (fb_) vxluDeleteFramebuffer(fb_);
    display_.reset();
    if (vg_) vxDeleteGL2(vg_);
    GLContextTest::TearDown();
  }

  void Render() {
    Frame([this] {
      display_->DrawSpectrogram(W, H);
      display_->DrawMiniView(W, H);
    });
  }
  // One frame into the framebuffer, cleared first.
  void Frame(const std::function<void()>& draw) {
    vxluBindFramebuffer(fb_);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    vxBeginFrame(vg_, W, H, 1.0f);
    draw();
    vxEndFrame(vg_);
  }
  // 64 columns anew in store, every one at level.
  static void Refill(ZqSpectrogram3* store, double level) {
    store->Reset();
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(m.Resize(1024));
    ASSERT_TRUE(p.Resize(1024));
    for (int k = 0; k < 1024; k++) m.Get()[k] = level, p.Get()[k] = 0;
    for (int c = 0; c < 64; c++) EXPECT_TRUE(store->AddLine(m, p));
  }
  // Red of the pixel at x, y of the drawing space (y up from the bottom).
  int Red(int x, int y) {
    unsigned char px[4];
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
  }

  VXcontext* vg_ = nullptr;
  VXLUframebuffer* fb_ = nullptr;
  ZqSpectrogram3 store_{512, -1};
  std::unique_ptr<SpectrogramDisplay> display_;
};

TEST_F(DisplayGLTest, UploadsOnRequestAndZoomsAboutTheCentre) {
  display_ = std::make_unique<SpectrogramDisplay>(vg_);
  EXPECT_FALSE(display_->DoUpdateSpectrogram()) << "no store, nothing requested";
  display_->SetSpectrogram(&store_, 0, 0.25, 1, 1);
  display_->UpdateSpectrogram(true, false);
  display_->UpdateSpectrogram(true, false);
  display_->UpdateSpectrogram(false, true);
  EXPECT_TRUE(display_->DoUpdateSpectrogram());
  EXPECT_FALSE(display_->DoUpdateSpectrogram()) << "the requests were served by one upload";

  Render();
  // The image fills the area; brightness rises with the column.
  int left = Red(W / 4, 80), right = Red(3 * W / 4, 80);
  EXPECT_LT(left + 20, right);
  EXPECT_EQ(Red(W / 2, 10), 0) << "below the area stays clear";

  // Zoomed by 2 about the centre, the edges show the columns that were at a
  // quarter and three quarters, the middle stays.
  int middle = Red(W / 2, 80);
  display_->SetSpectrogramZoom(2);
  display_->SetDrawBGSpectrogram(false);
  Render();
  EXPECT_NEAR(Red(1, 80), left, 6);
  EXPECT_NEAR(Red(W - 2, 80), right, 6);
  EXPECT_NEAR(Red(W / 2, 80), middle, 6);

  // The mini view strokes the visible range in white.
  display_->CreateMiniView(2048, 0, 0, 1, 0.2);
  display_->GetMiniView()->SetBounds(0.25, 0.5);
  Render();
  EXPECT_GT(Red(W / 4, 12), 200);
  EXPECT_GT(Red(W / 2, 12), 200);
  EXPECT_LT(Red(W / 8, 12), 50);
  EXPECT_GT(Red(3 * W / 8, 0), 200) << "bottom edge";
  EXPECT_LT(Red(3 * W / 8, 12), 50) << "inside the rectangle";
}

// A store of as many values in another shape is a new image, not an update
// of the old one in place.
TEST_F(DisplayGLTest, ANewShapeOfTheSameSizeMakesANewImage) {
  display_ = std::make_unique<SpectrogramDisplay>(vg_);
  display_->SetSpectrogram(&store_, 0, 0, 1, 1);  // 64 x 512, brighter to the right
  ASSERT_TRUE(display_->DoUpdateSpectrogram());
  ZqSpectrogram3 other(256, -1);  // 128 x 256: full level on the left half only
  other.SetColorMap(2);
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(m.Resize(1024));
  ASSERT_TRUE(p.Resize(1024));
  for (int c = 0; c < 128; c++) {
    for (int k = 0; k < 1024; k++) m.Get()[k] = c < 64 ? 1.0 : 0.0, p.Get()[k] = 0;
    EXPECT_TRUE(other.AddLine(m, p));
  }
  display_->SetSpectrogram(&other, 0, 0, 1, 1);
  ASSERT_TRUE(display_->DoUpdateSpectrogram());
  Render();
  for (int y : {H / 4, H / 2, 3 * H / 4}) {
    EXPECT_GT(Red(W / 4, y), 200) << y;
    EXPECT_LT(Red(3 * W / 4, y), 40) << y;
  }
}

// After a reset, a store refilled with new data of the same size shows the
// new data (the buffer emptied by the reset is filled again).
TEST_F(DisplayGLTest, AResetStoreOfTheSameSizeShowsItsNewData) {
  display_ = std::make_unique<SpectrogramDisplay>(vg_);
  display_->SetSpectrogram(&store_, 0, 0, 1, 1);
  ASSERT_TRUE(display_->DoUpdateSpectrogram());
  Render();
  ASSERT_GT(Red(W - 4, H / 2), 100);
  Refill(&store_, 1e-7);
  display_->Reset();
  ASSERT_TRUE(display_->DoUpdateSpectrogram());
  Render();
  EXPECT_LT(Red(W - 4, H / 2), 20) << "the silent columns, not the old ones";
}

// The scrolling displays likewise: the upload after a reset fills the
// emptied buffer again and shows the new data.
TEST_F(DisplayGLTest, AResetScrollingDisplayShowsItsStoresNewData) {
  ZqSpectrogram3 store(512, 64);
  store.SetColorMap(2);  // grey
  SpectrogramDisplayScroll first(nullptr, vg_);
  SpectrogramDisplayScroll2 second(nullptr, vg_);
  for (SpectrogramDisplayScroll* scroll : {&first, static_cast<SpectrogramDisplayScroll*>(&second)}) {
    Refill(&store, 1.0);
    scroll->SetSpectrogram(&store, 0, 0, 1, 1);
    ASSERT_TRUE(scroll->DoUpdateSpectrogram());
    Frame([&] { scroll->DrawSpectrogram(W, H); });
    ASSERT_GT(Red(W / 2, H / 2), 100);
    Refill(&store, 1e-7);
    scroll->Reset();
    ASSERT_TRUE(scroll->DoUpdateSpectrogram());
    Frame([&] { scroll->DrawSpectrogram(W, H); });
    EXPECT_LT(Red(W / 2, H / 2), 20) << "the silent columns, not the old ones";
  }
}

TEST_F(DisplayGLTest, AnEmptyStoreUploadsOneColumnOfZeros) {
  ZqSpectrogram3 empty(512, -1);
  display_ = std::make_unique<SpectrogramDisplay>(vg_);
  display_->SetSpectrogram(&empty, 0, 0, 1, 1);
  EXPECT_TRUE(display_->DoUpdateSpectrogram());
  Render();
  EXPECT_LT(Red(W / 2, H / 2), 10);
  // The same display takes a store of columns again (a new size).
  display_->SetSpectrogram(&store_, 0, 0, 1, 1);
  EXPECT_TRUE(display_->DoUpdateSpectrogram());
  Render();
  EXPECT_GT(Red(W - 4, H / 2), 100);
}

}  // namespace
