/*
 * Turns mouse events on the graph into changes of a pixel selection and into calls on the editor.
 * A press records where it landed and which borders it caught; the drags that follow read that
 * state to choose between panning, zooming, resizing, moving and drawing; a release without a drag
 * places the cursor bar instead. Apart from the double click, these gestures work only in edit
 * mode. After each change the rectangle is handed to the editor, which may write it back through
 * SetSelection, as a pan does.
 */
#include "editor/vexelmouse.h"

#include <algorithm>
#include <cmath>

#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramview.h"

namespace {
// x0 <= x1 and y0 <= y1; a swapped pair swaps its border flags with it, so
// that a drag goes on moving the edge it grabbed.
void SortSelection(double* sel, bool* borders) {
  // Entries i and i + 2 are the two edges of one axis. If the left edge is dragged to 130 past a
  // right edge at 120, the pair becomes 120, 130 and the held flag moves from left to right.
  for (int i = 0; i < 2; i++) {
    if (sel[i] <= sel[i + 2]) continue;
    std::swap(sel[i], sel[i + 2]);
    std::swap(borders[i], borders[i + 2]);
  }
}
}  // namespace

void VexelCustomControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  BASE_MutexLock lock(mEditor->GetMutex());
  if (mEditor->GetMode() != Vexel::kEdit) return;
  mMouseDown = true;
  mPrevY = y;
  int w, h;
  mEditor->GetGraphSize(&w, &h);
  mDownInSpectrogram = mDisplay && mDisplay->PointInsideSpectrogram(x, y, w, h);
  mDownInMiniView = mDisplay && mDisplay->PointInsideMiniView(x, y, w, h);
  // Every gesture starts afresh: no drag yet, no border of an earlier
  // selection held.
  mDrag = false;
  std::fill(mBorders, mBorders + 4, false);
  mInsideSelection = false;
  // A Ctrl press ends here with mDownInSpectrogram already set, which is all DragView needs to
  // pan; no border is grabbed.
  if (mod && mod->Cmd) return;
  if (!mDownInSpectrogram) return;
  mMouseDownX = x;
  mMouseDownY = y;
  mInsideSelection = InsideSelection(x, y);
  SelectBorders(x, y);
}

void VexelCustomControl::OnMouseUp(int x, int y, IMouseMod* mod) {
  BASE_MutexLock lock(mEditor->GetMutex());
  if (mEditor->GetMode() != Vexel::kEdit || !mMouseDown) return;
  mMouseDown = false;
  // A Ctrl click neither moves the bar nor drops the selection.
  if (mod && mod->Cmd) return;
  mDownInSpectrogram = false;
  mDownInMiniView = false;
  int w, h;
  mEditor->GetGraphSize(&w, &h);
  if (!mDisplay || !mDisplay->PointInsideSpectrogram(x, y, w, h)) return;
  if (!mDrag) {
    // The bar has to be active before SetBarPos, which lays the hidden selection from the bar to
    // the document's end only if it finds the bar active.
    mEditor->SetBarActive(true);
    mEditor->SetBarPos(x);
    mEditor->UpdateZoom(1.0);
    mEditor->ResetPlayBar();
    mSelectionActive = false;
  }
  std::fill(mBorders, mBorders + 4, false);
}

void VexelCustomControl::OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {
  BASE_MutexLock lock(mEditor->GetMutex());
  if (mEditor->GetMode() != Vexel::kEdit) return;
  // True for the first drag event after a press, so that the play position is rewound once at the
  // start and afterwards only when it lies outside the selection.
  bool first = !mDrag;
  mDrag = true;
  if (mDownInSpectrogram) {
    if (DragView(x, y, dX, mod)) return;
    if (mInsideSelection || BorderSelected())
      MoveSelection(dX, dY, first);
    else
      NewSelection(x, y, first);
    if (mEditor->PlayBarOutsideSelection()) mEditor->ResetPlayBar();
  }
  if (mDownInMiniView && mDisplay && mDisplay->GetMiniView()) {
    int w, h;
    mEditor->GetGraphSize(&w, &h);
    // The result is taken as a fraction of the graph's width: 0.25 on an 800 pixel graph pans by
    // 200 pixels.
    double f = mDisplay->GetMiniView()->GetDrag(dX, w);
    mEditor->Translate(static_cast<int>(w * f));
    mEditor->SetNeedRecomputeData(true);
  }
}

bool VexelCustomControl::DragView(int x, int y, int dX, IMouseMod* mod) {
  // Ctrl is tested before Alt, so with both held the drag pans.
  if (mod && mod->Cmd) {
    mEditor->Translate(dX);
    mEditor->SetNeedRecomputeData(true);
    // The anchors follow the pan, so if the drag goes on with Alt, the zoom is centred on the
    // current x and its first step is measured from the current y.
    mMouseDownX = x;
    mPrevY = y;
    return true;
  }
  if (mod && mod->A) {
    // Dragging down by 5 pixels zooms out like one wheel step.
    double delta = (y - mPrevY) * -0.2;
    mPrevY = y;
    WheelZoom(mMouseDownX, delta);
    return true;
  }
  return false;
}

