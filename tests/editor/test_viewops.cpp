// The editor's smaller operations against a real editor and document: the
// fixed time axis, the view's reset, sample clipping and alignment, the
// selection's start, the slice read and write of the whole document, the
// edit quality and the zoom choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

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

const int kN = 4 * 44100;

class ViewOps : public PlugTest {
 protected:
  void OpenNoise() {
    ASSERT_TRUE(mPlug->OpenFile(Write({Noise(kN, 0.3, 1), Noise(kN, 0.3, 2)})));
    mOriginal = *mPlug->GetDocument()->GetChannels();
  }
  // Samples of channel c that differ from the document as opened.
  long Changed(int c, long from = 0, long to = -1) {
    const BASE_TypedBuf<double>& now = (*mPlug->GetDocument()->GetChannels())[c];
    if (to < 0) to = now.GetSize();
    long changed = 0;
    for (long i = from; i < to; i++) changed += now.Get()[i] != mOriginal[c].Get()[i];
    return changed;
  }
  // Band power of channel c over samples [from, to), now and as opened.
  double BandDrop(int c, long from, long to, double f0, double f1) {
    double before = BandPower(Welch(mOriginal[c], from, to), f0, f1);
    double after = BandPower(Welch((*mPlug->GetDocument()->GetChannels())[c], from, to), f0, f1);
    return Db(before) - Db(after);
  }
  double Padded() { return static_cast<double>(mPlug->GetDocument()->GetPaddedLength()); }

  std::vector<BASE_TypedBuf<double>> mOriginal;
};

TEST_F(ViewOps, HideHAxisPutsBackTheFixedUnlabelledAxis) {
  OpenNoise();
  const auto& ticks = mPlug->GetGraph()->GetHAxis()->mValues;
  ASSERT_TRUE(std::any_of(ticks.begin(), ticks.end(), [](const auto& t) { return !t.mText.empty(); }));
  mPlug->HideHAxis();
  const auto& fixed = mPlug->GetGraph()->GetHAxis()->mValues;
  ASSERT_EQ(fixed.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(fixed[i].mT, i / 5.0, 1e-12) << i;
    EXPECT_EQ(fixed[i].mText, "") << i;
  }
}

TEST_F(ViewOps, ResetTransformsShowsTheWholeDocumentAgain) {
  OpenNoise();
  double start, end;
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  const double whole = end - start;
  for (int i = 0; i < 30; i++) mPlug->UpdateZoom(1.1);
  mPlug->Translate(40);
  mPlug->DoRecomputeData();
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  ASSERT_LT(end - start, whole / 2) << "the zoomed range analysed";
  double vmin, vmax;
  mPlug->GetVisibleBounds(&vmin, &vmax);
  ASSERT_LT(vmax - vmin, 0.2);
  mPlug->ResetTransforms();
  mPlug->GetVisibleBounds(&vmin, &vmax);
  EXPECT_NEAR(vmin, 0.0, 1e-9);
  EXPECT_NEAR(vmax, 1.0, 1e-9);
  EXPECT_EQ(mPlug->GetView()->GetZoomFactor(), 1.0);
  EXPECT_EQ(mPlug->GetView()->GetAbsZoomFactor(), 1.0);
  EXPECT_EQ(mPlug->GetView()->GetTranslation(), 0.0);
  // The mini view marks the whole document: a drag over its width pans by it.
  EXPECT_NEAR(mPlug->GetDisplay()->GetMiniView()->GetDrag(-100, 100), 1.0, 1e-9);
  // The whole document is analysed again once the view is still.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  mPlug->CheckRecomputeData();
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  EXPECT_EQ(end - start, whole);
}

TEST(VexelStatic, ClipWaveformAndZoomChoices) {
  BASE_TypedBuf<double> b;
  const double in[] = {-3.0, -1.0, -0.25, 0.0, 0.5, 1.0, 1.0000001, NAN};
  const double want[] = {-1.0, -1.0, -0.25, 0.0, 0.5, 1.0, 1.0};
  EXPECT_TRUE(b.Set(in, 8));
  Vexel::ClipWaveform(&b);
  for (int i = 0; i < 7; i++) EXPECT_EQ(b.Get()[i], want[i]) << i;
  EXPECT_TRUE(b.Get()[7] >= -1.0 && b.Get()[7] <= 1.0) << "a broken sample lands inside too";

  const struct {
    int choice;
    double factor;
  } zooms[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {-1, 1}};
  for (const auto& z : zooms) EXPECT_EQ(Vexel::ZoomChoiceToDouble(z.choice), z.factor) << z.choice;

  const struct { double pos, ceil; } ceils[] = {{0, 0}, {1, 2048}, {2047.5, 2048}, {2048, 2048}, {2049, 4096}};
  for (const auto& c : ceils) {
    double p = c.pos;
    Vexel::AlignPosToBuffersCeil(&p);
    EXPECT_EQ(p, c.ceil) << c.pos;
  }
}

