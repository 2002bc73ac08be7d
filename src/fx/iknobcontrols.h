// Knobs and the fader of the control family that the editor's own window does
// not use but a plug-in's GUI may: a knob drawn as a line, a knob that turns
// its bitmap, a knob that turns a mask between a base and a top bitmap, and a
// fader whose handle follows the pointer. The knobs take drags and the wheel
// like IKnobControl; the value 0..1 maps linearly onto the angle range.
//
// Every control draws into the GUI core's software bitmap (DrawGL answers
// null). Main thread only.
#pragma once

#include <cmath>

#include "fx/icontrols.h"
#include "fx/igraphics.h"

// A handle bitmap that moves along len pixels from (x, y): upwards for
// higher values when vertical, rightwards when horizontal. A press or a drag
// puts the handle's centre under the pointer; the wheel steps 0.01 (0.001
// with Shift or Control). With onlyHandle, only the handle is hit. A handle
// as long as the track has no travel: the pointer then leaves the value.
class IFaderControl : public IControl {
 public:
  IFaderControl(IFxBase* plug, int x, int y, int len, int paramIdx, const IBitmap* handle,
                EDirection direction = kVertical, bool onlyHandle = false);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, double delta) override;
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  bool IsHit(int x, int y) override;
  // Moves the value so the handle's centre is at (x, y) and sends it.
  virtual void SnapToMouse(int x, int y);
  // Where the handle is drawn for the current value.
  IRECT GetHandleRECT() const;
  int GetLength() const { return mLen; }

 protected:
  // Pixels the handle can move.
  int Travel() const;
  int mLen;
  IBitmap mBitmap;
  EDirection mDirection;
  bool mOnlyHandle;
};

// A knob drawn at the angle of its value: minAngle at 0, maxAngle at 1.
class IKnobAngleControl : public IKnobControl {
 public:
  IKnobAngleControl(IFxBase* plug, IRECT rect, int paramIdx, double minAngle, double maxAngle, EDirection direction,
                    double gearing)
      : IKnobControl(plug, rect, paramIdx, direction, gearing), mMinAngle(minAngle), mMaxAngle(maxAngle) {}
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  double Angle() const { return mMinAngle + mValue * (mMaxAngle - mMinAngle); }

 protected:
  double mMinAngle, mMaxAngle;
};

// A line from innerRadius to outerRadius around the rectangle's centre at the
// value's angle (radians, 0 up, clockwise). An outer radius of 0 reaches half
// the rectangle's smaller side.
class IKnobLineControl : public IKnobAngleControl {
 public:
  IKnobLineControl(IFxBase* plug, IRECT rect, int paramIdx, const IColor* color, double innerRadius = 0.0,
                   double outerRadius = 0.0, double minAngle = -0.75 * M_PI, double maxAngle = 0.75 * M_PI,
                   EDirection direction = kVertical, double gearing = DEFAULT_GEARING);
  bool Draw(IGraphics* graphics) override;

 private:
  IColor mColor;
  double mInnerRadius, mOuterRadius;
};

// The bitmap turned about its centre to the value's angle (radians,
// clockwise), the turning point moved down by yOffsetZeroDeg pixels.
class IKnobRotaterControl : public IKnobAngleControl {
 public:
  IKnobRotaterControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, double minAngle = -0.75 * M_PI,
                      double maxAngle = 0.75 * M_PI, int yOffsetZeroDeg = 0, EDirection direction = kVertical,
                      double gearing = DEFAULT_GEARING);
  bool Draw(IGraphics* graphics) override;

 private:
  IBitmap mBitmap;
  int mYOffset;
};

// The base bitmap with the mask and the top bitmap turned over it to the
// value's angle (degrees, clockwise; minAngle at 0, maxAngle at 1)
// (IGraphics::DrawRotatedMask).
class IKnobRotatingMaskControl : public IKnobMultiControl {
 public:
  IKnobRotatingMaskControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* base, const IBitmap* mask,
                           const IBitmap* top, double minAngle = -135.0, double maxAngle = 135.0,
                           EDirection direction = kVertical, double gearing = DEFAULT_GEARING);
  bool Draw(IGraphics* graphics) override;
  double Angle() const { return mMinAngle + mValue * (mMaxAngle - mMinAngle); }

 private:
  IBitmap mMask, mTop;
  double mMinAngle, mMaxAngle;
};
