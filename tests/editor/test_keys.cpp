// Keyboard shortcuts, fed as the GUI core delivers keys.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "editor/vexelkeys.h"
#include "support_editor.h"
#include "support_plug.h"

using namespace edittest;

namespace {
class Keys : public PlugTest {
 protected:
  void SetUp() override {
    PlugTest::SetUp();
    std::string path = Path("doc.wav");
    ASSERT_TRUE(
        WriteFile(path, {Noise(3 * 44100, 0.5, 1), Noise(3 * 44100, 0.5, 2)}, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    ASSERT_TRUE(mPlug->OpenFile(path));
    mPlug->SetDataSelection(Sel(1.0, 1.5, 1000, 4000), true);
  }
  // Turns a character into the control's key code, counting letters from kLetterA, so 'C' becomes
  // kLetterA + 2. The result is what OnKeyDown returns: whether the key was taken, not whether it
  // did anything.
  bool Press(char letter, IMouseMod mod) {
    int key = letter == ' '   ? VexelCustomKeyControl::kSpace
              : letter == '.' ? VexelCustomKeyControl::kOtherChar
                              : VexelCustomKeyControl::kLetterA + (letter - 'A');
    return mKeys.OnKeyDown(10, 10, key, &mod);
  }
  int History() { return mPlug->GetEditCore()->GetHistorySize(); }

  // Bound to no plug until a test assigns a control made on mPlug, which it must do before its
  // first Press.
  VexelCustomKeyControl mKeys{nullptr};
};

const IMouseMod kPlain(true), kCtrl(true, true, false, false, false, true),
    kShiftCtrl(true, true, true, false, false, true);
}  // namespace

TEST_F(Keys, CtrlLettersRunTheEditsAndEveryKeyIsTaken) {
  mKeys = VexelCustomKeyControl(mPlug.get());
  EXPECT_TRUE(Press('Z', kCtrl));  // an empty history: nothing, still taken
  EXPECT_EQ(History(), 0);
  // The selection from SetUp is still active here, so only the missing Ctrl keeps the history
  // empty.
  EXPECT_TRUE(Press('X', kPlain));  // no Ctrl: nothing
  EXPECT_EQ(History(), 0);
  // Any other character rewinds the view: the bar at 0, no selection.
  EXPECT_TRUE(Press('.', kPlain));
  EXPECT_FALSE(mPlug->IsSelectionActive());
  EXPECT_TRUE(mPlug->IsBarActive());
  EXPECT_EQ(History(), 0);
  // The rewind dropped the selection, and the edits below need one.
  mPlug->ShowSelection(Sel(1.0, 1.5, 1000, 4000));
  // The counts run on from step to step: each edit adds two and an undo takes two off, so X, B, N
  // give 2, 4, 6 and Z goes back to 4. C adds nothing but must come before V.
  const struct {
    char letter;
    IMouseMod mod;
    int history;
  } steps[] = {{'X', kShiftCtrl, 2}, {'B', kCtrl, 4}, {'N', kCtrl, 6}, {'Z', kCtrl, 4},
               {'C', kCtrl, 4},      {'V', kCtrl, 6}, {'Z', kCtrl, 4}};
  for (const auto& step : steps) {
    EXPECT_TRUE(Press(step.letter, step.mod)) << step.letter;
    EXPECT_EQ(History(), step.history) << step.letter;
  }
  EXPECT_TRUE(mPlug->GetEditCore()->HasClipboard());
}

TEST_F(Keys, SpaceTogglesPlaybackAndThePlayStopParameter) {
  mKeys = VexelCustomKeyControl(mPlug.get());
  // The second press leaves playback stopped, so the Ctrl round starts from the same state as the
  // plain one.
  for (const IMouseMod& mod : {kPlain, kCtrl}) {
    EXPECT_TRUE(Press(' ', mod));
    EXPECT_TRUE(mPlug->PlayStarted());
    EXPECT_EQ(mPlug->GetParam(Vexel::kPlayStop)->Value(), 1.0);
    EXPECT_TRUE(Press(' ', mod));
    EXPECT_FALSE(mPlug->PlayStarted());
    EXPECT_EQ(mPlug->GetParam(Vexel::kPlayStop)->Value(), 0.0);
  }
}
