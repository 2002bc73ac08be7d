// What the display hands the graph after edits and view changes, against a
// real editor with a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/vexel.h"
#include "graph/graphcontrol10.h"
#include "graph/graphcurve4.h"
#include "graph/spectrogramdisplay.h"
#include "support_editor.h"
#include "support_plug.h"

using namespace edittest;

namespace {

class Display : public PlugTest {};

// The waveform curve's pixel heights (all of them, or those over the
// document fractions [x0, x1) of the visible range).
std::vector<double> Curve(Vexel* plug, double x0 = -1.0, double x1 = 2.0) {
  double vmin, vmax;
  plug->GetDisplay()->GetSpectrogramVisibleNormBounds2(&vmin, &vmax);
  const GraphCurve4* wave = plug->GetGraph()->GetCurve(1);
  int n = wave->mYValues.GetSize();
  std::vector<double> ys;
  for (int k = 0; k < n; k++) {
    double x = vmin + (vmax - vmin) * k / (n - 1);
    if (x >= x0 && x < x1) ys.push_back(wave->mYValues.Get()[k]);
  }
  return ys;
}

// The mini view's curve: the outline of the whole document.
std::vector<double> MiniCurve(Vexel* plug) {
  const GraphCurve4* mini = plug->GetGraph()->GetCurve(3);
  return std::vector<double>(mini->mYValues.Get(), mini->mYValues.Get() + mini->mYValues.GetSize());
}

double Spread(const std::vector<double>& ys) {
  return *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end());
}

}  // namespace

// After cuts anywhere (at the start too), the waveform is the one the same
// samples show when opened afresh: the overview follows every edit exactly.
TEST_F(Display, AfterCutsTheWaveformIsTheEditedDocumentsOwn) {
  const int n = 6 * 44100;
  // One loud sample far from the cuts keeps the document's peak, which
  // scales the waveform, the same after the cuts.
  BASE_TypedBuf<double> noise = Noise(n, 0.5, 3);
  noise.Get()[n - 1000] = 0.99;
  ASSERT_TRUE(mPlug->OpenFile(Write({noise})));
  for (NormRect sel : {Sel(1.0, 2.5, 500, 5000), Sel(0.0, 0.7, 30, 21000), Sel(3.3, 4.1, 2000, 9000)}) {
    mPlug->ShowSelection(sel);
    mPlug->DoCutCommand();
  }
  ASSERT_EQ(mPlug->GetEditCore()->GetUndoableEdits(), 3);
  std::string cut = Path("cut.wav");
  ASSERT_TRUE(mPlug->SaveFile(cut));
  std::vector<double> edited = Curve(mPlug.get()), editedMini = MiniCurve(mPlug.get());

  std::unique_ptr<Vexel> fresh(static_cast<Vexel*>(MakePlug(nullptr, nullptr)));
  fresh->RestorePreset(0);
  ASSERT_TRUE(fresh->OpenFile(cut));
  std::vector<double> opened = Curve(fresh.get()), openedMini = MiniCurve(fresh.get());
  ASSERT_EQ(edited.size(), opened.size());
  int differ = 0;
  for (size_t k = 0; k < edited.size(); k++) differ += edited[k] != opened[k];
  EXPECT_EQ(differ, 0) << "of " << edited.size() << " points";
  // The mini view's outline too.
  ASSERT_EQ(editedMini.size(), openedMini.size());
  ASSERT_GT(editedMini.size(), 1000u);
  differ = 0;
  for (size_t k = 0; k < editedMini.size(); k++) differ += editedMini[k] != openedMini[k];
  EXPECT_EQ(differ, 0) << "of " << editedMini.size() << " mini view points";
}

// The mini view outlines the whole document however far the view is zoomed
// in: a burst of noise in silence swings it where the burst lies, and
// nowhere else.
TEST_F(Display, TheMiniViewOutlinesTheWholeDocumentAtEveryZoom) {
  const int n = 8 * 44100, from = 5 * 44100, to = from + 44100 / 2;
  BASE_TypedBuf<double> doc = Noise(n, 0.8, 7);
  for (int i = 0; i < n; i++)
    if (i < from || i >= to) doc.Get()[i] = 0.0;
  ASSERT_TRUE(mPlug->OpenFile(Write({doc})));
  for (int i = 0; i < 20; i++) mPlug->UpdateZoom(1.1);
  mPlug->DoRecomputeData();
  double vmin, vmax;
  mPlug->GetVisibleBounds(&vmin, &vmax);
  ASSERT_LT(vmax - vmin, 0.3);
  double padded = mPlug->GetDocument()->GetPaddedLength();
  std::vector<double> mini = MiniCurve(mPlug.get());
  ASSERT_GT(mini.size(), 1000u);
  double middle = mini.front();
  // Point k stands for the fraction k / (size - 1) of the document.
  auto fraction = [&](size_t k) { return double(k) / (mini.size() - 1); };
  // (An extreme may be carried a few points past the burst's edges.)
  double burst0 = from / padded, burst1 = to / padded, slack = 4.0 / (mini.size() - 1);
  int inside = 0, outside = 0;
  for (size_t k = 0; k < mini.size(); k++) {
    bool swings = std::fabs(mini[k] - middle) > 1e-9;
    if (fraction(k) > burst0 + slack && fraction(k) < burst1 - slack) inside += swings;
    if (fraction(k) < burst0 - slack || fraction(k) > burst1 + slack) outside += swings;
  }
  EXPECT_GT(inside, 0.9 * (burst1 - burst0) * (mini.size() - 1)) << "points of the burst that swing";
  EXPECT_EQ(outside, 0) << "points of the silence that swing";
}

// A cut of the upper of two tones leaves the lower one: over the cut the
// waveform swings half as far as before (inside the cross-fades).
TEST_F(Display, ACutWaveformSwingsOnlyWithWhatIsLeft) {
  const int n = 4 * 44100;
  BASE_TypedBuf<double> low = Tone(n, 200, 0.3, 0, n), high = Tone(n, 3000, 0.3, 0, n);
  for (int i = 0; i < n; i++) low.Get()[i] += high.Get()[i];
  ASSERT_TRUE(mPlug->OpenFile(Write({low})));
  NormRect sel = Sel(1.0, 3.0, 1000, 8000);
  double inner = 8192.0 / mPlug->GetDocument()->GetPaddedLength();
  std::vector<double> before = Curve(mPlug.get(), sel.x0 + inner, sel.x1 - inner);
  mPlug->ShowSelection(sel);
  mPlug->DoCutCommand();
  std::vector<double> after = Curve(mPlug.get(), sel.x0 + inner, sel.x1 - inner);
  ASSERT_GT(before.size(), 100u);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_NEAR(Spread(after) / Spread(before), 0.5, 0.05);
}
