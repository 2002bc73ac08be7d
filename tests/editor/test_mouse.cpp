// Mouse gestures on the graph and the view operations they drive, fed as the
// graph hands them on (graph pixels, y downward), against a real editor with
// a document. Selections are checked in document terms computed here from
// the pixels and the visible range.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/spectroeditfftobj.h"
#include "dsp/spectrogram.h"
#include "editor/vexeldrawer.h"
#include "editor/vexelkeys.h"
#include "editor/vexelmouse.h"
#include "graph/graphcontrol10.h"
#include "graph/graphcurve4.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramview.h"
#include "support_editor.h"
#include "support_plug.h"

using namespace edittest;

namespace {

const IMouseMod kPlain(true), kCtrl(true, true, false, false, false, true), kAlt(true, false, false, false, true);
// The spectrogram fills the graph above the mini view: rows 0 .. 0.925 H.
const double kTop = 0.925;
// The graph's curves of the waveform and of the mini view's outline.
const int kWaveformCurve = 1, kMiniViewCurve = 3;

class Mouse : public PlugTest {
 protected:
  void SetUp() override {
    PlugTest::SetUp();
    std::string path = Path("doc.wav");
    int n = 10 * 44100;
    ASSERT_TRUE(WriteFile(path, {Noise(n, 0.3, 1), Noise(n, 0.3, 2)}, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    ASSERT_TRUE(mPlug->OpenFile(path));
    mPlug->GetGraphSize(&W, &H);
    ASSERT_GT(W, 100);
    ASSERT_GT(H, 100);
    mMouse = mPlug->GetCustomControl();
    ASSERT_NE(mMouse, nullptr);
  }

  void Down(int x, int y, IMouseMod mod = kPlain) { mMouse->OnMouseDown(x, y, &mod); }
  void Up(int x, int y, IMouseMod mod = kPlain) { mMouse->OnMouseUp(x, y, &mod); }
  // A drag from (x0, y0) to (x1, y1) in a few moves, then the release.
  void Drag(int x0, int y0, int x1, int y1, IMouseMod mod = kPlain, int steps = 4) {
    Down(x0, y0, mod);
    int x = x0, y = y0;
    for (int i = 1; i <= steps; i++) {
      int nx = x0 + (x1 - x0) * i / steps, ny = y0 + (y1 - y0) * i / steps;
      mMouse->OnMouseDrag(nx, ny, nx - x, ny - y, &mod);
      x = nx;
      y = ny;
    }
    Up(x1, y1, mod);
  }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  // What the graph shows of the document: the spectrogram's magnitudes, the
  // waveform and the mini view's outline.
  std::vector<double> Shown() {
    std::vector<double> values;
    const ZqSpectrogram3* spectro = mPlug->GetSpectrogram();
    BASE_TypedBuf<double> magns, phases;
    for (int i = 0; i < spectro->GetNumCols(); i++) {
      spectro->GetLine(i, &magns, &phases);
      values.insert(values.end(), magns.Get(), magns.Get() + magns.GetSize());
    }
    for (int c : {kWaveformCurve, kMiniViewCurve}) {
      const BASE_TypedBuf<double>& ys = mPlug->GetGraph()->GetCurve(c)->mYValues;
      values.insert(values.end(), ys.Get(), ys.Get() + ys.GetSize());
    }
    return values;
  }
  void Bounds(double* vmin, double* vmax) { mPlug->GetDisplay()->GetSpectrogramVisibleNormBounds2(vmin, vmax); }
  // The document selection a rectangle of graph pixels stands for.
  NormRect Expected(double x0, double y0, double x1, double y1) {
    double vmin, vmax;
    Bounds(&vmin, &vmax);
    auto x = [&](double px) { return vmin + px / W * (vmax - vmin); };
    auto y = [&](double py) { return std::clamp(1.0 - py / (kTop * H), 0.0, 1.0); };
    return NormRect{x(std::min(x0, x1)), y(std::max(y0, y1)), x(std::max(x0, x1)), y(std::min(y0, y1))};
  }
  // The mouse control's pixel rectangle, and the document selection of it.
  void ExpectPixels(double x0, double y0, double x1, double y1, const char* what = "") {
    double px[4];
    mMouse->GetSelection(px);
    EXPECT_EQ(px[0], x0) << what;
    EXPECT_EQ(px[1], y0) << what;
    EXPECT_EQ(px[2], x1) << what;
    EXPECT_EQ(px[3], y1) << what;
    ExpectSelection(Expected(x0, y0, x1, y1));
  }
  void ExpectSelection(const NormRect& want, double tol = 1e-9) {
    NormRect got = mPlug->GetSelection();
    EXPECT_NEAR(got.x0, want.x0, tol);
    EXPECT_NEAR(got.y0, want.y0, tol);
    EXPECT_NEAR(got.x1, want.x1, tol);
    EXPECT_NEAR(got.y1, want.y1, tol);
  }
  void SetParam(int index, double value) {
    mPlug->GetParam(index)->Set(value);
    mPlug->OnParamChange(index);
  }
  int History() { return mPlug->GetEditCore()->GetHistorySize(); }

  int W = 0, H = 0;
  VexelCustomControl* mMouse = nullptr;
};

}  // namespace

TEST_F(Mouse, ADragDrawsTheRectangleAndAClickPlacesTheBar) {
  Drag(300, 60, 100, 200);
  EXPECT_TRUE(mPlug->IsSelectionActive());
  ExpectPixels(100, 60, 300, 200);
  mPlug->DoCutCommand();
  EXPECT_EQ(History(), 2);

  // A click drops the selection and puts the bar there; playback gets a
  // hidden selection from the bar to the document's end.
  Click(150, 100);
  EXPECT_FALSE(mPlug->IsSelectionActive());
  EXPECT_TRUE(mPlug->IsBarActive());
  EXPECT_NEAR(mPlug->GetDrawer()->GetBarPos(), 150.0 / W, 1e-12);
  mPlug->DoCutCommand();
  EXPECT_EQ(History(), 2);

  // A click on the mini view below the spectrogram is no click on it.
  Click(200, H - 5);
  EXPECT_NEAR(mPlug->GetDrawer()->GetBarPos(), 150.0 / W, 1e-12);
}

TEST_F(Mouse, BordersAreGrabbedWithinSevenPixels) {
  const struct {
    int x, y;
    NormRect want;  // pixel rectangle after dragging by (+20, +10)
    const char* what;
  } cases[] = {
      {93, 130, {120, 60, 300, 200}, "7 px left of the left border"},
      {92, 130, {92, 130, 112, 140}, "8 px away: a new rectangle"},
      {307, 130, {100, 60, 320, 200}, "right border"},
      {200, 55, {100, 70, 300, 200}, "top border"},
      {200, 205, {100, 60, 300, 210}, "bottom border"},
      {104, 196, {120, 60, 300, 210}, "bottom left corner"},
      {200, 130, {120, 70, 320, 210}, "inside: the whole selection moves"},
  };
  for (const auto& c : cases) {
    Click(450, 400);
    Drag(100, 60, 300, 200);
    Drag(c.x, c.y, c.x + 20, c.y + 10);
    ExpectPixels(c.want.x0, c.want.y0, c.want.x1, c.want.y1, c.what);
  }
}

TEST_F(Mouse, AnInvisibleOldSelectionIsNeverResized) {
  Drag(100, 60, 300, 200);
  // Pressed on the right border, released over the mini view: the press held
  // the border.
  Down(300, 130);
  Up(300, H - 5);
  // A key rewinds the view: the bar shows at 0, the selection is gone.
  VexelCustomKeyControl keys(mPlug.get());
  keys.OnKeyDown(0, 0, VexelCustomKeyControl::kOtherChar, nullptr);
  ASSERT_TRUE(mPlug->IsBarActive());
  // A drag anywhere draws a new rectangle; it resizes no invisible one.
  Drag(200, 300, 240, 320);
  ExpectPixels(200, 300, 240, 320);
}

TEST_F(Mouse, BandSelectionsSpanTheGraph) {
  SetParam(Vexel::kSelectionType, 1);
  Drag(100, 60, 300, 200);
  ExpectSelection(Expected(0, 60, W, 200));
  SetParam(Vexel::kSelectionType, 2);
  Click(450, 400);
  Drag(100, 60, 300, 200);
  ExpectSelection(Expected(100, 0, 300, H));
  NormRect sel = mPlug->GetSelection();
  EXPECT_EQ(sel.y0, 0.0);
  EXPECT_EQ(sel.y1, 1.0);
}

TEST_F(Mouse, SelectionsDraggedOffTheGraphAreClamped) {
  Drag(100, 60, 300, 200);
  Drag(200, 100, 200, 0);  // moved 40 pixels above the top
  ExpectSelection(
      NormRect{Expected(100, 100, 300, 100).x0, Expected(0, 100, 0, 100).y0, Expected(300, 0, 300, 0).x1, 1.0});
  double norm[4];
  mPlug->GetEditCore()->GetEditObj(0)->GetNormSelection(norm);
  EXPECT_EQ(norm[3], 1.0);
  mPlug->DoCutCommand();
  EXPECT_EQ(History(), 2);
  Drag(200, 50, 200, 450);  // and below the spectrogram's bottom row
  NormRect sel = mPlug->GetSelection();
  EXPECT_EQ(sel.y0, 0.0);
  EXPECT_NEAR(sel.y1, Expected(0, 360, 0, 360).y1, 1e-9);
  mPlug->GetEditCore()->GetEditObj(0)->GetNormSelection(norm);
  EXPECT_EQ(norm[1], 0.0);
  mPlug->DoCutCommand();
  EXPECT_EQ(History(), 4);
}

TEST_F(Mouse, WheelZoomsAboutThePointerAndStopsAtTheWholeDocument) {
  double vmin, vmax;
  // Zooming out of the whole document is refused.
  mMouse->OnMouseWheel(200, 100, nullptr, -4);
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1e-12);
  EXPECT_NEAR(vmax, 1.0, 1e-12);
  mMouse->OnMouseWheel(200, 100, nullptr, 4);
  EXPECT_NEAR(mPlug->GetView()->GetAbsZoomFactor(), 1.1, 1e-12);
  // The document point under the pointer stays there.
  double p = 200.0 / W;
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmax - vmin, 1.0 / 1.1, 1e-9);
  EXPECT_NEAR(vmin + p * (vmax - vmin), p, 1e-9);
  // Alt-drag down by 5 pixels zooms out like one wheel step back.
  Drag(200, 100, 200, 105, kAlt, 1);
  EXPECT_NEAR(mPlug->GetView()->GetAbsZoomFactor(), 1.1 * 0.975, 1e-12);
}

