#include "graph/graphcurve4.h"

#include <cmath>
#include <cstring>

#include "dsp/utils.h"

GraphCurve4::GraphCurve4(int numValues) : mNumValues(numValues) { ResetNumValues(numValues); }

GraphCurve4::~GraphCurve4() { delete[] mDescription; }

void GraphCurve4::SetDescription(const char* text, const int* color) {
  delete[] mDescription;
  mDescription = new char[kDescriptionSize]();
  if (text) std::strncpy(mDescription, text, kDescriptionSize - 1);
  if (color) std::memcpy(mDescrColor, color, sizeof(mDescrColor));
}

bool GraphCurve4::ResetNumValues(int n) {
  n = n > 0 ? n : 0;
  if (n == 0) {
    mXValues.Clear();
    mYValues.Clear();
  } else if (!mXValues.Resize(n) || !mYValues.Resize(n)) {
    // Both keep their old values and count.
    mXValues.Truncate(mNumValues);
    return false;
  }
  mNumValues = n;
  Utils::FillAllZero(&mXValues);
  Utils::FillAllZero(&mYValues);
  return true;
}

void GraphCurve4::ClearValues() {
  Utils::FillAllValue(&mXValues, kUndefined);
  Utils::FillAllValue(&mYValues, kUndefined);
}

void GraphCurve4::SetYScale(bool dB, double minY, double maxY) {
  mYdBScale = dB;
  mMinY = minY;
  mMaxY = maxY;
}

void GraphCurve4::SetXScale(bool dB, double minX, double maxX) {
  mXdBScale = dB;
  mMinX = minX;
  mMaxX = maxX;
}

void GraphCurve4::SetValue(double t, double x, double y) {
  // Range-checked before the conversion: an undefined or NaN t stores nothing.
  double pos = (mNumValues - 1) * t;
  if (!(pos > -1.0 && pos < mNumValues)) return;
  int index = (int)pos;
  // Point buffers of other sizes (SetPointValues) take a value only where
  // both have a slot for it.
  if (index < 0 || index >= mNumValues || index >= mXValues.GetSize() || index >= mYValues.GetSize()) return;
  mXValues.Get()[index] = x;
  mYValues.Get()[index] = y;
}

void GraphCurve4::FillAllXValues(double min, double max) {
  int n = mXValues.GetSize();
  for (int i = 0; i < n; i++) mXValues.Get()[i] = n > 1 ? double(i) / (n - 1) * (max - min) + min : min;
}

void GraphCurve4::FillAllYValues(double v) { Utils::FillAllValue(&mYValues, v); }

void GraphCurve4::SetYValues(const BASE_TypedBuf<double>* ys, double minX, double maxX) {
  if (!ys || ys->GetSize() != mNumValues || mNumValues == 0) return;
  // Both hold mNumValues values already unless a resize failed: then the
  // curve keeps its values.
  if (!mXValues.Resize(mNumValues) || !mYValues.Set(ys->Get(), mNumValues)) return;
  FillAllXValues(minX, maxX);
}

void GraphCurve4::PushValue(double x, double y) {
  if (mSmooth) {
    mParamSmoother.SetNewValue(y);
    mParamSmoother.Update();
    y = mParamSmoother.GetCurrentValue();
  }
  // Without the memory the point is dropped; both keep one length.
  if (!mXValues.Add(&x, 1)) return;
  if (!mYValues.Add(&y, 1)) {
    mXValues.Truncate(mXValues.GetSize() - 1);
    return;
  }
  if (mXValues.GetSize() > mNumValues) Utils::ConsumeLeft(&mXValues, mXValues.GetSize() - mNumValues);
  if (mYValues.GetSize() > mNumValues) Utils::ConsumeLeft(&mYValues, mYValues.GetSize() - mNumValues);
}

void GraphCurve4::NormalizeXValues(double width) {
  int n = mXValues.GetSize();
  for (int i = 0; i < n; i++) mXValues.Get()[i] = n > 1 ? double(i) / (n - 1) * width : 0.0;
}

void GraphCurve4::SetPointValues(const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys) {
  mXValues = xs;
  mYValues = ys;
}
