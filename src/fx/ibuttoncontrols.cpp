/*
 * Turns mouse presses into control values and draws the bitmap frame that shows them. Many press
 * handlers first ask BasePressEndsGesture and leave the value alone if it returns true; otherwise
 * they set mValue and call SetDirty(true). Switches spread their frames evenly over 0 to 1, while
 * toggles move between their clamp limits. The address and file controls work through the
 * plug-in's GUI and give up when there is none.
 */
#include "fx/ibuttoncontrols.h"

#include <cstdio>
#include <string>

#include "fx/ifxbase.h"

// ---- panel, animation ------------------------------------------------------------

void IPanelMouseControl::OnMouseUp(int x, int y, IMouseMod* mod) {
  if (mHandler) mHandler->OnMouseUp(x, y, mod);
}

bool IBitmapControlAnim::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, FrameNow() + 1, &mBlend);
  // Drawn again next frame: a mark made while drawing stays.
  mDirty.store(true, std::memory_order_release);
  return true;
}

// ---- buttons ----------------------------------------------------------------------

void IButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  mValue = mValue > 0.5 ? 0.0 : 1.0;
  SetDirty(true);
}

void IGUIResizeButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  IControl::OnMouseDown(x, y, mod);
  // Comes last, so the handler touches nothing of the button after a resize that may rebuild the
  // layout.
  if (mPlug) mPlug->ResizeGUI(mGUIWidth, mGUIHeight);
}

void IRolloverContainerControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // The button handles the press first, then the contained control gets it with the same
  // coordinates, without a test of whether they lie inside it.
  IRolloverButtonControl::OnMouseDown(x, y, mod);
  if (mContained) mContained->OnMouseDown(x, y, mod);
}

// ---- switches -------------------------------------------------------------------------

void ISwitchControl::Step() {
  int n = mBitmap.mFrameCount;
  // Four frames give steps of 1/3: 0, 0.333, 0.667, 1, then back to 0. With fewer than two frames
  // the step is 1, which also avoids dividing by zero.
  mValue += n < 2 ? 1.0 : 1.0 / (double)(n - 1);
  // The small margin keeps a sum that rounding left just above 1 from wrapping before the last
  // frame is shown.
  if (mValue > 1.001) mValue = 0.0;
  SetDirty(true);
}

void ISwitchControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  Step();
}

// The second click of a fast pair counts as another press, so quick clicking does not lose steps.
bool ISwitchControl::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  OnMouseDown(x, y, mod);
  return true;
}

ISwitchPopUpControl::ISwitchPopUpControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap)
    : ISwitchControl(plug, x, y, paramIdx, bitmap) {
  mDisablePrompt = false;
}

void ISwitchPopUpControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  Step();
  PromptUserInput();
}

ISwitchFramesControl::ISwitchFramesControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                                           bool zonesSideBySide)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), mSideBySide(zonesSideBySide) {}

// Neighbouring zones compute their common edge with the same formula, so truncation leaves neither
// gap nor overlap. A width of 90 in 4 zones gives edges at 0, 22, 45, 67 and 90. An index out of
// range gives an empty rectangle.
IRECT ISwitchFramesControl::Zone(int i) const {
  int n = mBitmap.mFrameCount < 1 ? 1 : mBitmap.mFrameCount;
  if (i < 0 || i >= n) return IRECT();
  if (mSideBySide) {
    double w = (double)mRECT.W() / n;
    return IRECT(mRECT.L + (int)(i * w), mRECT.T, mRECT.L + (int)((i + 1) * w), mRECT.B);
  }
  double h = (double)mRECT.H() / n;
  return IRECT(mRECT.L, mRECT.T + (int)(i * h), mRECT.R, mRECT.T + (int)((i + 1) * h));
}

void ISwitchFramesControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  int n = mBitmap.mFrameCount;
  // The zone's index becomes its share of the range: zone 2 of 5 gives 2 / 4 = 0.5. A press
  // outside all zones keeps the old value.
  for (int i = 0; i < n; ++i) {
    if (Zone(i).Contains(x, y)) {
      // A single zone has nothing to choose between.
      mValue = n > 1 ? (double)i / (double)(n - 1) : 0.0;
      break;
    }
  }
  SetDirty(true);
}

IInvisibleSwitchControl::IInvisibleSwitchControl(IFxBase* plug, IRECT rect, int paramIdx)
    : IControl(plug, rect, paramIdx) {
  mDisablePrompt = true;
}

void IInvisibleSwitchControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  // A value of exactly 0.5 counts as on here and goes to 0, whereas IButtonControl takes it as off
  // and goes to 1.
  mValue = mValue < 0.5 ? 1.0 : 0.0;
  SetDirty(true);
}

