// The editor's window without a display: the layout and its resize, the
// overlay drawer's state, the axes the display refresh builds and documents
// at the edges (silence, shorter than one frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/spectrogram.h"
#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "fx/icontrols.h"
#include "fx/igraphics.h"
#include "graph/graphcontrol10.h"
#include "graph/graphcurve4.h"
#include "support_editor.h"
#include "support_plug.h"
#include "vecgfx/recorder.h"

using namespace edittest;

namespace {

// The helpers look controls up through the live GUI on each call, because a change of size
// rebuilds the controls and a pointer kept from the old layout could no longer be relied on.
class Window : public PlugTest {
 protected:
  IGraphics* Gui() { return mPlug->GetGUI(); }
  // The first control bound to the parameter.
  IControl* Bound(int param) {
    // The lowest index wins when several controls share the parameter. With none bound the result
    // is null, and the tests dereference it unchecked, so ask only for parameters that the layout
    // shows.
    for (int i = 0; i < Gui()->NControls(); i++)
      if (Gui()->GetControl(i)->ParamIdx() == param) return Gui()->GetControl(i);
    return nullptr;
  }
  void Click(int param) { mPlug->SetParameterFromGUI(param, 1.0); }
  // The labelled ticks of the time axis as "position label".
  std::vector<std::string> TimeTicks() {
    std::vector<std::string> ticks;
    // Positions are rounded to thousandths of the axis, so whole lists compare as strings: a tick
    // at 0.1994 labelled 1s reads "199 1s".
    for (const auto& t : mPlug->GetGraph()->GetHAxis()->mValues)
      if (!t.mText.empty()) ticks.push_back(std::to_string(std::lround(t.mT * 1000)) + " " + t.mText);
    return ticks;
  }
};

TEST(OverlayDrawer, StoresWhatTheEditorShows) {
  // The last two arguments bound the overlay: the selection set below from -0.1 to 1.0 in y comes
  // back as 0 to 0.925.
  VexelCustomDrawer drawer(0, 0, 1, 0.925);
  double x0, y0, x1, y1;
  drawer.SetSelection(0.4, -0.1, 0.6, 1.0);
  drawer.GetSelection(&x0, &y0, &x1, &y1);
  EXPECT_EQ(y0, 0.0);
  EXPECT_EQ(y1, 0.925);
  // The zoom works about the selection's own centre: 0.4 to 0.6 has centre 0.5 and half width 0.1,
  // which doubles to give 0.3 to 0.7.
  drawer.UpdateZoomSelection(2);
  drawer.GetSelection(&x0, &y0, &x1, &y1);
  EXPECT_NEAR(x0, 0.3, 1e-12);
  EXPECT_NEAR(x1, 0.7, 1e-12);
  // The argument is a fraction of the selection, not of the graph: 0.3 + 0.25 * (0.7 - 0.3) = 0.4.
  drawer.SetSelPlayBarPos(0.25);
  EXPECT_NEAR(drawer.GetPlayBarPos(), 0.4, 1e-12);
  EXPECT_TRUE(drawer.IsPlayBarActive());

  // The selection is switched on first so that the checks below prove that SetBarPos switches it
  // off; bar and selection do not show together.
  drawer.SetSelectionActive(true);
  drawer.SetPlayBarActive(false);
  drawer.SetBarPos(0.3);
  EXPECT_TRUE(drawer.IsBarActive());
  EXPECT_FALSE(drawer.IsSelectionActive());
  EXPECT_EQ(drawer.GetPlayBarPos(), 0.3);
  EXPECT_FALSE(drawer.IsPlayBarActive()) << "the play bar is put there, not shown";
}

// What the drawer strokes, through a recording renderer: each shown item
// twice (a wide dark rim, then the light line), at x * width and
// (1 - y) * height; nothing at all while no item shows.
TEST(OverlayDrawer, StrokesEachShownItemDarkThenLight) {
  Recorder rec;
  VXcontext* vg = rec.create();
  ASSERT_NE(vg, nullptr);
  const int w = 400, h = 300;
  VexelCustomDrawer drawer(0, 0, 1, 0.925);
  auto draw = [&] {
    // Emptying the recorder first leaves only this frame's strokes in the result, so the counts
    // below do not add up over draws.
    rec.calls.clear();
    vxBeginFrame(vg, w, h, 1.0f);
    drawer.PostDraw(vg, w, h);
    drawer.DrawTop(vg, w, h);
    vxEndFrame(vg);
    return rec.of(RecordedCall::Stroke);
  };
  // The box of a stroke's outline vertices: x0, y0, x1, y1.
  auto box = [](const RecordedCall* c) {
    // The box starts inside out, so the first vertex sets all four sides; a stroke without
    // vertices keeps these huge values and fails the position checks.
    std::vector<float> b = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const RecordedPath& p : c->paths)
      for (const VXvertex& v : p.stroke) {
        b[0] = std::min(b[0], v.x), b[1] = std::min(b[1], v.y);
        b[2] = std::max(b[2], v.x), b[3] = std::max(b[3], v.y);
      }
    return b;
  };
  auto expectPass = [](const RecordedCall* c, float width, float grey, const char* what) {
    EXPECT_EQ(c->strokeWidth, width) << what;
    EXPECT_NEAR(c->paint.innerColor.r, grey, 1e-6) << what;
    EXPECT_NEAR(c->paint.innerColor.g, grey, 1e-6) << what;
    EXPECT_NEAR(c->paint.innerColor.b, grey, 1e-6) << what;
    EXPECT_NEAR(c->paint.innerColor.a, 1.0, 1e-6) << what;
  };
  const float dark = 64 / 255.0f;

