// The editor's view operations: the selection, the cursor bar, zoom, pan and
// rewind of the view, as the mouse gestures drive them. Positions come in
// graph pixels (y downward) and go out to the overlay drawer (normalised to
// the graph), the view model (normalised to the view) and the edit objects
// (data units).
#include <algorithm>
#include <cmath>

#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "editor/vexelmouse.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramview.h"

// Hands one pixel rectangle to everything that keeps a selection. Drawer and view get it divided
// by the graph size, so x0 = 200 on an 800 pixel graph becomes 0.25. With store set, the mouse
// handler gets the pixels back; callers that come from the handler leave it off, since it already
// holds them.
void Vexel::UpdateSelection(double x0, double y0, double x1, double y1, bool setBar, bool activate, bool store) {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  // Before the graph has a size the divisions below would be by zero.
  if (w <= 0 || h <= 0 || !mDrawer || !mView) return;
  // A reversed pair is put in order, and only its new lower edge is cut to a whole pixel: 120.7
  // and 100.4 become 100 and 120.7.
  if (x0 > x1) {
    std::swap(x0, x1);
    x0 = std::trunc(x0);
  }
  if (y0 > y1) {
    std::swap(y0, y1);
    y0 = std::trunc(y0);
  }
  mDrawer->SetSelection(x0 / w, y0 / h, x1 / w, y1 / h);
  // False does not deactivate: it leaves the drawer's state as it is.
  if (activate) mDrawer->SetSelectionActive(true);
  if (store && mCustomControl) mCustomControl->SetSelection(x0, y0, x1, y1);
  mView->SetViewSelection(x0 / w, y0 / h, x1 / w, y1 / h);
  if (setBar) {
    double c = (x0 / w + x1 / w) / 2.0;
    mView->SetViewBarPosition(c);
    if (mDisplay) mDisplay->SetSpectrogramCenterPos(c);
  }
  UpdateSpectroEdit();
  UpdateMiniView();
  if (mGraph) mGraph->UpdateSpectrogram(true, false);
}

// Sends the drawer's own selection through all the others again. Being normalised, it follows the
// graph's size: a left edge of 0.25 is 200 pixels at a width of 800 and 250 at 1000.
void Vexel::UpdateSelection() {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  if (!mDrawer) return;
  double sel[4];
  mDrawer->GetSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
  UpdateSelection(sel[0] * w, sel[1] * h, sel[2] * w, sel[3] * h, false, false, true);
}

void Vexel::SetBarPos(double x) {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  if (w <= 0 || !mDrawer || !mView) return;
  double b = x / w;
  // Read before the bar is moved, so the choice below depends on the state the caller left.
  bool wasActive = mDrawer->IsBarActive();
  mDrawer->SetBarPos(b);
  mView->SetViewBarPosition(b);
  mView->ClearViewSelection();
  if (mDisplay) mDisplay->SetSpectrogramCenterPos(b);
  if (mGraph) mGraph->UpdateSpectrogram(true, false);
  if (wasActive) BarSetSelection(static_cast<int>(x));
  // Given once more because BarSetSelection has put a selection into the view since the first
  // time; the bar position is to be the last thing set.
  mView->SetViewBarPosition(b);
  if (mDisplay) mDisplay->SetSpectrogramCenterPos(b);
  mDrawer->SetSelectionActive(false);
  UpdateSpectroEdit();
}

void Vexel::BarSetSelection(int barX) {
  int w, h;
  GetGraphSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  // The hidden selection runs from the bar to the document's end (not into
  // its padding), wherever the view stands.
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double padded = static_cast<double>(mDocument.GetPaddedLength());
  // Visible bounds are fractions of the padded length, so the real end is too: 900 samples padded
  // to 1000 end at 0.9.
  double end = padded > 0.0 ? mDocument.GetLength() / padded : 1.0;
  // With 0.2 to 0.6 visible on 800 pixels, an end of 0.9 lies at 0.7 / 0.4 * 800 = 1400, to the
  // right of the graph.
  double endX = vmax > vmin ? (end - vmin) / (vmax - vmin) * w : w;
  // A bar placed in the padding gets an empty selection instead of a reversed one.
  endX = std::max(endX, static_cast<double>(barX));
  UpdateSelection(barX, 0, endX, h, false, false, false);
  if (mCustomControl) mCustomControl->SetSelection(barX, 0, endX, h);
  mDrawer->SetSelection(double(barX) / w, 0.0, endX / w, 1.0);
}

double Vexel::GetBarPos() {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  return mDrawer ? w * mDrawer->GetBarPos() : 0.0;
}

// Converts the bar from a fraction of the view to one of the document: with 0.2 to 0.6 visible, a
// bar at 0.5 gives 0.4. SetDataBarPos goes the other way.
double Vexel::GetNormDataBarPos() {
  BASE_MutexLock lock(GetMutex());
  if (!mDrawer || !mDisplay) return 0.0;
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  return vmin + (vmax - vmin) * mDrawer->GetBarPos();
}

