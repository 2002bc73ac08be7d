// The editor in a real window on the test display: tones on screen at the
// heights the frequency axis gives them, the waveform, a cut and its undo by
// real keys, the size buttons clicked for real, a dropped file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "editorscreen.h"
#include "fx/icontrols.h"
#include "fx/igraphics.h"
#include "graph/graphcontrol10.h"
#include "shim/gtk/display.h"
#include "shim/timers.h"
#include "shim/winapi.h"
#include "shim/window.h"
#include "support_editor.h"

using namespace edittest;

namespace {

// Three steady tones over the whole document.
const double kTones[] = {500, 2000, 8000};
const int kLength = 3 * 44100;
// How long a test waits at most for a picture to show: generous, as a loaded
// machine draws late; a passing test waits only until it shows.
const int kPictureLimitMs = kHangMs;

// Where the display's logarithmic rows put a frequency: a fraction of the
// spectrogram's height from its bottom (half the sample rate at the top).
double RowFraction(double hz) { return std::log(hz / 22050.0 * (std::exp(3.5) - 1) + 1) / 3.5; }

class EditorWindow : public EditorOnScreen {
 protected:
  void SetUp() override {
    StartEditor([this](int w, int h) { FitFrame(w, h); });
    if (IsSkipped() || HasFatalFailure()) return;
    mPlug->RestorePreset(0);
    BASE_TypedBuf<double> sound;
    EXPECT_TRUE(sound.Resize(kLength));
    for (int i = 0; i < kLength; i++) {
      double v = 0;
      for (double f : kTones) v += 0.2 * std::sin(2 * kPi * f * i / kRate);
      sound.Get()[i] = v;
    }
    mPath = mDir + "/tones.wav";
    ASSERT_TRUE(WriteFile(mPath, {sound}, kRate, 0x010006));  // WAV, 32-bit float
  }
  void TearDown() override {
    mPlug.reset();
    mWin.Close();
    RemoveDir(mDir);
  }

  void Open(const std::string& title) { mWin.Open(mPlug->GetGUI(), title, 50, 60, 300); }
  // As the host does: the window keeps its top edge and takes the GUI's size.
  void FitFrame(int w, int h) {
    if (!mWin.frame) return;
    RECT r;
    GetWindowRect(mWin.frame, &r);
    int fh = h + kShimTitleBarHeight;
    SetWindowPos(mWin.frame, nullptr, r.left, r.bottom - fh, w, fh, SWP_NOZORDER);
  }
  std::string At(int x, int y) { return mWin.At(x, y); }
  // n blocks of 512 frames processed as the audio device has them processed.
  void Blocks(int n) {
    std::vector<double> left(512), right(512);
    for (int i = 0; i < n; i++) {
      double* ins[2] = {left.data(), right.data()};
      double* outs[2] = {left.data(), right.data()};
      mPlug->LockMutexAndProcessDoubleReplacing(ins, outs, 512);
    }
  }
  void Focus() { mWin.Focus(); }
  // Until the window shows what it has to (never a fixed time: a loaded
  // machine draws late).
  void Frames() { EXPECT_TRUE(GuiWindow::WaitForPicture(mPlug->GetGUI())) << "the window never drew"; }

  using EditorOnScreen::Brightness;
  int Brightness(int x, int y) { return Brightness(screen_pixel(mWin.view, x, y)); }
  // The screen row (from the view's top) of a spectrogram row fraction.
  int ScreenRow(double fraction) {
    int w, h;
    mPlug->GetGraphSize(&w, &h);
    return int(std::lround(0.925 * h * (1 - fraction)));
  }
  // The brightest row of column x within 12 rows of the expected one.
  int BrightestRowNear(int x, int expected) {
    int best = expected, value = -1;
    for (int y = expected - 12; y <= expected + 12; y++)
      if (Brightness(x, y) > value) value = Brightness(x, y), best = y;
    return best;
  }