// Zooming out near either end shifts the view as far as it must to stay
// inside the document, with the selection on the same data; back at the
// widest the whole document shows.
TEST_F(Mouse, ZoomingOutNearAnEndKeepsTheViewInsideTheDocument) {
  for (int x : {W - 3, 2}) {
    SCOPED_TRACE(x);
    for (int i = 0; i < 12; i++) mMouse->OnMouseWheel(W / 2, 100, nullptr, 4);
    Drag(W / 2 - 40, 60, W / 2 + 40, 120);
    NormRect sel = mPlug->GetSelection();
    for (int step = 0; mPlug->GetView()->GetAbsZoomFactor() > 1.0 + 1e-9; step++) {
      ASSERT_LT(step, 200);
      mMouse->OnMouseWheel(x, 100, nullptr, -4);
      double vmin, vmax;
      Bounds(&vmin, &vmax);
      ASSERT_GE(vmin, -1e-12) << "step " << step;
      ASSERT_LE(vmax, 1.0 + 1e-12) << "step " << step;
      ASSERT_NEAR(vmax - vmin, 1.0 / mPlug->GetView()->GetAbsZoomFactor(), 1e-9);
      ExpectSelection(sel, 1e-6);
    }
    double vmin, vmax;
    Bounds(&vmin, &vmax);
    EXPECT_NEAR(vmin, 0.0, 1e-9);
    EXPECT_NEAR(vmax, 1.0, 1e-9);
  }
}