  EXPECT_TRUE(draw().empty());
  drawer.SetBarPos(0.25);
  auto strokes = draw();
  ASSERT_EQ(strokes.size(), 2u);
  expectPass(strokes[0], 3, dark, "bar rim");
  expectPass(strokes[1], 2, 1, "bar");
  auto b = box(strokes[1]);
  // The middle of the box is compared because the line's width spreads the vertices to both sides
  // of x = 0.25 * 400 = 100.
  EXPECT_NEAR((b[0] + b[2]) / 2, 0.25 * w, 0.5);
  EXPECT_NEAR(b[1], (1 - 0.925) * h, 2.0);
  EXPECT_NEAR(b[3], 1.0 * h, 2.0);

  // With the bar cleared, the four strokes expected are two for the outline and then two for the
  // play bar; the indices below depend on that order.
  drawer.ClearBar();
  drawer.SetSelection(0.1, 0.2, 0.5, 0.6);
  drawer.SetSelectionActive(true);
  drawer.SetPlayBarPos(0.75, true);
  strokes = draw();
  ASSERT_EQ(strokes.size(), 4u);
  expectPass(strokes[0], 3, dark, "outline rim");
  expectPass(strokes[1], 2, 1, "outline");
  expectPass(strokes[2], 2, dark, "play bar rim");
  expectPass(strokes[3], 1, 1, "play bar");
  b = box(strokes[1]);
  // On the 400 by 300 frame the outline spans x 40 to 200 and y 120 to 240. The tolerance of 2
  // pixels leaves room for the line's own width.
  EXPECT_NEAR(b[0], 0.1 * w, 2.0);
  EXPECT_NEAR(b[2], 0.5 * w, 2.0);
  EXPECT_NEAR(b[1], (1 - 0.6) * h, 2.0);
  EXPECT_NEAR(b[3], (1 - 0.2) * h, 2.0);
  b = box(strokes[3]);
  EXPECT_NEAR((b[0] + b[2]) / 2, 0.75 * w, 0.5);
  vxDeleteInternal(vg);
}