// Positions go to the nearest hop of the edit engine, which follows the
// quality: 512 samples at 4 frames per hop, 256 at 8, 64 at 32.
TEST_F(ViewOps, AlignPosToBuffersFollowsTheEditHop) {
  const struct {
    int quality;
    double pos, aligned;
  } cases[] = {{0, 700, 512}, {0, 800, 1024}, {0, 255, 0},   {0, 3000, 3072},
               {1, 700, 768}, {1, 127, 0},    {3, 700, 704}, {3, 33, 64}};
  for (const auto& c : cases) {
    mPlug->QualityChanged(c.quality);
    double p = c.pos;
    mPlug->AlignPosToBuffers(&p);
    EXPECT_EQ(p, c.aligned) << c.quality << " " << c.pos;
  }
}

TEST_F(ViewOps, NormCenterPosIsTheSelectionsStart) {
  EXPECT_EQ(mPlug->GetNormCenterPos(), 0.0) << "no document";
  OpenNoise();
  EXPECT_EQ(mPlug->GetNormCenterPos(), 0.0) << "no selection";
  NormRect sel = Sel(1.0, 2.0, 500, 4000);
  mPlug->ShowSelection(sel);
  EXPECT_NEAR(mPlug->GetNormCenterPos(), sel.x0, 1e-9);
  // Zoomed in, the view's selection still starts at the same place.
  mPlug->GetDisplay()->SetSpectrogramCenterPos(0.5);
  mPlug->UpdateZoom(1.5);
  EXPECT_NEAR(mPlug->GetNormCenterPos(), sel.x0, 1e-6);
}

TEST_F(ViewOps, UpdateSelectionAppliesTheDrawersSelectionInPixels) {
  OpenNoise();
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  mPlug->ShowSelection(Sel(1.0, 2.0, 500, 4000));
  VexelCustomDrawer* drawer = mPlug->GetDrawer();
  drawer->SetSelection(0.25, 0.1, 0.5, 0.6);
  mPlug->UpdateSelection();
  double px[4];
  mPlug->GetCustomControl()->GetSelection(px);
  EXPECT_NEAR(px[0], 0.25 * w, 1e-9);
  EXPECT_NEAR(px[1], 0.1 * h, 1e-9);
  EXPECT_NEAR(px[2], 0.5 * w, 1e-9);
  EXPECT_NEAR(px[3], 0.6 * h, 1e-9);
  // The edits follow: the document selection of that rectangle.
  const NormRect& sel = mPlug->GetSelection();
  EXPECT_NEAR(sel.x0, 0.25, 1e-9);
  EXPECT_NEAR(sel.x1, 0.5, 1e-9);
  EXPECT_NEAR(sel.y0, 1.0 - 0.6 / 0.925, 1e-9);
  EXPECT_NEAR(sel.y1, 1.0 - 0.1 / 0.925, 1e-9);
}

// A window resize keeps the overlay where it was: its positions are
// fractions of the graph; the mouse's pixels scale with the graph.
TEST_F(ViewOps, AResizeKeepsTheOverlayOnTheSameData) {
  OpenNoise();
  mPlug->ShowSelection(Sel(1.0, 2.0, 500, 4000));
  double before[4], after[4], px[4];
  mPlug->GetDrawer()->GetSelection(&before[0], &before[1], &before[2], &before[3]);
  NormRect sel = mPlug->GetSelection();
  mPlug->SetParameterFromGUI(Vexel::kBigGUI, 1.0);
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  mPlug->GetDrawer()->GetSelection(&after[0], &after[1], &after[2], &after[3]);
  mPlug->GetCustomControl()->GetSelection(px);
  for (int i = 0; i < 4; i++) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_NEAR(px[0], before[0] * w, 1e-6);
  EXPECT_NEAR(px[2], before[2] * w, 1e-6);
  EXPECT_NEAR(px[3], before[3] * h, 1e-6);
  EXPECT_NEAR(mPlug->GetSelection().x0, sel.x0, 1e-9);
  EXPECT_NEAR(mPlug->GetSelection().x1, sel.x1, 1e-9);
}