TEST_F(Mouse, PansStopAtTheDocumentsEnds) {
  double vmin, vmax;
  Drag(200, 100, 260, 100, kCtrl);  // the whole document shows: nothing to pan
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1e-12);
  EXPECT_NEAR(vmax, 1.0, 1e-12);
  for (int i = 0; i < 30; i++) mMouse->OnMouseWheel(W / 2, 100, nullptr, 4);
  Bounds(&vmin, &vmax);
  double span = vmax - vmin;
  ASSERT_LT(span, 0.1);
  Drag(200, 100, 200 + 40 * W, 100, kCtrl);  // far to the right: back to the start
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1.0 / W * span);
  EXPECT_GE(vmin, 0.0);
  Drag(200, 100, 200 - 40 * W, 100, kCtrl);  // far to the left: to the end
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmax, 1.0, 1.0 / W * span);
  EXPECT_LE(vmax, 1.0);
  EXPECT_NEAR(vmax - vmin, span, 1e-9);
  // A double click on the mini view rewinds to time 0 with the bar there.
  mMouse->OnMouseDblClick(W / 2, H - 5, nullptr);
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1e-9);
  EXPECT_NEAR(vmax - vmin, span, 1e-9);
  EXPECT_TRUE(mPlug->IsBarActive());
  EXPECT_EQ(mPlug->GetDrawer()->GetBarPos(), 0.0);
}