double Vexel::GetPlayBarPos(long* lineCount) {
  BASE_MutexLock lock(GetMutex());
  if (lineCount) *lineCount = mCore->GetEditObj(0)->GetLineCount();
  return mDrawer ? mDrawer->GetPlayBarPos() : 0.0;
}

void Vexel::SetPlayBarPos(double x, long lineCount) {
  BASE_MutexLock lock(GetMutex());
  if (mDrawer) mDrawer->SetPlayBarPos(x, false);
  // A negative count moves the bar only and leaves the line count alone.
  if (lineCount >= 0) mCore->GetEditObj(0)->SetLineCount(lineCount);
}

void Vexel::SetDataBarPos(double x) {
  int w, h;
  GetGraphSize(&w, &h);
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  if (vmax > vmin) SetBarPos(w * (x - vmin) / (vmax - vmin));
}

// Multiplies the zoom by z, then puts bar and selection back on the data they covered. Callers
// also pass 1.0 to bring everything in line after a change of position.
void Vexel::UpdateZoom(double z) {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  if (w <= 0 || h <= 0 || !mDrawer || !mView || !mDisplay) return;
  // The bar, the bounds and the data selection must be read before the zoom: afterwards the same
  // fraction of the view means another place in the document.
  double oldBar = mDrawer->GetBarPos();
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double dataSel[4];
  bool hasDataSel = GetDataSelection(dataSel);
  // A step out past the whole document shows the whole document.
  double a = mView->GetAbsZoomFactor();
  // At an absolute zoom of 1.02 a step of 0.975 would give 0.9945, so z becomes 1 / 1.02. If
  // rounding still leaves the product below 1, z is raised to the next larger double.
  if (a > 1.0 && a * z < 1.0) {
    z = 1.0 / a;
    if (a * z < 1.0) z = std::nextafter(z, 2.0);
  }
  if (mView->UpdateZoomFactor(z)) {
    mDisplay->SetSpectrogramZoom(mView->GetZoomFactor());
    mDisplay->SetSpectrogramAbsZoom(mView->GetAbsZoomFactor());
    // May shift the view, so it has to come before the bar and the selection are placed again.
    KeepViewInDocument();
    double sel[4];
    mDrawer->UpdateZoomSelection(z);
    if (mCustomControl) mCustomControl->UpdateZoomSelection(z);
    mDrawer->GetSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
    bool barActive = mDrawer->IsBarActive();
    UpdateSelection(sel[0] * w, sel[1] * h, sel[2] * w, sel[3] * h, !barActive, false, false);
    if (barActive) SetDataBarPos(oldBar * (vmax - vmin) + vmin);
    // Scaling about the selection's own centre does not account for the zoom centre or a shifted
    // view; setting it from the saved data units does. The result is then read back and stored in
    // the mouse handler.
    if (hasDataSel) SetDataSelection(dataSel);
    mView->GetViewSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
    UpdateSelection(sel[0] * w, sel[1] * h, sel[2] * w, sel[3] * h, !barActive, false, true);
  }
  ShowViewChange();
}

void Vexel::ShowViewChange() {
  RestartDebounce();
  if (mGraph) mGraph->UpdateSpectrogram(true, false);
  UpdateWaveform();
  UpdateHAxis();
}

void Vexel::KeepViewInDocument() {
  // Zoomed about a point near an end, the view may have left the document:
  // it moves back just inside.
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double span = vmax - vmin, shift = 0.0;
  if (span <= 0.0) return;
  // With -0.05 to 0.35 visible, the shift is 0.05 and the image moves by -0.125 graph widths. A
  // view as wide as the document or wider is aligned to its start.
  if (vmin < 0.0 || span >= 1.0)
    shift = -vmin;
  else if (vmax > 1.0)
    shift = 1.0 - vmax;
  if (shift == 0.0) return;
  // The image moves the other way, in graph widths.
  double t = -shift / span;
  // If the display refuses the move, the model takes it back, so both keep the same translation.
  if (!mDisplay->SetSpectrogramTranslation(mView->Translate(t))) mView->Translate(-t);
}

void Vexel::Translate(int dX) {
  BASE_MutexLock lock(GetMutex());
  int w, h;
  GetGraphSize(&w, &h);
  if (w <= 0 || h <= 0 || !mDrawer || !mView || !mDisplay) return;
  // The view stops at the document's ends: a pan goes as far as it may.
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double span = vmax - vmin;
  if (span <= 0.0) return;
  // A positive dX reveals earlier data. With 0.1 to 0.5 visible on 800 pixels, the pan may go from
  // -1000 to 200.
  double most = std::max(0.0, vmin / span * w), least = std::min(0.0, (vmax - 1.0) / span * w);
  // Rounding towards zero keeps whole pixels within the limits, and the 1e-9 keeps a limit
  // computed as 199.9999999999 from losing a pixel.
  dX = static_cast<int>(std::clamp(static_cast<double>(dX), std::ceil(least - 1e-9), std::floor(most + 1e-9)));
  if (dX == 0) return;
  double t = static_cast<double>(dX) / w;
  if (!mDisplay->SetSpectrogramTranslation(mView->Translate(t))) {
    mView->Translate(-t);
    return;
  }
  // Saved before SetBarPos, which replaces the selection and deactivates it; the lines below
  // restore both, moved by dX.
  double bar = mDrawer->GetBarPos();
  bool barActive = mDrawer->IsBarActive();
  bool selActive = mDrawer->IsSelectionActive();
  double sel[4];
  mDrawer->GetSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
  SetBarPos(w * bar + dX);
  double moved[4] = {sel[0] * w + dX, sel[1] * h, sel[2] * w + dX, sel[3] * h};
  UpdateSelection(moved[0], moved[1], moved[2], moved[3], !barActive, false, false);
  if (mCustomControl) mCustomControl->SetSelection(moved[0], moved[1], moved[2], moved[3]);
  // SetBarPos was also called for a bar that was not active, so that bar is cleared again.
  if (!barActive) mDrawer->ClearBar();
  mDrawer->SetSelectionActive(selActive);
  UpdateZoom(1.0);
  UpdateWaveform();
  UpdateHAxis();
}

