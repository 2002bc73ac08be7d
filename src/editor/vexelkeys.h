// VexelCustomKeyControl: the editor's keyboard shortcuts, fed every key no
// control took. Space toggles playback (and the "PlayStop" parameter with
// it); Ctrl with B, C, N, V, X or Z runs gain, copy, inpaint, paste, cut or
// undo; any other key that types a character rewinds the view to the
// document's start. Every key counts as handled, so none goes on to the
// platform.
// Key codes are the GUI core's: 0 Space, 1..4 arrows, 5..14 digits, 15..40
// the letters A..Z, 41 any other character. Main thread; the editor's
// operations take the plug-in mutex.
#pragma once

#include "fx/icontrols.h"

class Vexel;

class VexelCustomKeyControl : public KeyCustomControl {
 public:
  enum Key { kSpace = 0, kLetterA = 15, kOtherChar = 41 };

  explicit VexelCustomKeyControl(Vexel* editor) : mEditor(editor) {}
  bool OnKeyDown(int x, int y, int key, IMouseMod* mod) override;

 private:
  Vexel* mEditor;  // not owned
};