TEST_F(Mouse, AHiddenPlaySelectionEndsAtTheDocumentsEnd) {
  for (int i = 0; i < 10; i++) mMouse->OnMouseWheel(W / 2, 100, nullptr, 4);
  Click(W / 2, 100);
  double vmin, vmax;
  Bounds(&vmin, &vmax);
  double norm[4];
  mPlug->GetEditCore()->GetEditObj(0)->GetNormSelection(norm);
  double padded = mPlug->GetDocument()->GetPaddedLength();
  double end = mPlug->GetDocument()->GetLength() / padded;
  EXPECT_NEAR(norm[0], vmin + 0.5 * (vmax - vmin), 1e-3);
  EXPECT_NEAR(norm[2], end, 1e-3);
}

// Zooming in and out about any point never moves the cursor bar on the
// document, nor where playback (and a copy) starts from it: after the
// opening (the bar at the start) and after a click, wherever the zooms leave
// the bar on the graph (outside it too), in each selection mode (a band mode
// widens the view's hidden rectangle to the visible range).
TEST_F(Mouse, ZoomingNeverMovesWherePlaybackStarts) {
  double padded = mPlug->GetDocument()->GetPaddedLength();
  auto playStart = [&] {
    double norm[4];
    mPlug->GetEditCore()->GetEditObj(0)->GetNormSelection(norm);
    return norm[0];
  };
  const struct {
    int x;
    double delta;
  } wheels[] = {{200, 4}, {200, 4}, {W - 30, 4}, {100, -4}, {W / 3, 4}, {W / 3, -4}, {W - 5, 4}, {7, -4}, {W / 2, 4}};
  for (Vexel::SelectionType type :
       {Vexel::kRectangleSelection, Vexel::kHorizontalSelection, Vexel::kVerticalSelection}) {
    mMouse->SetSelectionType(type);
    for (bool clicked : {false, true}) {
      if (clicked) Click(W / 3 + 10 * type, 100);
      double bar = mPlug->GetNormDataBarPos(), start = playStart();
      ASSERT_NEAR(start, bar, 1e-12) << "mode " << type;
      if (type == Vexel::kRectangleSelection && !clicked) {
        ASSERT_EQ(start, 0.0);
      }
      for (const auto& w : wheels) {
        mMouse->OnMouseWheel(w.x, 100, nullptr, w.delta);
        // Less than a sample off.
        ASSERT_NEAR(mPlug->GetNormDataBarPos(), bar, 0.5 / padded) << "the bar, wheel at " << w.x << ", mode " << type;
        ASSERT_NEAR(playStart(), start, 0.5 / padded) << "playback's start, wheel at " << w.x << ", mode " << type;
        ASSERT_NEAR(mPlug->GetSelection().x0, start, 0.5 / padded) << "the copy's start, mode " << type;
      }
    }
  }
}

