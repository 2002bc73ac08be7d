/*
 * Strokes the cursor bar, the selection outline and the play bar over the graph from positions
 * kept as fractions of its size. Setters only store state. PostDraw and DrawTop draw that state
 * and record what they drew, and Changes compares the record with the current state to tell which
 * layer is out of date.
 */
#include "editor/vexeldrawer.h"

#include <algorithm>
#include <cmath>

#include "vecgfx/vx.h"

namespace {

struct Stroke {
  float width;
  unsigned char grey;
};
// Every line is drawn twice: a wide dark rim, then the light line on it.
const unsigned char kDark = 64, kLight = 255;

// The y fraction is turned over on the way to pixels: at height 400, y 0.925 lands at 30.
void StrokePath(VXcontext* vg, const double (*points)[2], int n, int width, int height, Stroke stroke) {
  vxStrokeWidth(vg, stroke.width);
  vxStrokeColor(vg, vxRGBA(stroke.grey, stroke.grey, stroke.grey, 255));
  vxBeginPath(vg);
  for (int i = 0; i < n; i++) {
    float x = static_cast<float>(points[i][0] * width);
    float y = static_cast<float>((1.0 - points[i][1]) * height);
    if (i == 0)
      vxMoveTo(vg, x, y);
    else
      vxLineTo(vg, x, y);
  }
  vxStroke(vg);
}

}  // namespace

VexelCustomDrawer::VexelCustomDrawer(double x0, double y0, double x1, double y1) : mBounds{x0, y0, x1, y1} {}

void VexelCustomDrawer::PostDraw(VXcontext* vg, int width, int height) {
  mDrawn = true;
  mDrawnPicture = CurrentPicture();
  DrawBar(vg, width, height);
  DrawSelection(vg, width, height);
}

void VexelCustomDrawer::DrawTop(VXcontext* vg, int width, int height) {
  // Noted before the drawing: if the audio thread moves the bar in between, the next Changes still
  // sees a different column and asks for another draw.
  mDrawnPlayBarColumn = PlayBarColumn(width);
  DrawPlayBar(vg, width, height);
}

// Positions count even while their bar or outline is hidden, so moving a hidden one also reports a
// change.
bool VexelCustomDrawer::Picture::operator==(const Picture& o) const {
  return barActive == o.barActive && selectionActive == o.selectionActive && barPos == o.barPos &&
         std::equal(selection, selection + 4, o.selection);
}

VexelCustomDrawer::Picture VexelCustomDrawer::CurrentPicture() const {
  Picture p{mBarActive, mSelectionActive, mBarPos, {}};
  std::copy(mSelection, mSelection + 4, p.selection);
  return p;
}

long VexelCustomDrawer::PlayBarColumn(int width) const {
  return mPlayBarActive ? std::lround(mPlayBarPos * width) : -1;
}

int VexelCustomDrawer::Changes(int width, int) {
  int changes = 0;
  if (!mDrawn || !(CurrentPicture() == mDrawnPicture)) changes |= kPictureChanged;
  if (PlayBarColumn(width) != mDrawnPlayBarColumn) changes |= kTopChanged;
  return changes;
}

void VexelCustomDrawer::StrokeBar(VXcontext* vg, double x, int width, int height, float darkWidth, float lightWidth) {
  const double line[2][2] = {{x, mBounds[1]}, {x, mBounds[3]}};
  // The wide dark stroke has to come first, or it would cover the light one.
  StrokePath(vg, line, 2, width, height, Stroke{darkWidth, kDark});
  StrokePath(vg, line, 2, width, height, Stroke{lightWidth, kLight});
}

void VexelCustomDrawer::DrawBar(VXcontext* vg, int width, int height) {
  if (mBarActive) StrokeBar(vg, mBarPos, width, height, 3.0f, 2.0f);
}

void VexelCustomDrawer::DrawSelection(VXcontext* vg, int width, int height) {
  if (!mSelectionActive) return;
  const double* s = mSelection;
  // The first corner is repeated because StrokePath does not close its path.
  const double outline[5][2] = {{s[0], s[1]}, {s[2], s[1]}, {s[2], s[3]}, {s[0], s[3]}, {s[0], s[1]}};
  StrokePath(vg, outline, 5, width, height, Stroke{3.0f, kDark});
  StrokePath(vg, outline, 5, width, height, Stroke{2.0f, kLight});
}

void VexelCustomDrawer::DrawPlayBar(VXcontext* vg, int width, int height) {
  if (mPlayBarActive) StrokeBar(vg, mPlayBarPos, width, height, 2.0f, 1.0f);
}

void VexelCustomDrawer::SetBarPos(double x) {
  mBarPos = x;
  mPlayBarPos = x;
  mBarActive = true;
  mSelectionActive = false;
}

void VexelCustomDrawer::SetSelection(double x0, double y0, double x1, double y1) {
  mSelection[0] = x0;
  // Only y is clamped: with bounds 0 to 0.925, 0.97 becomes 0.925. The corners are not sorted, and
  // x may lie outside 0 to 1.
  mSelection[1] = std::min(std::max(y0, mBounds[1]), mBounds[3]);
  mSelection[2] = x1;
  mSelection[3] = std::min(std::max(y1, mBounds[1]), mBounds[3]);
}

void VexelCustomDrawer::GetSelection(double* x0, double* y0, double* x1, double* y1) const {
  *x0 = mSelection[0];
  *y0 = mSelection[1];
  *x1 = mSelection[2];
  *y1 = mSelection[3];
}

void VexelCustomDrawer::SetPlayBarPos(double x, bool activate) {
  // Position before flag: drawing reads them in the opposite order, so a bar just shown is not
  // drawn at its old place.
  mPlayBarPos = x;
  if (activate) mPlayBarActive = true;
}

void VexelCustomDrawer::SetSelPlayBarPos(double t) {
  // For a selection from 0.2 to 0.6, t = 0.25 gives 0.3.
  mPlayBarPos = mSelection[0] + t * (mSelection[2] - mSelection[0]);
  mPlayBarActive = true;
}

// With z = 2, 0.4 to 0.6 becomes 0.3 to 0.7; z below 1 narrows it.
void VexelCustomDrawer::UpdateZoomSelection(double z) {
  double c = (mSelection[0] + mSelection[2]) / 2.0;
  double h = (mSelection[2] - mSelection[0]) / 2.0;
  mSelection[0] = c - h * z;
  mSelection[2] = c + h * z;
}
