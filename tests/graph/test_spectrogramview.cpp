// Spectrogram view model against the real analysis engine and store, without
// a display: zoom limits, the columns of a recomputation, the document's last
// frame and the selection's conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogram.h"
#include "dsp/spectrogramfftobj.h"
#include "graph/spectrogramview.h"

namespace {

const int B = 2048;
const double kRate = 44100;

// The editor's display engine: one analyser, frames of 2048, overlap 4.
struct Engine {
  Engine() : obj(B, 4, 1, kRate) {
    FftProcessObj16::Init();
    obj.SetMode(SpectrogramFftObj::EDIT);
    std::vector<ProcessObj*> objs = {&obj};
    fft = std::make_unique<FftProcessObj16>(objs, 1, 0, B, 4, 1, kRate);
    fft->SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
    fft->SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
    view = std::make_unique<SpectrogramView>(obj.GetSpectrogram(), fft.get(), 512, 0, 0, 1, 0.925, kRate);
  }
  ZqSpectrogram3* store() { return obj.GetSpectrogram(); }

  SpectrogramFftObj obj;
  std::unique_ptr<FftProcessObj16> fft;
  std::unique_ptr<SpectrogramView> view;
};

// One channel of n samples: a 1 kHz tone at amplitude a from sample `from`.
std::vector<BASE_TypedBuf<double>> Document(int n, int from = 0, double a = 0.5) {
  std::vector<BASE_TypedBuf<double>> doc(1);
  if (!doc[0].Resize(n)) {
    ADD_FAILURE() << "no memory for the document";
    return doc;
  }
  for (int i = 0; i < n; i++) doc[0].Get()[i] = i < from ? 0.0 : a * std::sin(2 * M_PI * 1000 * i / kRate);
  return doc;
}

double ColumnPeak(ZqSpectrogram3* s, int col) {
  BASE_TypedBuf<double> m, p;
  EXPECT_TRUE(s->GetLine(col, &m, &p));
  double peak = 0;
  for (int r = 0; r < m.GetSize(); r++) peak = std::max(peak, m.Get()[r]);
  return peak;
}

TEST(SpectrogramView, AbsoluteZoomStaysBetweenWholeDocumentAndOneScreenPer5000Samples) {
  Engine e;
  EXPECT_FALSE(e.view->UpdateZoomFactor(2.0));  // no document
  auto doc = Document(441000);
  e.view->SetData(&doc);
  EXPECT_FALSE(e.view->UpdateZoomFactor(0.5));
  EXPECT_EQ(e.view->GetAbsZoomFactor(), 1.0);
  EXPECT_TRUE(e.view->UpdateZoomFactor(88.2));  // 441000 * 20 / 100000
  EXPECT_DOUBLE_EQ(e.view->GetAbsZoomFactor(), 88.2);
  EXPECT_DOUBLE_EQ(e.view->GetZoomFactor(), 88.2);
  EXPECT_FALSE(e.view->UpdateZoomFactor(1.01));
  EXPECT_DOUBLE_EQ(e.view->GetAbsZoomFactor(), 88.2);
  EXPECT_TRUE(e.view->UpdateZoomFactor(1.0 / 88.2));
  EXPECT_FALSE(e.view->UpdateZoomFactor(0.99));
  EXPECT_NEAR(e.view->GetAbsZoomFactor(), 1.0, 1e-12);
}

// The columns of a visible range at the engine's overlap 4: every block
// gives four columns while they fit in 512, and beyond that the largest
// overlap that fits, so 128 frames still get 512 columns and 129 frames 258,
// not the 129 of a switch straight to overlap 1.
TEST(SpectrogramView, RecomputationKeepsTheColumnBudgetWithoutLosingOverlapAtOnce) {
  Engine e;
  const int total = 5002;
  auto doc = Document(total * B);
  e.view->SetData(&doc);
  struct Case {
    int frames, columns;
  };
  for (Case c : {Case{10, 40}, Case{127, 508}, Case{128, 512}, Case{129, 258}, Case{300, 300}, Case{5000, 0}}) {
    double from = 1.0 / total;  // one frame in: the range gets its pre-roll
    e.view->UpdateSpectrogramData(from, from + double(c.frames) / total);
    int cols = e.store()->GetNumCols();
    EXPECT_LE(cols, 512) << c.frames;
    if (c.columns)
      EXPECT_EQ(cols, c.columns) << c.frames;
    else
      EXPECT_GE(cols, 500) << c.frames;
    EXPECT_EQ(e.fft->GetOverlapping(), 4) << "the engine's overlap is restored";
    double start, end;
    e.view->GetViewDataBounds(&start, &end);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_NEAR(end, 1.0 + c.frames, 1e-9);
  }
}

// A document of two frames shows both: the block starting at n - B is the
// last real frame, not silence.
TEST(SpectrogramView, LastFrameOfTheDocumentIsAnalysed) {
  Engine e;
  auto doc = Document(2 * B, B, 1.0);  // silent first frame, tone in the second
  e.view->SetData(&doc);
  e.view->UpdateSpectrogramData(0, 1);
  ZqSpectrogram3* s = e.store();
  ASSERT_GE(s->GetNumCols(), 2);
  EXPECT_LT(ColumnPeak(s, 0), 0.1) << "the first frame is silent";
  EXPECT_GT(ColumnPeak(s, s->GetNumCols() - 1), 0.8) << "the last frame holds the tone";

  auto one = Document(B, 0, 1.0);
  e.view->SetData(&one);
  e.view->UpdateSpectrogramData(0, 1);
  ASSERT_GE(s->GetNumCols(), 1);
  EXPECT_GT(ColumnPeak(s, s->GetNumCols() - 1), 0.8) << "a one-frame document is not blank";

  std::vector<BASE_TypedBuf<double>> empty(1);
  e.view->SetData(&empty);
  e.view->UpdateSpectrogramData(0, 1);
  EXPECT_EQ(s->GetNumCols(), 0);
}

TEST(SpectrogramView, SelectionRoundTripsAndItsTopEdgeIsTheHighBins) {
  Engine e;
  auto doc = Document(100 * B);
  e.view->SetData(&doc);
  EXPECT_FALSE(e.view->IsSelectionActive());

  // A box over the top of the picture (y from the top of the graph).
  e.view->SetViewSelection(0.2, 0.0, 0.6, 0.185);
  double x0, y0, x1, y1;
  ASSERT_TRUE(e.view->GetDataSelection2(&x0, &y0, &x1, &y1, 0.0, 0.5));
  // Visible frames 0..49, width 50.
  EXPECT_NEAR(x0, 10.0, 1e-9);
  EXPECT_NEAR(x1, 30.0, 1e-9);
  EXPECT_NEAR(y1, 1024.0, 1e-9) << "the top edge is the highest bin";
  EXPECT_NEAR(y0, 0.8 * 1024, 1e-9);

  // Back through data coordinates, over another visible range.
  e.view->ClearViewSelection();
  EXPECT_FALSE(e.view->GetDataSelection2(&x0, &y0, &x1, &y1, 0.0, 0.5));
  e.view->SetDataSelection2(x0, y0, x1, y1, 0.0, 0.5);
  EXPECT_FALSE(e.view->IsSelectionActive()) << "setting data does not activate";
  double v[4];
  e.view->GetViewSelection(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_TRUE(e.view->IsSelectionActive()) << "reading the view selection activates it";
  const double want[4] = {0.2, 0.0, 0.6, 0.185};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], want[i], 1e-12) << i;