TEST_F(Window, EveryLayoutRebuildsTheControlsAroundTheSameGraph) {
  ASSERT_NE(Gui(), nullptr);
  EXPECT_EQ(Gui()->Width(), 820);
  EXPECT_EQ(Gui()->Height(), 570);
  // Kept to check that each layout takes over this same graph object instead of making another.
  GraphControl10* graph = mPlug->GetGraph();
  int w0, h0;
  graph->GetSize(&w0, &h0);
  ASSERT_GT(w0, 0);
  int controls = Gui()->NControls();
  EXPECT_NE(Gui()->GetKeyCatcher(), nullptr);
  EXPECT_NE(Gui()->GetFileDropCatcher(), nullptr);
  EXPECT_EQ(Bound(Vexel::kFileOpen)->GetRECT()->L, 714);

  struct Size {
    int param, width, height, offset;
  };
  // The offset is the width gained over 820, by which the file button moves to stay at the right
  // edge. The small size comes last, so shrinking back from the largest window is covered too.
  const Size sizes[] = {{Vexel::kMediumGUI, 1100, 650, 280},
                        {Vexel::kBigGUI, 1400, 750, 580},
                        {Vexel::kHugeGUI, 2500, 1340, 1680},
                        {Vexel::kSmallGUI, 820, 570, 0}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.width);
    Click(s.param);
    EXPECT_EQ(Gui()->Width(), s.width);
    EXPECT_EQ(Gui()->Height(), s.height);
    EXPECT_EQ(mPlug->GetGraph(), graph);
    EXPECT_GE(Gui()->GetControlIdx(graph), 0) << "the graph is in the new layout";
    int w, h;
    graph->GetSize(&w, &h);
    // Integer division rounds the graph down to a multiple of 4. The huge window is 770 higher
    // than the small one, but the graph gains only 768.
    EXPECT_EQ(w, (w0 + s.width - 820) / 4 * 4);
    EXPECT_EQ(h, (h0 + s.height - 570) / 4 * 4);
    EXPECT_EQ(Bound(Vexel::kFileOpen)->GetRECT()->L, 714 + s.offset);
    EXPECT_EQ(Gui()->NControls(), controls) << "one layout, nothing left over";
    // The size buttons act as one group: choosing one must set the other three back to 0.
    for (int p : {Vexel::kSmallGUI, Vexel::kMediumGUI, Vexel::kBigGUI, Vexel::kHugeGUI})
      EXPECT_EQ(mPlug->GetParam(p)->Value(), p == s.param ? 1.0 : 0.0) << p;
  }
}

TEST_F(Window, TheTimeAxisLabelsTheSpanTheImageShows) {
  // 5 s padded to 2048-sample frames (5.016 s): ticks on whole seconds.
  ASSERT_TRUE(mPlug->OpenFile(Write({Tone(5 * 44100, 1000, 0.5, 0, 5 * 44100)})));
  // In milliseconds: 220500 samples need 108 frames of 2048, which is 221184 samples or about
  // 5015.5 ms. The 1 s tick therefore lies at 199 thousandths, not 200.
  double span = 221184 / 44.1;
  std::vector<std::string> expected;
  for (int s = 1; s <= 4; s++)
    expected.push_back(std::to_string(std::lround(1000 * s * 1000 / span)) + " " + std::to_string(s) + "s");
  EXPECT_EQ(TimeTicks(), expected);

  // 250 ms (278.6 ms padded): tenths of a second; the ticks that fall on an
  // earlier position stay empty.
  ASSERT_TRUE(mPlug->OpenFile(Write({Tone(11025, 1000, 0.5, 0, 11025)}, "short.wav")));
  // 11025 samples fill 6 frames, 12288 samples, so 100 ms and 200 ms land at 359 and 718
  // thousandths.
  span = 12288 / 44.1;
  EXPECT_EQ(TimeTicks(), (std::vector<std::string>{std::to_string(std::lround(1000 * 100 / span)) + " 100ms",
                                                   std::to_string(std::lround(1000 * 200 / span)) + " 200ms"}));
}

