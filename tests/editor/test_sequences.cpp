// Random sessions against the whole editor: selections drawn, moved and
// resized with the mouse, the edit buttons, copy and paste (a pasted block
// dragged on), undo, zoom, pan, clicks and file loads. Every sample stays
// finite and in range, and undoing every edit of a session gives back the
// document as it was opened, sample for sample. The sanitizer run checks
// that no command is used after it was freed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/vexelmouse.h"
#include "support_editor.h"
#include "support_plug.h"

using namespace edittest;

namespace {

class Sessions : public PlugTest {
 protected:
  void Open(int which) {
    ASSERT_TRUE(mPlug->OpenFile(mFiles[which]));
    mOpened = *mPlug->GetDocument()->GetChannels();
    mPlug->GetGraphSize(&W, &H);
    mMouse = mPlug->GetCustomControl();
  }
  // A drag from (x0, y0) by (dx, dy) in three moves.
  void Drag(int x0, int y0, int dx, int dy, IMouseMod mod) {
    mMouse->OnMouseDown(x0, y0, &mod);
    for (int i = 1; i <= 3; i++) mMouse->OnMouseDrag(x0 + dx * i / 3, y0 + dy * i / 3, dx / 3, dy / 3, &mod);
    mMouse->OnMouseUp(x0 + dx, y0 + dy, &mod);
  }
  void Press(int param) { mPlug->SetParameterFromGUI(param, 1.0); }
  // A small rectangle: the inpainter's work grows fast with the area.
  void NewSelection(std::mt19937& gen) {
    std::uniform_int_distribution<int> x(-20, W + 20), y(-20, H), size(8, 60);
    Drag(x(gen), y(gen), size(gen), size(gen) / 2, IMouseMod(true));
  }
  // The corner of the selection's pixels and a point inside it.
  void MoveOrResize(std::mt19937& gen, bool border) {
    double px[4];
    mMouse->GetSelection(px);
    std::uniform_int_distribution<int> d(-40, 40);
    int x = static_cast<int>(border ? px[0] : (px[0] + px[2]) / 2);
    int y = static_cast<int>((px[1] + px[3]) / 2);
    Drag(x, y, d(gen), d(gen) / 2, IMouseMod(true));
  }

  std::vector<std::string> mFiles;
  std::vector<BASE_TypedBuf<double>> mOpened;
  VexelCustomControl* mMouse = nullptr;
  int W = 0, H = 0;
};

TEST_F(Sessions, EveryEditStaysInRangeAndUndoingAllGivesTheOpenedDocument) {
  const int n = 66150;
  mFiles = {Write({Noise(n, 0.8, 1), Noise(n, 0.8, 2)}, "stereo.wav"), Write({Noise(40000, 0.9, 3)}, "mono.wav"),
            Write({Tone(n + 999, 3000, 0.7, 0, n), Noise(n + 999, 0.2, 4)}, "tone.wav")};
  std::mt19937 gen(77);
  std::uniform_int_distribution<int> op(0, 15), file(0, 2);
  IMouseMod plain(true);
  const IMouseMod ctrl(true, true, false, false, false, true);
  for (int session = 0; session < 60; session++) {
    SCOPED_TRACE(session);
    Open(file(gen));
    for (int step = 0; step < 8; step++) {
      switch (op(gen)) {
        case 0:
        case 1:
        case 2: NewSelection(gen); break;
        case 3:
        case 4: Press(Vexel::kEditCut); break;
        case 5:
          mPlug->SetParameterFromGUI(Vexel::kEditGainValue, std::uniform_real_distribution<double>(0, 1)(gen));
          Press(Vexel::kEditGain);
          break;
        case 6: Press(Vexel::kEditReplace); break;
        case 7: Press(Vexel::kEditCopy); break;
        case 8:
        case 9: Press(Vexel::kEditPaste); break;
        case 10:
        case 11: MoveOrResize(gen, false); break;
        case 12: MoveOrResize(gen, true); break;
        case 13: Press(Vexel::kEditUndo); break;
        case 14:
          switch (step % 3) {
            case 0: Drag(W / 3, H / 3, 0, 0, plain); break;  // a click
            case 1: mMouse->OnMouseWheel(W / 2, H / 3, &plain, 4.0); break;
            case 2: Drag(W / 2, H / 3, -30, 0, ctrl); break;  // a pan
          }
          break;
        case 15: Open(file(gen)); break;
      }
      for (const BASE_TypedBuf<double>& c : *mPlug->GetDocument()->GetChannels())
        for (int i = 0; i < c.GetSize(); i++) ASSERT_TRUE(std::fabs(c.Get()[i]) <= 1.0) << step << " " << i;
    }
    // At most eight edits: the history holds them all.
    while (mPlug->GetEditCore()->GetUndoableEdits() > 0) Press(Vexel::kEditUndo);
    const std::vector<BASE_TypedBuf<double>>& doc = *mPlug->GetDocument()->GetChannels();
    ASSERT_EQ(doc.size(), mOpened.size());
    for (size_t c = 0; c < doc.size(); c++)
      ASSERT_TRUE(std::equal(doc[c].Get(), doc[c].Get() + doc[c].GetSize(), mOpened[c].Get())) << c;
  }
}

}  // namespace