// Releasing the mouse always returns the value to 0, so the control is on only while it is held.
void IContactControl::OnMouseUp(int, int, IMouseMod*) {
  mValue = 0.0;
  SetDirty(true);
}

// ---- toggles --------------------------------------------------------------------------

IToggleButtonControl::IToggleButtonControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                                           bool enabled)
    : IControl(plug, IRECT(x, y, x + bitmap->FrameWidth(), y + bitmap->FrameHeight()), paramIdx),
      mBitmap(*bitmap),
      mEnabled(enabled) {}

void IToggleButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod) || !TakesPress(x, y)) return;
  // Switches between the clamp limits, not 0 and 1, so a narrowed range is respected.
  mValue = IsHigh() ? mClampLo : mClampHi;
  SetDirty(true);
}

bool IToggleButtonControl::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, IsHigh() ? 2 : 1, &mBlend);
  return true;
}

void IOneWayToggleButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // Tested before BasePressEndsGesture, so such a press has no effect at all here.
  if (mod && mod->A) return;
  // Once high, further presses change nothing. This handler can only set the upper limit, so going
  // back has to come from elsewhere.
  if (BasePressEndsGesture(this, x, y, mod) || !TakesPress(x, y) || IsHigh()) return;
  mValue = mClampHi;
  SetDirty(true);
}

// ---- overlay ---------------------------------------------------------------------------

bool IBitmapOverlayControl::Draw(IGraphics* graphics) {
  if (mValue < 0.5) return true;
  return IBitmapControl::Draw(graphics);
}

bool IBitmapOverlayControl::IsHit(int x, int y) {
  // The area that reacts changes with the state: mTargetArea while the overlay is hidden,
  // mTargetRECT while it is shown.
  return mValue < 0.5 ? mTargetArea.Contains(x, y) : mTargetRECT.Contains(x, y);
}

// ---- address and file -------------------------------------------------------------------

IURLControl::IURLControl(IFxBase* plug, IRECT rect, const char* url, const char* backupURL, const char* errMsg)
    : IControl(plug, rect) {
  mURL.Set(url ? url : "");
  mBackupURL.Set(backupURL ? backupURL : "");
  mErrMsg.Set(errMsg ? errMsg : "");
}

void IURLControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  IControl::OnMouseDown(x, y, mod);
  IGraphics* g = mPlug ? mPlug->GetGUI() : nullptr;
  if (!g) return;
  // The backup address is tried only if the first fails and a backup was given. If neither opens,
  // the message goes to stderr as well as to a box.
  if (g->OpenURL(mURL.Get()) || (mBackupURL.GetLength() && g->OpenURL(mBackupURL.Get()))) return;
  std::string msg = mErrMsg.GetLength() ? mErrMsg.Get() : "Couldn't open \"" + std::string(mURL.Get()) + "\".";
  fprintf(stderr, "%s\n", msg.c_str());
  g->ShowMessageBox(msg.c_str(), "Error", 0);
}

IFileSelectorControl::IFileSelectorControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                                           EFileAction action, const char* dir, const char* extensions)
    : IControl(plug, IRECT(x, y, x + bitmap->FrameWidth(), y + bitmap->FrameHeight()), paramIdx),
      mBitmap(*bitmap),
      mAction(action) {
  mDir.Set(dir ? dir : "");
  mExtensions.Set(extensions ? extensions : "");
}

// Shows the selecting state while the file prompt is open, then keeps the chosen path. Changes of
// state alone call SetDirty(false); only a newly chosen file calls SetDirty(true).
void IFileSelectorControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  IGraphics* g = mPlug ? mPlug->GetGUI() : nullptr;
  if (!g) return;
  // The panel is modal; the frame timer keeps drawing, so the bitmap shows.
  mState = kFSSelecting;
  SetDirty(false);
  BASE_String file;
  g->PromptForFile(&file, mAction, &mDir, mExtensions.Get());
  // An empty result means nothing was chosen. The earlier file is kept, and the state returns to
  // done if there was one, otherwise to none.
  if (!file.GetLength()) {
    mState = mFile.GetLength() ? kFSDone : kFSNone;
    SetDirty(false);
    return;
  }
  mFile.Set(file.Get());
  mState = kFSDone;
  SetDirty(true);
}

bool IFileSelectorControl::Draw(IGraphics* graphics) {
  // The bitmap appears only while the prompt is open; in the other states the control draws
  // nothing.
  if (mState == kFSSelecting) graphics->DrawBitmap(&mBitmap, &mRECT, 1, &mBlend);
  return true;
}
