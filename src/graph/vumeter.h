// Two small display classes beside the graph control.
//
// VuMeterControl: a bitmap control (frame chosen from the value) showing a
// level in decibels, -60 dB and up, fed from audio buffers and falling back
// by itself on idle ticks. The bound parameter holds the level in decibels;
// the control's value is its normalised form. Owned by the GUI core; main
// thread (the thread that owns the controls).
//
// GraphCurve: a fixed-length list of curve values, filled at once, point by
// point, or as a sliding window of pushed values. Owned by its creator.
#pragma once

#include "base/heapbuf.h"
#include "dsp/smoothers.h"
#include "fx/icontrol.h"

class VuMeterControl : public IBitmapControl {
 public:
  VuMeterControl(IFxBase* plug, int x, int y, int paramIdx, IBitmap* bitmap, IChannelBlend::EBlendMethod blend,
                 bool decay, bool informHost);

  // The RMS level of the first one or two channels, smoothed, into the
  // parameter and the picture. No frames: nothing changes.
  void UpdateVuMeter(double** buffers, int nChannels, int nFrames, int paramIdx);
  void OnGUIIdle() override;
  // Ignored while locked.
  void SetValueFromPlug(double value) override;
  void SetLocked(bool locked) { mLocked = locked; }
  bool IsLocked() const { return mLocked; }
  void SetInformHostParamChange(bool inform) { mInformHostParamChange = inform; }

 private:
  static constexpr double kMinDB = -60.0;
  // Sets parameter paramIdx to level (clamped to its range) and shows it.
  void ShowLevel(int paramIdx, double level);

  ParamSmoother mSmoother{kMinDB, 0.9, 10};
  bool mDecay;
  bool mInformHostParamChange;
  bool mLocked = false;
};

class GraphCurve {
 public:
  explicit GraphCurve(int numValues);
  virtual ~GraphCurve() = default;

  void FillAllValues(double value);
  void SetYdBScale(bool dB, double minDB, double maxDB);
  // Only a buffer of exactly the curve's length is taken.
  void SetValues(const BASE_TypedBuf<double>* values);
  // Index int(count * t); nothing outside the curve (or for t not a number).
  void SetValue(double t, double value);
  // Appends (smoothed with mDoSmooth), keeping the last count values.
  void PushValue(double value);
  void SetSmooth(bool smooth) { mDoSmooth = smooth; }
  const BASE_TypedBuf<double>& GetValues() const { return mValues; }

  bool mYdBScale = false;
  double mMinYdB = 0.0, mMaxYdB = 1.0;
  bool mDoSmooth = false;
  int mNumValues;
  BASE_TypedBuf<double> mValues;
  ParamSmoother mParamSmoother;
};
