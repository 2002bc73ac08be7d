/*
 * Turns audio buffers into a smoothed decibel level held by a plug-in parameter, and keeps
 * fixed-length curve values. New levels and the idle fall both go through ShowLevel, which sets
 * the parameter first and then hands its normalised form to the control. The parameter is thus the
 * state the two paths share.
 */
#include "graph/vumeter.h"

#include <algorithm>
#include <cmath>

#include "dsp/utils.h"
#include "fx/ifxbase.h"
#include "fx/igraphics.h"
#include "fx/param.h"

VuMeterControl::VuMeterControl(IFxBase* plug, int x, int y, int paramIdx, IBitmap* bitmap,
                               IChannelBlend::EBlendMethod blend, bool decay, bool informHost)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, blend), mDecay(decay), mInformHostParamChange(informHost) {}

void VuMeterControl::ShowLevel(int paramIdx, double level) {
  IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (!param) return;
  param->Set(std::clamp(level, param->GetMin(), param->GetMax()));
  // Read back after Set, so the picture follows the clamped value; while locked, the parameter
  // still moves but the picture stays.
  SetValueFromPlug(param->GetNormalized());
}

void VuMeterControl::UpdateVuMeter(double** buffers, int nChannels, int nFrames, int paramIdx) {
  // Without frames there is no level to show: the meter stays as it is.
  if (!buffers || nChannels < 1 || nFrames <= 0 || !buffers[0]) return;
  double rms = Utils::ComputeRMSAvg(buffers[0], nFrames);
  // The channels are averaged as amplitudes, before the decibel conversion: 0.2 and 0.4 give 0.3.
  if (nChannels >= 2 && buffers[1]) rms = (rms + Utils::ComputeRMSAvg(buffers[1], nFrames)) * 0.5;
  double level = Utils::AmpToDB(rms, 0.0, kMinDB);
  mSmoother.SetNewValue(std::max(level, kMinDB));
  mSmoother.Update();
  ShowLevel(paramIdx, mSmoother.GetCurrentValue());
}

void VuMeterControl::OnGUIIdle() {
  IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
  if (!param) return;
  // Runs before the fall below, so the host gets the level shown up to this tick.
  if (mInformHostParamChange) {
    double normalized = param->GetNormalized();
    mPlug->BeginInformHostOfParamChange(mParamIdx);
    if (IGraphics* g = mPlug->GetGUI()) g->SetParameterFromPlug(mParamIdx, normalized, true);
    mPlug->InformHostOfParamChange(mParamIdx, normalized);
    mPlug->EndInformHostOfParamChange(mParamIdx);
  }
  if (mDecay) {
    // Each tick falls 1.2 dB: -59.5 would become -60.7, so it is held at -60. The smoother is
    // reset there too, so the next block does not start from an older, louder level.
    double level = param->Value() - 1.2;
    if (level < kMinDB) {
      level = kMinDB;
      mSmoother.Reset(kMinDB);
    }
    ShowLevel(mParamIdx, level);
  }
}

void VuMeterControl::SetValueFromPlug(double value) {
  if (!mLocked) IBitmapControl::SetValueFromPlug(value);
}

GraphCurve::GraphCurve(int numValues) : mNumValues(numValues > 0 ? numValues : 0) {
  // Without the memory the curve holds no values.
  if (mNumValues > 0 && !mValues.Resize(mNumValues)) mNumValues = 0;
  Utils::FillAllZero(&mValues);
}

void GraphCurve::FillAllValues(double value) { Utils::FillAllValue(&mValues, value); }

void GraphCurve::SetYdBScale(bool dB, double minDB, double maxDB) {
  mYdBScale = dB;
  mMinYdB = minDB;
  mMaxYdB = maxDB;
}

void GraphCurve::SetValues(const BASE_TypedBuf<double>* values) {
  if (values && values->GetSize() == mNumValues) mValues = *values;
}

void GraphCurve::SetValue(double t, double value) {
  // Range-checked before the conversion: t = 1e16 or NaN stores nothing.
  double pos = mNumValues * t;
  // With 100 values, t = 0.25 writes index 25, while t = 1 gives 100, one past the end, and is
  // dropped.
  if (!(pos >= 0.0 && pos < mNumValues)) return;
  mValues.Get()[int(pos)] = value;
}

void GraphCurve::PushValue(double value) {
  if (mDoSmooth) {
    mParamSmoother.SetNewValue(value);
    mParamSmoother.Update();
    value = mParamSmoother.GetCurrentValue();
  }
  if (!mValues.Add(&value, 1)) return;  // without the memory the value is dropped
  // The list starts full of zeros, so a push normally drops one value, the oldest, from the left.
  if (mValues.GetSize() > mNumValues) Utils::ConsumeLeft(&mValues, mValues.GetSize() - mNumValues);
}