  std::string mPath;
};

TEST_F(EditorWindow, TonesShowWhereTheAxisPutsThemAndACutShowsItsHoleUntilUndone) {
  mPlug->SetParameterFromGUI(Vexel::kSpectWaveformDisplay, 0.0);  // the spectrogram alone
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor tones");
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  // The picture comes when the window draws: wait for the tones to show.
  pump_until(
      [&] {
        for (double f : kTones)
          for (int x : {w / 5, w / 2, 4 * w / 5})
            if (Brightness(x, BrightestRowNear(x, ScreenRow(RowFraction(f)))) <= 450) return false;
        return true;
      },
      kPictureLimitMs);
  for (double f : kTones)
    for (int x : {w / 5, w / 2, 4 * w / 5}) {
      int expected = ScreenRow(RowFraction(f));
      EXPECT_NEAR(BrightestRowNear(x, expected), expected, 3) << f << " Hz, column " << x;
      EXPECT_GT(Brightness(x, BrightestRowNear(x, expected)), 450) << f << " Hz, column " << x;
    }

  // A rectangle around the 2 kHz tone over the middle third of the time.
  double n = mPlug->GetDocument()->GetPaddedLength();
  double lo = RowFraction(1400), hi = RowFraction(2800);
  mPlug->ShowSelection(NormRect{0.3 * kLength / n, lo, 0.6 * kLength / n, hi});
  int inside = int(0.45 * kLength / n * w), outside = int(0.8 * kLength / n * w);
  int row = ScreenRow(RowFraction(2000));
  Frames();
  int before = Brightness(inside, row);
  Focus();
  run_pumping("xdotool mousemove --sync " + At(w / 2, h - 10) + " key ctrl+x");
  EXPECT_TRUE(
      pump_until([&] { return Brightness(inside, BrightestRowNear(inside, row)) < before / 3; }, kPictureLimitMs))
      << "the hole shows";
  EXPECT_GT(Brightness(outside, BrightestRowNear(outside, row)), 450) << "outside the rectangle the tone stays";
  int expected500 = ScreenRow(RowFraction(500));
  EXPECT_GT(Brightness(inside, BrightestRowNear(inside, expected500)), 450) << "below the band the tone stays";
  run_pumping("xdotool key ctrl+z");
  EXPECT_TRUE(pump_until([&] { return Brightness(inside, BrightestRowNear(inside, row)) > 450; }, kPictureLimitMs))
      << "undo brings the tone back";
}

TEST_F(EditorWindow, TheWaveformShowsOverTheSpectrogram) {
  mPlug->SetParameterFromGUI(Vexel::kColorMap, 2.0 / 9.0);  // grey: only the waveform is blue
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor waveform");
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  auto bluePixels = [&] {
    int count = 0;
    for (int y = 0; y < int(0.925 * h); y += 2) {
      unsigned c = screen_pixel(mWin.view, w / 2, y);
      if (int(c & 255) > int((c >> 16) & 255) + 100) count++;
    }
    return count;
  };
  EXPECT_TRUE(pump_until([&] { return bluePixels() > 10; }, kPictureLimitMs)) << "at 50 % the waveform shows";
  mPlug->SetParameterFromGUI(Vexel::kSpectWaveformDisplay, 0.0);
  EXPECT_TRUE(pump_until([&] { return bluePixels() == 0; }, kPictureLimitMs)) << "at 0 % only the spectrogram";
}

TEST_F(EditorWindow, SizeButtonsResizeTheWindowAndKeepTheSelection) {
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor sizes");
  double n = mPlug->GetDocument()->GetPaddedLength();
  mPlug->ShowSelection(NormRect{0.25 * kLength / n, 0.2, 0.5 * kLength / n, 0.8});
  double sel[4], after[4];
  mPlug->GetDrawer()->GetSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
  for (int i = 0; i < mPlug->GetGUI()->NControls(); i++) {
    if (mPlug->GetGUI()->GetControl(i)->ParamIdx() == Vexel::kHugeGUI) {
      EXPECT_TRUE(mPlug->GetGUI()->GetControl(i)->IsGrayed()) << "the screen is smaller than 2500 x 1340";
    }
  }
  Focus();
  struct Size {
    int x, width, height, offset;
  };
  // Each button lies in the layout of the size before it.
  const Size sizes[] = {{571, 1100, 650, 280}, {599, 1400, 750, 580}, {543, 820, 570, 0}};
  int offset = 0;
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.width);
    run_pumping("xdotool mousemove --sync " + At(offset + s.x + 12, 18) + " click 1");
    ASSERT_TRUE(pump_until([&] { return mPlug->GetGUI()->Width() == s.width; }));
    offset = s.offset;
    Frames();
    RECT r;
    GetClientRect(mWin.view, &r);
    EXPECT_EQ(r.right - r.left, s.width);
    EXPECT_EQ(r.bottom - r.top, s.height);
    mPlug->GetDrawer()->GetSelection(&after[0], &after[1], &after[2], &after[3]);
    for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(after[i], sel[i]) << i;
    // The outline's left edge, white, where the selection's start lies on
    // the resized graph.
    int w, h;
    mPlug->GetGraphSize(&w, &h);
    int x = int(std::lround(sel[0] * w)), y = int((sel[1] + sel[3]) / 2 * h);
    auto brightest = [&] {
      int b = 0;
      for (int dx = -2; dx <= 2; dx++) b = std::max(b, Brightness(x + dx, y));
      return b;
    };
    pump_until([&] { return brightest() > 700; }, kPictureLimitMs);
    EXPECT_GT(brightest(), 700) << "outline at x " << x;
  }
}