// Playback from the cursor bar sounds the document at full level from the
// bar on, however the bar was set: by the opening, by a click, and kept
// through zooms (which give the hidden selection anew).
TEST_F(Mouse, PlaybackFromTheBarIsAtFullLevelFromTheBarOn) {
  const BASE_TypedBuf<double>& doc = *mPlug->GetDocument()->GetChannel(0);
  double padded = mPlug->GetDocument()->GetPaddedLength();
  auto check = [&](const std::string& what) {
    long bar = std::lround(mPlug->GetNormDataBarPos() * padded);
    SetParam(Vexel::kPlayStop, 1);
    BASE_TypedBuf<double> out = Play(32768)[0];
    SetParam(Vexel::kPlayStop, 0);
    // out[k] = doc[k + lag]: the lag that fits a stretch well into the play.
    long lag = 0;
    double best = 0;
    for (long l = bar - 16384; l <= bar + 4096; l++) {
      double xy = 0, xx = 0, yy = 0;
      for (long k = 20000; k < 24000; k++) {
        if (k + l < 0) continue;
        double x = out.Get()[k], y = doc.Get()[k + l];
        xy += x * y, xx += x * x, yy += y * y;
      }
      double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
      if (c > best) best = c, lag = l;
    }
    ASSERT_GT(best, 0.999) << what;
    ASSERT_GE(bar - lag, 0) << what;
    // Level of the output against the document over 512 samples from i, dB.
    auto level = [&](long i) {
      double o = 0, d = 0;
      for (long k = i; k < i + 512; k++) o += out.Get()[k - lag] * out.Get()[k - lag], d += doc.Get()[k] * doc.Get()[k];
      return 10 * std::log10(o / d);
    };
    // The first samples from the bar sound as loud as those well after.
    for (long i : {bar, bar + 512})
      EXPECT_NEAR(level(i), level(bar + 8192), 0.5) << what << ": from sample " << i - bar << " after the bar";
  };
  check("from the opening");
  Click(W / 3, 100);
  check("after a click");
  for (int x : {200, W - 30, 100})
    for (double delta : {4.0, 4.0, -4.0}) mMouse->OnMouseWheel(x, 100, nullptr, delta);
  check("after zooms");
}

TEST_F(Mouse, APastedBlockIsDraggedWithItsContent) {
  Drag(50, 60, 150, 200);
  mPlug->DoCopyCommand();
  Drag(250, 60, 330, 200);
  mPlug->DoPasteCommand();
  ASSERT_EQ(History(), 2);
  double before[4];
  mMouse->GetSelection(before);
  // Every drag event takes the block out and pastes it again further on:
  // the history keeps one paste per channel.
  Drag(290, 120, 340, 120);
  EXPECT_EQ(History(), 2);
  double after[4];
  mMouse->GetSelection(after);
  EXPECT_NEAR(after[0], before[0] + 50, 1.0);
  EXPECT_TRUE(mPlug->GetEditCore()->IsPasteJustDone());
  // A border drag drops the paste once and then only resizes.
  Drag(int(after[2]), 120, int(after[2]) + 20, 120);
  EXPECT_EQ(History(), 0);
  EXPECT_FALSE(mPlug->GetEditCore()->IsPasteJustDone());
  // The graph shows the document without the block: what it shows equals
  // what it shows once built afresh from the document.
  std::vector<double> shown = Shown();
  mPlug->RefreshData();
  std::vector<double> fresh = Shown();
  ASSERT_EQ(shown.size(), fresh.size());
  long differ = 0;
  for (size_t i = 0; i < shown.size(); i++) differ += shown[i] != fresh[i];
  EXPECT_EQ(differ, 0) << "of " << shown.size() << " values shown";
}