// Lines written back as read leave every sample as it was; lines changed in
// a band change that band in the stretch and nothing else; nothing enters
// the history.
TEST_F(ViewOps, SliceReadAndWriteChangesOnlyWhatTheLinesChange) {
  OpenNoise();
  const double x0 = 0.3, x1 = 0.45;
  std::vector<SliceLines> magns, phases;
  int margin = 0;
  ASSERT_TRUE(mPlug->GetSpectroDataSlice(x0, x1, &magns, &phases, &margin));
  ASSERT_EQ(magns.size(), 2u);
  EXPECT_EQ(margin, 8);
  // The frames touching the range, 512 samples apart, and the margins.
  long first = static_cast<long>(std::floor((x0 * Padded() - 2048) / 512)) + 1;
  long last = static_cast<long>(std::ceil(x1 * Padded() / 512)) - 1;
  ASSERT_EQ(static_cast<long>(magns[0].size()), last - first + 1 + 2 * margin);

  ASSERT_TRUE(mPlug->SetSpectroDataSlice(x0, x1, magns, phases));
  EXPECT_EQ(Changed(0), 0);
  EXPECT_EQ(Changed(1), 0);

  // Bins 100..200 (2.2 to 4.3 kHz) out of channel 0's inner lines.
  for (size_t l = margin; l + margin < magns[0].size(); l++)
    for (int b = 100; b <= 200; b++) magns[0][l].Get()[b] = 0.0;
  ASSERT_TRUE(mPlug->SetSpectroDataSlice(x0, x1, magns, phases));
  long s0 = static_cast<long>(x0 * Padded()), s1 = static_cast<long>(x1 * Padded());
  EXPECT_GE(BandDrop(0, s0, s1, 2400, 4000), 40.0);
  EXPECT_LT(std::fabs(BandDrop(0, s0, s1, 6000, 15000)), 0.1);
  EXPECT_EQ(Changed(0, 0, (first - margin) * 512), 0) << "before the stretch";
  EXPECT_EQ(Changed(0, (last + margin) * 512 + 2048), 0) << "after the stretch";
  EXPECT_EQ(Changed(1), 0) << "the other channel's lines were unchanged";
  EXPECT_EQ(mPlug->GetEditCore()->GetHistorySize(), 0);

  // Lines that do not fit the range are refused and write nothing.
  std::vector<BASE_TypedBuf<double>> doc = *mPlug->GetDocument()->GetChannels();
  magns[1].pop_back();
  EXPECT_FALSE(mPlug->SetSpectroDataSlice(x0, x1, magns, phases));
  magns[1].push_back(magns[1].back());
  EXPECT_TRUE(magns[1][3].Resize(10));
  EXPECT_FALSE(mPlug->SetSpectroDataSlice(x0, x1, magns, phases));
  for (int c = 0; c < 2; c++)
    EXPECT_TRUE(
        std::equal(doc[c].Get(), doc[c].Get() + doc[c].GetSize(), mPlug->GetDocument()->GetChannels()->at(c).Get()));
}