void Vexel::RewindView() {
  BASE_MutexLock lock(GetMutex());
  if (!mDrawer || !mView || !mDisplay) return;
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  // Keeps the width of the view and moves its start to 0: 0.3 to 0.7 becomes 0 to 0.4.
  mDisplay->SetSpectrogramVisibleNormBounds2(0.0, vmax - vmin);
  mDisplay->ResetSpectrogramTranslation();
  mView->Translate(-mView->GetTranslation());
  // Activated first, so that SetBarPos also lays the hidden selection from the start to the
  // document's end.
  mDrawer->SetBarActive(true);
  SetBarPos(0.0);
  ResetPlayBar();
  UpdatePlayBar();
  if (mCustomControl) mCustomControl->SetSelectionActive(false);
  mDrawer->SetSelectionActive(false);
  UpdateZoom(1.0);
  UpdateSpectroEdit();
  UpdateMiniView();
  UpdateWaveform();
  UpdateSpectrogramData();
  mRecomputeRequested = true;
}

bool Vexel::PlayBarOutsideSelection() {
  BASE_MutexLock lock(GetMutex());
  double p = mCore->GetPlayPosition();
  double sel[4];
  mCore->GetEditObj(0)->GetNormSelection(sel);
  // Only the time axis counts, and a position exactly on an edge is inside.
  return p < sel[0] || p > sel[2];
}

void Vexel::ResetPlayBar() {
  BASE_MutexLock lock(GetMutex());
  mCore->RewindPlay();
}

void Vexel::SetZoomCenter(int x) {
  int w, h;
  GetGraphSize(&w, &h);
  if (mDisplay && w > 0) mDisplay->SetSpectrogramCenterPos(static_cast<double>(x) / w);
}

void Vexel::SelectionChanged() { mCore->SetPasteJustDone(false); }

void Vexel::BeforeSelTranslation() {
  BASE_MutexLock lock(GetMutex());
  // Unless a paste has just been made, moving the selection leaves the data untouched.
  if (!mCore->IsPasteJustDone() || !mCore->HasClipboard()) return;
  // Only the block this drag pasted is taken out: the flag stays for the
  // paste at the new place.
  NormRect undone;
  if (mCore->Undo(&undone, true)) {
    mBlockTakenOut = true;
  } else {
    // When the undo fails, the flag is dropped so that AfterSelTranslation does not paste a second
    // copy, and the drag goes on moving the selection alone.
    mCore->SetPasteJustDone(false);
    ReportUndoFailure();
    if (mCore->PartlyUndone()) RefreshData();
  }
}

void Vexel::AfterSelTranslation() {
  BASE_MutexLock lock(GetMutex());
  // Whatever this drag took out is shown gone unless it goes back in (a
  // border drag drops the paste before this).
  bool takenOut = mBlockTakenOut;
  mBlockTakenOut = false;
  if (mCore->IsPasteJustDone() && mCore->HasClipboard()) {
    NormRect pasted;
    // Pastes at the editor's selection as the move has left it. The rectangle shown afterwards is
    // the one Paste reports.
    if (mHasSelection && ReportIfOutOfMemory(mCore->Paste(mSelection, &pasted), "paste")) {
      RefreshData();
      ShowSelection(pasted);
      return;
    }
    // Nothing went back in: the block stays out and is no longer dragged.
    mCore->SetPasteJustDone(false);
    takenOut = true;
  }
  if (takenOut) RefreshData();
}

void Vexel::SetBarActive(bool active) {
  if (mDrawer) mDrawer->SetBarActive(active);
}

void Vexel::ClearBar() {
  if (mDrawer) mDrawer->ClearBar();
}

bool Vexel::IsBarActive() const { return mDrawer && mDrawer->IsBarActive(); }

// Scales x only: 100 to 300 with a factor of 2 has its centre at 200 and becomes 0 to 400. It
// depends on no unit, so it serves the mouse handler's pixels.
void Vexel::UpdateZoomSelection(double sel[4], double factor) {
  double c = (sel[0] + sel[2]) / 2.0, half = (sel[2] - sel[0]) / 2.0;
  sel[0] = c - half * factor;
  sel[2] = c + half * factor;
}
