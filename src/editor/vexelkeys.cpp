/*
 * Maps each key press to one editor operation and holds the plug-in mutex while it runs;
 * RewindView locks that mutex again, so it has to be recursive.
 */
#include "editor/vexelkeys.h"

#include "editor/vexel.h"

namespace {
// Expects 'A' to 'Z' in upper case: with kLetterA at 15, 'C' gives 17.
int Letter(char c) { return VexelCustomKeyControl::kLetterA + (c - 'A'); }
}  // namespace

bool VexelCustomKeyControl::OnKeyDown(int, int, int key, IMouseMod* mod) {
  BASE_MutexLock lock(mEditor->GetMutex());
  if (key == kSpace) {
    mEditor->TogglePlay();
    return true;
  }
  if (key == kOtherChar) {
    mEditor->RewindView();
    return true;
  }
  if (!mod || !mod->Cmd) return true;
  if (key == Letter('B'))
    mEditor->DoGainCommand();
  else if (key == Letter('C'))
    mEditor->DoCopyCommand();
  else if (key == Letter('N'))
    mEditor->DoReplaceCommand();
  else if (key == Letter('V'))
    mEditor->DoPasteCommand();
  else if (key == Letter('X'))
    mEditor->DoCutCommand();
  else if (key == Letter('Z'))
    mEditor->UndoLastCommand();
  return true;
}