TEST_F(Mouse, MovingTheSelectionAfterAnUndoKeepsOlderEdits) {
  Drag(50, 60, 150, 200);
  mPlug->DoCutCommand();
  mPlug->DoCopyCommand();
  Drag(250, 60, 330, 200);
  mPlug->DoPasteCommand();
  ASSERT_EQ(History(), 4);
  VexelCustomKeyControl keys(mPlug.get());
  IMouseMod ctrl = kCtrl;
  keys.OnKeyDown(0, 0, VexelCustomKeyControl::kLetterA + ('Z' - 'A'), &ctrl);
  ASSERT_EQ(History(), 2);
  // The undone paste's rectangle is selected; moving it leaves the cut alone.
  double sel[4];
  mMouse->GetSelection(sel);
  Drag(int((sel[0] + sel[2]) / 2), int((sel[1] + sel[3]) / 2), int((sel[0] + sel[2]) / 2) + 40,
       int((sel[1] + sel[3]) / 2));
  EXPECT_EQ(History(), 2);
}

TEST_F(Mouse, AnyOtherKeyRewindsTheView) {
  for (int i = 0; i < 10; i++) mMouse->OnMouseWheel(W / 2, 100, nullptr, 4);
  Drag(200, 100, 100, 100, kCtrl);
  double vmin, vmax;
  Bounds(&vmin, &vmax);
  ASSERT_GT(vmin, 0.01);
  VexelCustomKeyControl keys(mPlug.get());
  EXPECT_TRUE(keys.OnKeyDown(0, 0, VexelCustomKeyControl::kOtherChar, nullptr));
  Bounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1e-9);
}

// Stopped, the play bar stands where the next start begins: at the start of
// the selection (of the hidden one a click makes, too), from the next block
// on, however the selection came about.
TEST_F(Mouse, StoppedThePlayBarStandsAtTheSelectionsStart) {
  struct Case {
    const char* what;
    std::function<void()> gesture;
  };
  const Case cases[] = {
      {"a selection played, then stopped",
       [&] {
         Drag(60, 60, 260, 200);
         SetParam(Vexel::kPlayStop, 1);
         Play(16384);
         SetParam(Vexel::kPlayStop, 0);
       }},
      {"a click played, then stopped",
       [&] {
         Click(W / 3, 100);
         SetParam(Vexel::kPlayStop, 1);
         Play(16384);
         SetParam(Vexel::kPlayStop, 0);
       }},
      {"a new selection while stopped",
       [&] {
         Drag(60, 60, 260, 200);
         Play(2048);
         Drag(300, 80, 380, 180);
       }},
      {"a pasted block dragged while stopped",
       [&] {
         Drag(50, 60, 150, 200);
         mPlug->DoCopyCommand();
         Drag(250, 60, 330, 200);
         mPlug->DoPasteCommand();
         Play(2048);
         Drag(290, 120, 350, 120);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.gesture();
    Play(512);
    VexelCustomDrawer* drawer = mPlug->GetDrawer();
    double x0, y0, x1, y1;
    drawer->GetSelection(&x0, &y0, &x1, &y1);
    double start = drawer->IsBarActive() ? drawer->GetBarPos() : x0;
    EXPECT_TRUE(drawer->IsPlayBarActive());
    EXPECT_NEAR(drawer->GetPlayBarPos() * W, start * W, 1.0);
  }
}
