// VexelCustomControl: the editor's mouse handler on the graph. The graph
// forwards every mouse event to it in graph pixels (origin at the graph's
// top-left corner, y growing downward).
//
// Gestures: a click places the cursor bar and drops the selection; a drag
// draws a selection (a free rectangle, a full-width frequency band or a
// full-height time band, after the "SelectionType" parameter); a drag that
// starts within 7 pixels of a border resizes the selection, one that starts
// inside it moves it (a just-pasted block moves with its content); Ctrl-drag
// pans; Alt-drag and the wheel zoom; a drag in the mini view pans and a
// double click there rewinds the view to the document's start.
//
// The pixel selection (x0 <= x1, y0 <= y1) is the one the gestures work on;
// the editor turns it into the drawer's, the view model's and the edits'
// selections (Vexel::UpdateSelection). Keys are not taken here: they go on to
// the editor's key catcher.
//
// The editor and the display are not owned. Main thread only; every hook
// holds the plug-in mutex for its whole run.
#pragma once

#include "editor/vexel.h"
#include "graph/graphcontrol10.h"

class SpectrogramDisplay;

class VexelCustomControl : public GraphCustomControl {
 public:
  // A press this close to a border (in pixels) grabs it.
  static const int kBorderGrab = 7;

  explicit VexelCustomControl(Vexel* editor) : mEditor(editor) {}

  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  void OnMouseDblClick(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, double delta) override;

  void SetSpectrogramDisplay(SpectrogramDisplay* display) { mDisplay = display; }
  // Stores the type, applies it to the pixel selection and shows it.
  void SetSelectionType(Vexel::SelectionType type);
  // A frequency band spans the graph's width, a time band its height.
  void UpdateSelectionType();
  bool InsideSelection(int x, int y) const;
  // Grabs the borders near (x, y); nothing while the cursor bar shows.
  void SelectBorders(int x, int y);
  bool BorderSelected() const { return mBorders[0] || mBorders[1] || mBorders[2] || mBorders[3]; }
  // Hands the pixel selection to the editor (not activated, not stored).
  void UpdateSelection(bool setBar);
  // Widens the pixel selection's x extent about its centre by factor.
  void UpdateZoomSelection(double factor);
  void GetSelection(double out[4]) const;
  void SetSelection(double x0, double y0, double x1, double y1);
  void SetSelectionActive(bool active) { mSelectionActive = active; }
  bool IsSelectionActive() const { return mSelectionActive; }
  // Scales the pixel selection by a change of the graph's size.
  void Resize(int oldW, int oldH, int newW, int newH);

 private:
  // The body of the wheel hook, under the mutex the caller holds.
  void WheelZoom(int x, double delta);
  // A drag that pans, or that zooms with Alt: true when it was one.
  bool DragView(int x, int y, int dX, IMouseMod* mod);
  void MoveSelection(int dX, int dY, bool first);
  void NewSelection(int x, int y, bool first);

  Vexel* mEditor;
  bool mDrag = false;
  int mMouseDownX = 0, mMouseDownY = 0;
  double mPrevY = 0.0;
  bool mSelectionActive = false;
  double mSelection[4] = {0.0, 0.0, 0.0, 0.0};
  bool mInsideSelection = false;
  bool mBorders[4] = {false, false, false, false};  // left, top, right, bottom
  bool mDownInSpectrogram = false;
  bool mDownInMiniView = false;
  SpectrogramDisplay* mDisplay = nullptr;
  Vexel::SelectionType mSelectionType = Vexel::kRectangleSelection;
  bool mMouseDown = false;
};