TEST_F(Window, TheFrequencyAxisFollowsTheDeviceRate) {
  for (double rate : {44100.0, 48000.0}) {
    // The axis is read only after Reset has followed the new rate, and the ticks are fetched anew
    // for each rate.
    mPlug->SetSampleRate(rate);
    mPlug->Reset();
    const auto& ticks = mPlug->GetGraph()->GetVAxis()->mValues;
    ASSERT_EQ(ticks.size(), 9u);
    EXPECT_EQ(ticks[7].mText, "20KHz");
    // The logarithmic scale maps 0 to 0 and half the sample rate to 1. 20 kHz lies at about 0.973
    // for 44.1 kHz and 0.950 for 48 kHz.
    double expected = std::log(20000 / (rate / 2) * (std::exp(3.5) - 1) + 1) / 3.5;
    EXPECT_NEAR(ticks[7].mT, expected, 1e-5) << rate;
    EXPECT_GT(ticks[8].mT, 1.0) << "40 kHz lies above the graph";
  }
}

TEST_F(Window, SilenceAndDocumentsShorterThanAFrameAreShown) {
  // One second, then two lengths below a single 2048-sample frame, down to one sample.
  for (int n : {44100, 100, 1}) {
    SCOPED_TRACE(n);
    BASE_TypedBuf<double> silence;
    EXPECT_TRUE(silence.Resize(n));
    for (int i = 0; i < n; i++) silence.Get()[i] = 0.0;
    ASSERT_TRUE(mPlug->OpenFile(Write({silence}, "silence.wav")));
    const GraphCurve4* wave = mPlug->GetGraph()->GetCurve(1);
    // Without this check an empty curve would pass the loop below without testing anything.
    ASSERT_GT(wave->mYValues.GetSize(), 0);
    for (int i = 0; i < wave->mYValues.GetSize(); i++) ASSERT_TRUE(std::isfinite(wave->mYValues.Get()[i])) << i;
    EXPECT_GT(mPlug->GetSpectrogram()->GetNumCols(), 0);
    for (const auto& t : mPlug->GetGraph()->GetHAxis()->mValues) EXPECT_TRUE(std::isfinite(t.mT));
  }
}

// A click's hidden selection plays from the bar to the document's end and
// loops; the play bar follows it there and never runs into the padding.
TEST_F(Window, ThePlayBarFollowsPlaybackToTheDocumentsEnd) {
  const int n = 44100 + 300;  // padded to 22 frames of 2048
  ASSERT_TRUE(mPlug->OpenFile(Write({Tone(n, 1000, 0.5, 0, n)})));
  // 44400 samples are padded to 45056, so the sound ends at about 0.985 of the graph and the rest
  // is padding.
  double padded = mPlug->GetDocument()->GetPaddedLength(), end = n / padded;
  mPlug->SetBarSelection(0.5);
  mPlug->StartPlay();
  double highest = 0, lowest = 1;
  // One pass from the bar to the end takes about 21900 samples, so three document lengths loop
  // roughly six times. A failed ASSERT in here leaves only the callback, not the test.
  Play(3 * n, 512, true, [&] {
    ASSERT_TRUE(mPlug->GetDrawer()->IsPlayBarActive());
    highest = std::max(highest, mPlug->GetDrawer()->GetPlayBarPos());
    lowest = std::min(lowest, mPlug->GetDrawer()->GetPlayBarPos());
  });
  // 0.03 of the padded length is about 1350 samples, under three blocks of 512; the bar is sampled
  // during playback and need not be seen exactly at the end.
  EXPECT_GT(highest, end - 0.03) << "the bar reaches the end";
  EXPECT_LE(highest, end + 512 / padded) << "and goes no further than a block";
  EXPECT_NEAR(lowest, 0.5, 0.03) << "it starts again at the click";
}

}  // namespace