// The small layout on screen: every knob, button and radio group drawn at
// its place around the graph (a control's area holds its skin's light and
// dark parts, not one flat colour).
TEST_F(EditorWindow, TheSmallLayoutShowsItsControls) {
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor controls");
  Frames();
  RECT r;
  GetClientRect(mWin.view, &r);
  EXPECT_EQ(r.right - r.left, 820);
  EXPECT_EQ(r.bottom - r.top, 570);
  const int params[] = {Vexel::kRange,         Vexel::kContrast,
                        Vexel::kOutGain,       Vexel::kSpectWaveformDisplay,
                        Vexel::kWaveformScale, Vexel::kEditGainValue,
                        Vexel::kFileOpen,      Vexel::kFileSave,
                        Vexel::kFileSaveAs,    Vexel::kFileExportSelection,
                        Vexel::kEditCopy,      Vexel::kEditPaste,
                        Vexel::kEditCut,       Vexel::kEditGain,
                        Vexel::kEditReplace,   Vexel::kEditUndo,
                        Vexel::kPlayStop,      Vexel::kColorMap,
                        Vexel::kSelectionType, Vexel::kInpaintDir,
                        Vexel::kSmallGUI,      Vexel::kMediumGUI,
                        Vexel::kBigGUI};
  IGraphics* gui = mPlug->GetGUI();
  for (int param : params) {
    IControl* control = nullptr;
    for (int i = 0; i < gui->NControls() && !control; i++)
      if (gui->GetControl(i)->ParamIdx() == param) control = gui->GetControl(i);
    ASSERT_NE(control, nullptr) << param;
    const IRECT* rect = control->GetRECT();
    EXPECT_GE(rect->L, 0) << param;
    EXPECT_LE(rect->R, 820) << param;
    EXPECT_LE(rect->B, 570) << param;
    int lo = 765, hi = 0;
    for (int y = rect->T + 1; y < rect->B - 1; y += 2)
      for (int x = rect->L + 1; x < rect->R - 1; x += 2) {
        int b = Brightness(x, y);
        lo = std::min(lo, b);
        hi = std::max(hi, b);
      }
    EXPECT_GT(hi - lo, 120) << "control of parameter " << param << " at " << rect->L << ", " << rect->T;
  }
}

TEST_F(EditorWindow, ADroppedFileOpens) {
  Open("zq editor drop");
  EXPECT_TRUE(mPlug->GetDocument()->IsEmpty());
  int ox, oy;
  screen_origin(mWin.view, &ox, &oy);
  drag_uri_onto(("file://" + mPath + "\r\n").c_str(), ox + 200, oy + 200);
  EXPECT_TRUE(pump_until([&] { return mPlug->GetDocument()->GetLength() == kLength; }));
  EXPECT_EQ(mPlug->GetDocument()->GetPath(), mPath);
}

}  // namespace

// Playback's blocks keep coming while the document is stopped (the device
// runs): untouched, the window draws no frame at all.
TEST_F(EditorWindow, AStoppedUntouchedWindowDrawsNoFrame) {
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor idle");
  Blocks(1);  // the play bar goes to where playback would start
  Frames();
  IGraphics* gui = mPlug->GetGUI();
  long frames = gui->FramesDrawn();
  for (int i = 0; i < 40; i++) {
    Blocks(1);
    SHIM_RunRunLoop(50);
  }
  EXPECT_EQ(gui->FramesDrawn() - frames, 0) << "frames drawn in 2 s untouched";
}

// While playing, the play bar moves on screen over the picture it leaves
// as it was.
TEST_F(EditorWindow, ThePlayBarMovesOverTheSpectrogram) {
  mPlug->SetParameterFromGUI(Vexel::kSpectWaveformDisplay, 0.0);  // the spectrogram alone
  ASSERT_TRUE(mPlug->OpenFile(mPath));
  Open("zq editor play bar");
  int w, h;
  mPlug->GetGraphSize(&w, &h);
  int row = ScreenRow(RowFraction(1000));  // between two tones: dark
  auto play = [&](int blocks) {
    Blocks(blocks);
    return int(std::lround(mPlug->GetDrawer()->GetPlayBarPos() * w));
  };
  // The bar is a light line one pixel wide on a dark rim, smoothed over
  // the pixels it touches: the brightest of the three around its column.
  auto around = [&](int x) { return std::max({Brightness(x - 1, row), Brightness(x, row), Brightness(x + 1, row)}); };
  auto lit = [&](int x) { return pump_until([&] { return around(x) > 400; }, kPictureLimitMs); };
  mPlug->SetParameterFromGUI(Vexel::kPlayStop, 1.0);
  int first = play(40);
  ASSERT_GT(first, 20);
  EXPECT_TRUE(lit(first)) << "the bar at column " << first;
  int second = play(60);
  ASSERT_GT(second, first + 20);
  EXPECT_TRUE(lit(second)) << "the bar at column " << second;
  EXPECT_LT(around(first), 300) << "where the bar was, the spectrogram shows again";
  mPlug->SetParameterFromGUI(Vexel::kPlayStop, 0.0);
}
