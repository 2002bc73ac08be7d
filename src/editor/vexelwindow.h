// The editor window's own small controls and the GUI core it runs in.
//
// - VexelFilesDropControl: the window's file-drop catcher; a dropped file (or
//   one handed over by the desktop) is opened as the document.
// - VexelTriggerControl: exists for its idle tick (every 80 ms), which runs
//   the editor's debounced recomputation of the spectrogram.
// - VexelKeyPanel: the black panel under the whole window that catches the
//   keys no other control took and hands them to the editor's shortcuts; it
//   owns its shortcut handler, so both go with their layout.
//
// All are owned by the GUI core and rebuilt with every layout; main thread.
#pragma once

#include <memory>

#include "editor/vexelkeys.h"
#include "graph/guihelper9.h"

class IFxStandalone;
class Vexel;

class VexelFilesDropControl : public IFilesDropControl {
 public:
  explicit VexelFilesDropControl(Vexel* editor);
  void OnFilesDropped(const char* path) override;

 private:
  Vexel* mEditor;  // not owned
};

class VexelTriggerControl : public ITriggerControl {
 public:
  VexelTriggerControl(Vexel* editor, int paramIdx);
  void OnGUIIdle() override;

 private:
  Vexel* mEditor;  // not owned
};

class VexelKeyPanel : public IPanelKeyControl {
 public:
  VexelKeyPanel(Vexel* editor, IRECT rect, const IColor* color, std::unique_ptr<VexelCustomKeyControl> keys);

 private:
  std::unique_ptr<VexelCustomKeyControl> mKeys;
};

// The platform's GUI core for the plug-in: width x height pixels, fps frames
// per second. Owned by the caller until AttachGraphics.
IGraphics* MakeGraphics(IFxStandalone* plug, int width, int height, int fps);