// A new quality gives the edit engine more frames per hop: edits keep
// working (the band goes, the rest of the sound stays), the history and the
// clipboard, cut at the old hop, are cleared and playback stops.
TEST_F(ViewOps, QualityChangedSetsTheEditOverlap) {
  OpenNoise();
  const int overlaps[][2] = {{0, 4}, {1, 8}, {2, 16}, {3, 32}, {4, 4}, {-1, 4}};
  for (const auto& q : overlaps) {
    mPlug->QualityChanged(q[0]);
    EXPECT_EQ(mPlug->GetEditCore()->GetOverlap(), q[1]) << q[0];
  }

  NormRect sel = Sel(1.0, 2.0, 2000, 5000);
  mPlug->ShowSelection(sel);
  mPlug->DoCutCommand();
  mPlug->DoCopyCommand();
  mPlug->StartPlay();
  mPlug->SetParameterFromGUI(Vexel::kPlayStop, 1.0);
  ASSERT_EQ(mPlug->GetEditCore()->GetUndoableEdits(), 1);
  ASSERT_TRUE(mPlug->GetEditCore()->HasClipboard());
  mPlug->QualityChanged(2);
  EXPECT_EQ(mPlug->GetEditCore()->GetUndoableEdits(), 0);
  EXPECT_FALSE(mPlug->GetEditCore()->HasClipboard());
  EXPECT_FALSE(mPlug->PlayStarted());
  EXPECT_EQ(mPlug->GetParam(Vexel::kPlayStop)->Value(), 0.0);

  // A cut at 16 frames per hop, on the untouched second second.
  mOriginal = *mPlug->GetDocument()->GetChannels();
  sel = Sel(2.2, 3.2, 2000, 5000);
  mPlug->ShowSelection(sel);
  mPlug->DoCutCommand();
  long s0 = static_cast<long>(2.2 * kRate), s1 = static_cast<long>(3.2 * kRate);
  EXPECT_GE(BandDrop(0, s0, s1, 2300, 4700), 40.0);
  EXPECT_LT(std::fabs(BandDrop(1, s0, s1, 7000, 15000)), 0.1);
  // The stretch reaches 4096 samples and a frame beyond the selection.
  EXPECT_EQ(Changed(0, 0, s0 - 4096 - 2048), 0);
  EXPECT_EQ(Changed(1, s1 + 4096 + 2048), 0);
  std::vector<SliceLines> magns, phases;
  int margin = 0;
  ASSERT_TRUE(mPlug->GetSpectroDataSlice(0.1, 0.2, &magns, &phases, &margin));
  EXPECT_EQ(margin, 32) << "4096 samples in lines of 128";
}

TEST_F(ViewOps, BarPositionsInPixelsAndInTheDocument) {
  OpenNoise();
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  mPlug->SetBarPos(w / 4.0);
  EXPECT_NEAR(mPlug->GetBarPos(), w / 4.0, 1e-9);
  EXPECT_NEAR(mPlug->GetNormDataBarPos(), 0.25, 1e-9);
  // Zoomed about the middle, the bar moves on the graph but not in the sound.
  mPlug->GetDisplay()->SetSpectrogramCenterPos(0.5);
  mPlug->UpdateZoom(2.0);
  EXPECT_NEAR(mPlug->GetNormDataBarPos(), 0.25, 1e-6);
  EXPECT_GT(std::fabs(mPlug->GetBarPos() - w / 4.0), 1.0);

  long lines = -1;
  mPlug->SetPlayBarPos(0.3, 100);
  EXPECT_EQ(mPlug->GetPlayBarPos(&lines), 0.3);
  EXPECT_EQ(lines, 100);
  mPlug->SetPlayBarPos(0.4, -1);
  EXPECT_EQ(mPlug->GetPlayBarPos(&lines), 0.4);
  EXPECT_EQ(lines, 100) << "a negative count leaves the counter";
  EXPECT_EQ(mPlug->GetPlayBarPos(nullptr), 0.4);
}

