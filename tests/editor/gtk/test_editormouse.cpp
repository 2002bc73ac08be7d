// The editor in a real window on a real X server (Xvfb): a drag of the real
// pointer draws the selection, Ctrl+X cuts a hole into the spectrogram that
// the screen shows, Ctrl+Z fills it again, and the wheel zooms with the time
// axis following.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "editor/support_editor.h"
#include "editor/vexel.h"
#include "editor/vexelmouse.h"
#include "editorscreen.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramview.h"
#include "shim/gtk/display.h"
#include "shim/timers.h"
#include "shim/winapi.h"

using namespace edittest;

namespace {

const int kSeconds = 5;
// The spectrogram fills the graph above the mini view: rows 0 .. 0.925 H.
const double kTop = 0.925;

class EditorMouse : public EditorOnScreen {
 protected:
  void SetUp() override {
    StartEditor();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string path = mDir + "/noise.wav";
    int n = kSeconds * 44100;
    ASSERT_TRUE(WriteFile(path, {Noise(n, 0.01, 7), Noise(n, 0.01, 8)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    ASSERT_TRUE(mPlug->OpenFile(path));
    mGraph = mPlug->GetGraph();
    mGraph->GetSize(&W, &H);
    mLeft = mGraph->GetRECT()->L;
    mTopRow = mGraph->GetRECT()->T;
    mWin.Open(mPlug->GetGUI(), "zq editor mouse", 100, 200, 400);
    if (HasFatalFailure()) return;
    mWin.Focus(100);
  }
  void TearDown() override {
    mWin.Close();
    mPlug.reset();
    if (!mDir.empty()) RemoveDir(mDir);
  }

  // A graph pixel on the root window, for xdotool.
  std::string At(int x, int y) { return mWin.At(mLeft + x, mTopRow + y); }
  unsigned Pixel(int x, int y) { return screen_pixel(mWin.view, mLeft + x, mTopRow + y); }
  // Mean brightness of the graph pixels [x0, x1) x [y0, y1).
  double Mean(int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    int n = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2, n++) sum += Brightness(Pixel(x, y));
    return sum / n;
  }
  // Runs the loop until the gesture's effect done() holds and the view shows
  // it (generous limits: a loaded machine delivers and draws late).
  void Settle(const std::function<bool()>& done) {
    EXPECT_TRUE(pump_until(done)) << "the gesture had no effect";
    EXPECT_TRUE(GuiWindow::WaitForPicture(mPlug->GetGUI())) << "the view never drew";
  }

  GraphControl10* mGraph = nullptr;
  int W = 0, H = 0, mLeft = 0, mTopRow = 0;
};

TEST_F(EditorMouse, DragCutUndoAndWheelOnScreen) {
  // The selection: upper half of the spectrogram, away from the waveform in
  // the middle and the frequency labels on the right.
  const int x0 = 80, y0 = 40, x1 = 280, y1 = 160;
  double before = Mean(x0 + 8, y0 + 8, x1 - 8, y1 - 8);
  double outside = Mean(x1 + 20, y0 + 8, x1 + 100, y1 - 8);
  ASSERT_GT(before, 60) << "the noise shows on the spectrogram";

  run_pumping("xdotool mousemove --sync " + At(x0, y0) + " mousedown 1 sleep 0.05 mousemove --sync " +
              At((x0 + x1) / 2, (y0 + y1) / 2) + " sleep 0.05 mousemove --sync " + At(x1, y1));
  // The button goes up once the drag reached its end: a program that draws
  // slowly takes the last move late.
  EXPECT_TRUE(pump_until([&] {
    double p[4];
    mPlug->GetCustomControl()->GetSelection(p);
    return p[2] == x1 && p[3] == y1;
  })) << "the drag never reached its end";
  run_pumping("xdotool mouseup 1");
  Settle([&] { return mPlug->IsSelectionActive(); });
  double px[4];
  mPlug->GetCustomControl()->GetSelection(px);
  EXPECT_EQ(px[0], x0);
  EXPECT_EQ(px[1], y0);
  EXPECT_EQ(px[2], x1);
  EXPECT_EQ(px[3], y1);
  // In document terms: the whole document shows, x over the padded length,
  // y on the logarithmic rows from the bottom.
  ASSERT_TRUE(mPlug->IsSelectionActive());
  NormRect sel = mPlug->GetSelection();
  EXPECT_NEAR(sel.x0, double(x0) / W, 1e-9);
  EXPECT_NEAR(sel.x1, double(x1) / W, 1e-9);
  EXPECT_NEAR(sel.y0, 1.0 - y1 / (kTop * H), 1e-9);
  EXPECT_NEAR(sel.y1, 1.0 - y0 / (kTop * H), 1e-9);
  // The outline is drawn in white along the rectangle's top edge.
  int white = 0;
  for (int y = y0 - 2; y <= y0 + 2; y++) white = std::max(white, Brightness(Pixel((x0 + x1) / 2, y)));
  EXPECT_GT(white, 3 * 220);

  run_pumping("xdotool key ctrl+x");
  Settle([&] { return mPlug->GetEditCore()->GetHistorySize() == 2; });
  ASSERT_EQ(mPlug->GetEditCore()->GetHistorySize(), 2);
  double hole = Mean(x0 + 8, y0 + 8, x1 - 8, y1 - 8);
  EXPECT_LT(hole, 0.5 * before) << "the cut shows as a hole";
  EXPECT_NEAR(Mean(x1 + 20, y0 + 8, x1 + 100, y1 - 8), outside, 0.1 * outside);

  run_pumping("xdotool key ctrl+z");
  Settle([&] { return mPlug->GetEditCore()->GetHistorySize() == 0; });
  EXPECT_EQ(mPlug->GetEditCore()->GetHistorySize(), 0);
  EXPECT_NEAR(Mean(x0 + 8, y0 + 8, x1 - 8, y1 - 8), before, 0.1 * before) << "undo fills the hole";

  // Wheel steps up at the graph's middle zoom in by 1.025 each about the
  // pointer (the desktop may merge or drop a step of the ten); the time axis
  // labels the new span.
  int cx = W / 2;
  run_pumping("xdotool mousemove --sync " + At(cx, 300) + " click --repeat 10 --delay 30 4");
  Settle([&] { return mPlug->GetView()->GetAbsZoomFactor() > 1.07; });
  double zoom = mPlug->GetView()->GetAbsZoomFactor();
  int steps = static_cast<int>(std::lround(std::log(zoom) / std::log(1.025)));
  EXPECT_GE(steps, 3);
  EXPECT_NEAR(zoom, std::pow(1.025, steps), 1e-9);
  double seconds = double(mPlug->GetDocument()->GetPaddedLength()) / kRate;
  double span = seconds / zoom, start = (double(cx) / W) * (seconds - span);
  int labelled = 0;
  for (const auto& tick : mGraph->GetHAxis()->mValues) {
    if (tick.mText.empty()) continue;
    labelled++;
    // "3s", "2s 900ms", "800ms": the tick's time as its label says it.
    int s = 0, ms = 0;
    if (tick.mText.find('s') == tick.mText.size() - 1 && tick.mText.find("ms") == std::string::npos)
      sscanf(tick.mText.c_str(), "%ds", &s);
    else if (sscanf(tick.mText.c_str(), "%ds %dms", &s, &ms) != 2)
      s = 0, sscanf(tick.mText.c_str(), "%dms", &ms);
    EXPECT_NEAR(start + tick.mT * span, s + ms / 1000.0, 1e-3) << tick.mText;
  }
  EXPECT_GE(labelled, 3);
}

}  // namespace