  // Normalised data answers without an active selection; DataToViewRef
  // turns it into upward view y.
  e.view->ClearViewSelection();
  double n[4];
  ASSERT_TRUE(e.view->GetNormDataSelection(&n[0], &n[1], &n[2], &n[3]));
  EXPECT_FALSE(e.view->IsSelectionActive());
  EXPECT_NEAR(n[1], 0.8, 1e-9);
  EXPECT_NEAR(n[3], 1.0, 1e-9);
  e.view->DataToViewRef(&n[0], &n[1], &n[2], &n[3]);
  EXPECT_NEAR(n[3], 1.0, 1e-9);
  EXPECT_NEAR(n[1], 0.925 * 0.8 + 0.075, 1e-9);
}

}  // namespace

// A range that is not a number (or lies beyond any document) is refused: the
// store and the data range stay as the last recomputation left them, and
// the call returns.
TEST(SpectrogramView, RangesThatAreNotNumbersAreRefused) {
  Engine e;
  auto doc = Document(8 * B);
  e.view->SetData(&doc);
  e.view->UpdateSpectrogramData(0.25, 0.75);
  const int cols = e.store()->GetNumCols();
  ASSERT_GT(cols, 0);
  const double inf = INFINITY;
  const struct {
    double lo, hi;
  } cases[] = {{NAN, 1}, {0, NAN}, {0, inf}, {-inf, 1}, {-inf, inf}, {0, 1e300}, {-1e300, 1}};
  for (const auto& c : cases) {
    e.view->UpdateSpectrogramData(c.lo, c.hi);
    double start = 0, end = 0;
    e.view->GetViewDataBounds(&start, &end);
    EXPECT_EQ(e.store()->GetNumCols(), cols) << c.lo << " .. " << c.hi;
    EXPECT_DOUBLE_EQ(start, 0.25 * 8) << c.lo << " .. " << c.hi;
    EXPECT_DOUBLE_EQ(end, 0.75 * 8) << c.lo << " .. " << c.hi;
  }
  // Far but finite ranges still recompute, as silence beyond the document.
  e.view->UpdateSpectrogramData(-1e6, 1e6);
  EXPECT_GT(e.store()->GetNumCols(), 0);
  EXPECT_LE(e.store()->GetNumCols(), 512 + 4);
}
