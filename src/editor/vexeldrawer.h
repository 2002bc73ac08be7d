// VexelCustomDrawer: the editor's overlay on the graph: the cursor bar (where
// a click put the play start), the outline of the selection and the moving
// play bar. It only stores and draws: the editor writes its fields.
//
// Positions are normalised to the graph: x 0 at the left edge, 1 at the
// right; y 0 at the top, 1 at the bottom, the selection's y kept inside the
// y bounds given at construction (the editor passes 0 .. 0.925, the part of
// the graph above the mini view). Bars run between the two y bounds.
//
// The play bar is the graph's top layer (DrawTop): while it alone moves, the
// graph keeps the rest of its picture and draws the bar again over it. The
// drawer remembers what it last drew and tells the graph what changed since
// (Changes): the play bar only when it moved by a pixel.
//
// Threads: everything runs on the main thread (PostDraw and DrawTop inside
// the graph's rendering), except the play bar, which the audio thread moves:
// its two fields are atomic, so a frame needs no lock against playback.
#pragma once

#include <atomic>

#include "graph/graphcontrol10.h"

class VexelCustomDrawer : public GraphCustomDrawer {
 public:
  // The y bounds are y0 and y1; x0 and x1 are kept beside them.
  VexelCustomDrawer(double x0, double y0, double x1, double y1);

  // Nothing under the spectrogram; the overlays go on top.
  void PreDraw(VXcontext*, int, int) override {}
  // Cursor bar and selection outline, each only when active.
  void PostDraw(VXcontext* vg, int width, int height) override;
  // The play bar, when active, over everything else.
  void DrawTop(VXcontext* vg, int width, int height) override;
  // kPictureChanged when the cursor bar or the selection outline changed
  // since PostDraw drew them; kTopChanged when the play bar was shown or
  // hidden, or moved to another pixel column, since DrawTop drew it.
  int Changes(int width, int height) override;
  void DrawBar(VXcontext* vg, int width, int height);
  void DrawSelection(VXcontext* vg, int width, int height);
  void DrawPlayBar(VXcontext* vg, int width, int height);

  // Cursor bar and play bar at x; the bar shows, the selection outline not
  // (the play bar keeps its own flag).
  void SetBarPos(double x);
  // x as given, y clamped to the y bounds.
  void SetSelection(double x0, double y0, double x1, double y1);
  void GetSelection(double* x0, double* y0, double* x1, double* y1) const;
  // activate shows the play bar; false leaves its flag as it is.
  void SetPlayBarPos(double x, bool activate);
  // The play bar at the fraction t of the selection's width; shown.
  void SetSelPlayBarPos(double t);
  // Widens the selection's x extent about its centre by z.
  void UpdateZoomSelection(double z);
  // A change of the graph's size (old width and height, new ones): the
  // positions are fractions of the graph, so bars and selection keep their
  // place without a change.
  void Resize(int, int, int, int) {}

  void ClearBar() { mBarActive = false; }
  void ClearSelection() { mSelectionActive = false; }
  void SetBarActive(bool active) { mBarActive = active; }
  bool IsBarActive() const { return mBarActive; }
  void SetSelectionActive(bool active) { mSelectionActive = active; }
  bool IsSelectionActive() const { return mSelectionActive; }
  void SetPlayBarActive(bool active) { mPlayBarActive = active; }
  bool IsPlayBarActive() const { return mPlayBarActive; }
  double GetBarPos() const { return mBarPos; }
  double GetPlayBarPos() const { return mPlayBarPos; }
  double GetBoundsY0() const { return mBounds[1]; }
  double GetBoundsY1() const { return mBounds[3]; }

 private:
  // A vertical line at x between the y bounds, stroked dark then light.
  void StrokeBar(VXcontext* vg, double x, int width, int height, float darkWidth, float lightWidth);

  // What PostDraw draws, as a record to compare.
  struct Picture {
    bool barActive, selectionActive;
    double barPos, selection[4];
    bool operator==(const Picture& o) const;
  };
  Picture CurrentPicture() const;
  // The play bar's pixel column on a graph of width pixels; -1 when hidden.
  long PlayBarColumn(int width) const;

  bool mBarActive = false;
  double mBarPos = 0.0;
  bool mSelectionActive = false;
  double mSelection[4] = {0.0, 0.0, 0.0, 0.0};
  std::atomic<bool> mPlayBarActive{false};
  std::atomic<double> mPlayBarPos{0.0};
  double mBounds[4];
  // What was drawn last (nothing yet: the first frame draws).
  bool mDrawn = false;
  Picture mDrawnPicture{};
  long mDrawnPlayBarColumn = -2;
};