// Zooming recomputes the spectrogram once the view has been still for half
// a second: a gesture of many wheel steps leaves the old image (stretched)
// until then, and the idle tick after the wait shows the zoomed range.
TEST_F(ViewOps, AZoomGestureRecomputesOnceTheViewIsStill) {
  OpenNoise();
  double start, end;
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  const double whole = end - start;
  IMouseMod plain(true);
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  std::chrono::steady_clock::time_point lastStep;
  for (int i = 0; i < 10; i++) {
    lastStep = std::chrono::steady_clock::now();
    mPlug->GetCustomControl()->OnMouseWheel(w / 2, h / 2, &plain, 4.0);
  }
  mPlug->CheckRecomputeData();
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  // Only while the check came within the wait: a machine that stalled this
  // thread for half a second rightly recomputes.
  if (std::chrono::steady_clock::now() - lastStep < std::chrono::milliseconds(500)) {
    EXPECT_EQ(end - start, whole) << "not while the gesture may go on";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  mPlug->CheckRecomputeData();
  mPlug->GetView()->GetViewDataBounds(&start, &end);
  double vmin, vmax;
  mPlug->GetVisibleBounds(&vmin, &vmax);
  EXPECT_NEAR(vmax - vmin, std::pow(1.1, -10), 1e-9);
  EXPECT_NEAR((end - start) / whole, vmax - vmin, 0.01) << "the visible range, recomputed";
}

// The spectrogram/waveform balance: at 0 % the spectrogram alone, up to 50 % the waveform fades
// in over it, from 50 to 100 % the spectrogram fades out under the waveform.
TEST_F(ViewOps, TheBalanceFadesBetweenSpectrogramAndWaveform) {
  OpenNoise();
  const struct {
    double percent, spectrogram, waveform;
    bool drawn;
  } cases[] = {{0, 1, 1, false}, {25, 1, 0.5, true}, {50, 1, 1, true}, {75, 0.5, 1, true}, {100, 0, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    mPlug->SetParameterFromGUI(Vexel::kSpectWaveformDisplay, c.percent / 100);
    EXPECT_NEAR(mPlug->GetDisplay()->GetSpectrogramAlpha(), c.spectrogram, 1e-9);
    for (int curve : {1, 2}) {
      const GraphCurve4* wave = mPlug->GetGraph()->GetCurve(curve);
      const BASE_TypedBuf<double>& y = wave->mYValues;
      bool drawn = std::any_of(y.Get(), y.Get() + y.GetSize(), [](double v) { return v != GraphCurve4::kUndefined; });
      EXPECT_EQ(drawn, c.drawn) << curve;
      if (c.drawn) {
        EXPECT_NEAR(wave->mAlpha, c.waveform, 1e-9) << curve;
      }
    }
  }
}

// Selections of no width (a bar at the very end, an active selection of
// no duration) play silence or sound, never broken samples, and the play bar
// stays on the graph.
TEST_F(ViewOps, SelectionsOfNoWidthPlaySafely) {
  OpenNoise();
  double end = mPlug->GetDocument()->GetLength() / Padded();
  const NormRect empty{0.5, 0.2, 0.5, 0.6};
  for (int i = 0; i < 2; i++) {
    if (i == 0)
      mPlug->SetBarSelection(end);
    else
      mPlug->SetDataSelection(empty, true);
    mPlug->StartPlay();
    auto out = Play(8192, 512, true, [&] {
      double bar = mPlug->GetPlayBarPos(nullptr);
      ASSERT_TRUE(std::isfinite(bar) && bar >= 0.0 && bar <= 1.0) << bar;
    });
    for (const BASE_TypedBuf<double>& o : out)
      for (int k = 0; k < o.GetSize(); k++) ASSERT_TRUE(std::isfinite(o.Get()[k]) && std::fabs(o.Get()[k]) <= 1.0);
    mPlug->StopPlay();
  }
}

// The audio thread must never see an edit half done: every mouse and key
// hook and the play calls wait while another thread holds the plug-in mutex.
TEST_F(ViewOps, HooksWaitForThePluginMutex) {
  OpenNoise();
  VexelCustomControl* mouse = mPlug->GetCustomControl();
  VexelCustomKeyControl keys(mPlug.get());
  IMouseMod plain(true), ctrl(true, true, false, false, false, true);
  const std::vector<std::pair<const char*, std::function<void()>>> hooks = {
      {"press", [&] { mouse->OnMouseDown(100, 50, &plain); }},
      {"drag", [&] { mouse->OnMouseDrag(140, 80, 40, 30, &plain); }},
      {"release", [&] { mouse->OnMouseUp(140, 80, &plain); }},
      {"double click", [&] { mouse->OnMouseDblClick(100, 50, &plain); }},
      {"wheel", [&] { mouse->OnMouseWheel(100, 50, &plain, 2.0); }},
      {"key", [&] { keys.OnKeyDown(10, 10, VexelCustomKeyControl::kLetterA + ('Z' - 'A'), &ctrl); }},
      {"start", [&] { mPlug->StartPlay(); }},
      {"stop", [&] { mPlug->StopPlay(); }},
      {"state", [&] { mPlug->PlayStarted(); }},
  };
  for (const auto& hook : hooks) {
    std::atomic<bool> done{false};
    std::thread gui;
    {
      BASE_MutexLock lock(mPlug->GetMutex());
      gui = std::thread([&] {
        hook.second();
        done = true;
      });
      // Time enough for a hook that does not wait to finish.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_FALSE(done) << hook.first;
    }
    gui.join();
    EXPECT_TRUE(done) << hook.first;
  }
}

}  // namespace
