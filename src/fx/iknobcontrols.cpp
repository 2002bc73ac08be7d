/*
 * Turns pointer positions into a fader value and control values into drawn handles and turned
 * knobs. The fader works both ways over the same travel distance: SnapToMouse goes from pointer to
 * mValue, GetHandleRECT from mValue back to pixels for drawing and, with mOnlyHandle, for hit
 * tests. Its mouse methods change mValue and then call SetDirty(true), while drawing only reads
 * it. The knobs add no mouse handling here; they pass Angle() to a draw call.
 */
#include "fx/iknobcontrols.h"

// ---- fader --------------------------------------------------------------------------

namespace {

// The handle sets the size across the track and len the size along it. It is dereferenced while
// the base class is being built, so it must not be null.
IRECT FaderRECT(int x, int y, int len, const IBitmap* handle, EDirection direction) {
  if (direction == kVertical) return IRECT(x, y, x + handle->FrameWidth(), y + len);
  return IRECT(x, y, x + len, y + handle->FrameHeight());
}

}  // namespace

IFaderControl::IFaderControl(IFxBase* plug, int x, int y, int len, int paramIdx, const IBitmap* handle,
                             EDirection direction, bool onlyHandle)
    : IControl(plug, FaderRECT(x, y, len, handle, direction), paramIdx),
      mLen(len),
      mBitmap(*handle),
      mDirection(direction),
      mOnlyHandle(onlyHandle) {}

// A 100 pixel track with a 20 pixel handle leaves 80. The result is zero or negative when the
// handle fills the track, so callers check before using it.
int IFaderControl::Travel() const {
  return mLen - (mDirection == kVertical ? mBitmap.FrameHeight() : mBitmap.FrameWidth());
}

IRECT IFaderControl::GetHandleRECT() const {
  int w = mBitmap.FrameWidth(), h = mBitmap.FrameHeight();
  // Held at 0 so that a handle longer than the track stays at the track's start instead of moving
  // backwards.
  int travel = Travel() > 0 ? Travel() : 0;
  if (mDirection == kVertical) {
    // Screen y grows downwards, so the value is inverted: with a travel of 80, value 1 gives
    // offset 0 and value 0.25 gives 60. Adding 0.5 rounds to the nearest pixel.
    int top = mRECT.T + (int)((1.0 - mValue) * travel + 0.5);
    return IRECT(mRECT.L, top, mRECT.L + w, top + h);
  }
  int left = mRECT.L + (int)(mValue * travel + 0.5);
  return IRECT(left, mRECT.T, left + w, mRECT.T + h);
}

bool IFaderControl::IsHit(int x, int y) { return mOnlyHandle ? GetHandleRECT().Contains(x, y) : IControl::IsHit(x, y); }

void IFaderControl::SnapToMouse(int x, int y) {
  int travel = Travel();
  // Also keeps the divisions below from dividing by zero.
  if (travel <= 0) return;
  // Half the handle is taken off to centre it. With track 100 and handle 20, a pointer 30 pixels
  // below the top gives 1 - (30 - 10) / 80 = 0.75. A pointer closer to an end than half a handle
  // gives a value beyond 0..1, which reaches SetDirty as it is.
  if (mDirection == kVertical)
    mValue = 1.0 - (double)(y - mRECT.T - mBitmap.FrameHeight() / 2) / travel;
  else
    mValue = (double)(x - mRECT.L - mBitmap.FrameWidth() / 2) / travel;
  SetDirty(true);
}

void IFaderControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // A press already used up by this call must not move the handle as well.
  if (BasePressEndsGesture(this, x, y, mod)) return;
  SnapToMouse(x, y);
}

void IFaderControl::OnMouseDrag(int x, int y, int, int, IMouseMod* mod) {
  // A right-button drag belongs to the value prompt it opened.
  if (mod && mod->R) return;
  SnapToMouse(x, y);
}

void IFaderControl::OnMouseWheel(int, int, IMouseMod* mod, double delta) {
  mValue += delta * (IsFineGesture(mod) ? 0.001 : 0.01);
  SetDirty(true);
}

bool IFaderControl::Draw(IGraphics* graphics) {
  IRECT handle = GetHandleRECT();
  graphics->DrawBitmap(&mBitmap, &handle, 1, &mBlend);
  return true;
}

// ---- knobs ------------------------------------------------------------------------------

IKnobLineControl::IKnobLineControl(IFxBase* plug, IRECT rect, int paramIdx, const IColor* color, double innerRadius,
                                   double outerRadius, double minAngle, double maxAngle, EDirection direction,
                                   double gearing)
    : IKnobAngleControl(plug, rect, paramIdx, minAngle, maxAngle, direction, gearing),
      mColor(*color),
      mInnerRadius(innerRadius),
      mOuterRadius(outerRadius > 0.0 ? outerRadius : 0.5 * (rect.W() < rect.H() ? rect.W() : rect.H())) {}

bool IKnobLineControl::Draw(IGraphics* graphics) {
  // Halving in float keeps the half pixel: edges 0 and 25 give 12.5.
  float cx = 0.5f * (float)(mRECT.L + mRECT.R), cy = 0.5f * (float)(mRECT.T + mRECT.B);
  return graphics->DrawRadialLine(&mColor, cx, cy, (float)Angle(), (float)mInnerRadius, (float)mOuterRadius, &mBlend,
                                  true);
}

IKnobRotaterControl::IKnobRotaterControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                                         double minAngle, double maxAngle, int yOffsetZeroDeg, EDirection direction,
                                         double gearing)
    : IKnobAngleControl(plug, IRECT(x, y, x + bitmap->mWidth, y + bitmap->mHeight), paramIdx, minAngle, maxAngle,
                        direction, gearing),
      mBitmap(*bitmap),
      mYOffset(yOffsetZeroDeg) {}

bool IKnobRotaterControl::Draw(IGraphics* graphics) {
  // Whole pixels here: edges 0 and 25 give 12.
  int cx = (mRECT.L + mRECT.R) / 2, cy = (mRECT.T + mRECT.B) / 2;
  return graphics->DrawRotatedBitmap(&mBitmap, cx, cy, Angle(), mYOffset, &mBlend);
}

IKnobRotatingMaskControl::IKnobRotatingMaskControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* base,
                                                   const IBitmap* mask, const IBitmap* top, double minAngle,
                                                   double maxAngle, EDirection direction, double gearing)
    : IKnobMultiControl(plug, x, y, paramIdx, base, direction, gearing),
      mMask(*mask),
      mTop(*top),
      mMinAngle(minAngle),
      mMaxAngle(maxAngle) {}

// The bitmaps are placed by the rectangle's top left corner, not its centre. Angle() is this
// class's own, since IKnobMultiControl is not an IKnobAngleControl.
bool IKnobRotatingMaskControl::Draw(IGraphics* graphics) {
  return graphics->DrawRotatedMask(&mBitmap, &mMask, &mTop, mRECT.L, mRECT.T, Angle(), &mBlend);
}