void VexelCustomControl::MoveSelection(int dX, int dY, bool first) {
  // A just-pasted block moves with its content: take it out here ...
  mEditor->BeforeSelTranslation();
  if (BorderSelected()) {
    if (mBorders[0]) mSelection[0] += dX;
    if (mBorders[1]) mSelection[1] += dY;
    if (mBorders[2]) mSelection[2] += dX;
    if (mBorders[3]) mSelection[3] += dY;
    SortSelection(mSelection, mBorders);
    // A resized block is no longer the pasted one.
    mEditor->SelectionChanged();
  } else {
    mSelection[0] += dX;
    mSelection[1] += dY;
    mSelection[2] += dX;
    mSelection[3] += dY;
  }
  // A full-width band gets its x extent back here, and a full-height one its y extent, so a move
  // shows only along the free axis.
  UpdateSelectionType();
  // AfterSelTranslation pastes at the selection the editor holds, so the editor must have the new
  // rectangle before that call.
  UpdateSelection(false);
  // ... and paste it again where the selection went.
  mEditor->AfterSelTranslation();
  if (first) mEditor->ResetPlayBar();
}

void VexelCustomControl::NewSelection(int x, int y, bool first) {
  // Taking the minimum and maximum against the press point keeps the edges ordered whichever way
  // the drag goes.
  mSelection[0] = std::min(mMouseDownX, x);
  mSelection[1] = std::min(mMouseDownY, y);
  mSelection[2] = std::max(mMouseDownX, x);
  mSelection[3] = std::max(mMouseDownY, y);
  UpdateSelectionType();
  mSelectionActive = true;
  mEditor->UpdateSelection(mSelection[0], mSelection[1], mSelection[2], mSelection[3], false, true, false);
  mEditor->ClearBar();
  if (first) mEditor->ResetPlayBar();
  // A new rectangle no longer marks a pasted block; without this, moving it later would undo that
  // paste and repeat it elsewhere.
  mEditor->SelectionChanged();
}

void VexelCustomControl::OnMouseDblClick(int x, int y, IMouseMod*) {
  BASE_MutexLock lock(mEditor->GetMutex());
  int w, h;
  mEditor->GetGraphSize(&w, &h);
  if (mDisplay && mDisplay->PointInsideMiniView(x, y, w, h)) mEditor->RewindView();
}

void VexelCustomControl::OnMouseWheel(int x, int, IMouseMod*, double delta) {
  BASE_MutexLock lock(mEditor->GetMutex());
  if (mEditor->GetMode() != Vexel::kEdit) return;
  WheelZoom(x, delta);
}

void VexelCustomControl::WheelZoom(int x, double delta) {
  // The centre must be set before the zoom is applied. A delta of 1 then gives a factor of 1.025,
  // and -1 gives 0.975.
  mEditor->SetZoomCenter(x);
  mEditor->UpdateZoom(1.0 + 0.025 * delta);
  // UpdateZoom scales the x extent and may store a new rectangle here, so a full-width band has to
  // be stretched over the graph again before it is handed on.
  UpdateSelectionType();
  mEditor->UpdateSelection(mSelection[0], mSelection[1], mSelection[2], mSelection[3], false,
                           mEditor->IsSelectionActive(), false);
  mEditor->SetNeedRecomputeData(true);
}

void VexelCustomControl::SetSelectionType(Vexel::SelectionType type) {
  BASE_MutexLock lock(mEditor->GetMutex());
  mSelectionType = type;
  UpdateSelectionType();
  UpdateSelection(false);
}

void VexelCustomControl::UpdateSelectionType() {
  int w, h;
  mEditor->GetGraphSize(&w, &h);
  if (mSelectionType == Vexel::kHorizontalSelection) {
    mSelection[0] = 0.0;
    mSelection[2] = w;
  } else if (mSelectionType == Vexel::kVerticalSelection) {
    mSelection[1] = 0.0;
    mSelection[3] = h;
  }
}

bool VexelCustomControl::InsideSelection(int x, int y) const {
  return mSelectionActive && x >= mSelection[0] && x <= mSelection[2] && y >= mSelection[1] && y <= mSelection[3];
}

void VexelCustomControl::SelectBorders(int x, int y) {
  if (mEditor->IsBarActive()) return;
  std::fill(mBorders, mBorders + 4, false);
  // The border is cut to a whole pixel first: one at 100.9 counts as 100 and is caught from 93 to
  // 107.
  auto near = [](int p, double border) { return std::abs(p - std::trunc(border)) <= kBorderGrab; };
  // Both tests are strict, so a press just inside a corner grabs two borders and resizes both
  // axes, while one diagonally outside it grabs none.
  bool betweenY = mSelection[1] < y && y < mSelection[3];
  bool betweenX = mSelection[0] < x && x < mSelection[2];
  mBorders[0] = near(x, mSelection[0]) && betweenY;
  mBorders[1] = near(y, mSelection[1]) && betweenX;
  mBorders[2] = near(x, mSelection[2]) && betweenY;
  mBorders[3] = near(y, mSelection[3]) && betweenX;
}

void VexelCustomControl::UpdateSelection(bool setBar) {
  mEditor->UpdateSelection(mSelection[0], mSelection[1], mSelection[2], mSelection[3], setBar, false, false);
}

void VexelCustomControl::UpdateZoomSelection(double factor) { Vexel::UpdateZoomSelection(mSelection, factor); }

void VexelCustomControl::GetSelection(double out[4]) const { std::copy(mSelection, mSelection + 4, out); }

// Stores the rectangle as given and does not notify the editor, because Vexel::UpdateSelection
// itself calls this when asked to store.
void VexelCustomControl::SetSelection(double x0, double y0, double x1, double y1) {
  mSelection[0] = x0;
  mSelection[1] = y0;
  mSelection[2] = x1;
  mSelection[3] = y1;
}

void VexelCustomControl::Resize(int oldW, int oldH, int newW, int newH) {
  ScaleToGraphSize(mSelection, oldW, oldH, newW, newH);
}
