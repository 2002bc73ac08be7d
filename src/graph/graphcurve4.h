// GraphCurve4: one curve of the graph control. A fixed number of points whose
// x and y are already in the graph's pixel space (origin bottom-left, y up),
// together with the curve's drawing style and the data ranges the graph uses
// to convert values into pixels. A coordinate of kUndefined (1e16) marks a
// point that is not drawn. Owned by its graph; main thread, under the
// plug-in mutex while values change.
#pragma once

#include "base/heapbuf.h"
#include "dsp/smoothers.h"

class GraphCurve4 {
 public:
  static constexpr double kUndefined = 1e16;
  // The description buffer's size, terminator included.
  static const int kDescriptionSize = 256;

  explicit GraphCurve4(int numValues);
  virtual ~GraphCurve4();
  GraphCurve4(const GraphCurve4&) = delete;
  GraphCurve4& operator=(const GraphCurve4&) = delete;

  // Copies at most kDescriptionSize - 1 bytes of text, and the four colour
  // ints r, g, b, a (0..255).
  void SetDescription(const char* text, const int* color);
  // n points, all zero; false (the old count and values kept) without the
  // memory.
  bool ResetNumValues(int n);
  // Every point undefined.
  void ClearValues();
  void SetYScale(bool dB, double minY, double maxY);
  void SetXScale(bool dB, double minX, double maxX);
  // Stores (x, y) at index (points - 1) * t truncated; nothing when t is not
  // a number or the index falls outside the curve (t = kUndefined too) or
  // outside either value buffer (after SetPointValues).
  void SetValue(double t, double x, double y);
  void SetLimitToBounds(bool limit) { mLimitToBounds = limit; }

  void FillAllXValues(double min, double max);
  void FillAllYValues(double v);
  // Only for as many values as points: they become the y values, with x
  // spread linearly over minX..maxX.
  void SetYValues(const BASE_TypedBuf<double>* ys, double minX, double maxX);
  // Appends a point (smoothed y with mSmooth); the oldest goes beyond the
  // point count.
  void PushValue(double x, double y);
  // Spreads the points evenly over 0..width.
  void NormalizeXValues(double width);
  // Takes both buffers as they are, whatever their sizes.
  void SetPointValues(const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys);

  char* mDescription = nullptr;
  int mDescrColor[4] = {0, 0, 0, 0};
  bool mYdBScale = false;
  double mMinY = 0.0, mMaxY = 1.0;
  bool mPointStyle = false;
  bool mPointsAsLinesPolar = false;
  bool mPointsAsLines = false;
  bool mXdBScale = false;
  double mMinX = 0.0, mMaxX = 1.0;
  float mColor[4] = {0, 0, 0, 1};
  double mAlpha = 1.0;
  double mLineWidth = 1.0;  // below 0: no line
  double mPointSize = 1.0;
  bool mBevelFlag = false;
  bool mPointOverlay = false;
  bool mSmooth = false;
  bool mCurveFill = false;
  double mFillOriginY = 0.0;
  double mFillAlpha = 0.125;
  double mFillAlphaUp = 0.0;
  double mFillAlphaUpFlag = 0.0;
  float mFillColor[4] = {0, 0, 0, 1};
  bool mFillColorSet = false;
  bool mSingleValueH = false;
  bool mSingleValueV = false;
  int mNumValues;
  BASE_TypedBuf<double> mXValues;
  BASE_TypedBuf<double> mYValues;
  BASE_TypedBuf<double> mWeights;
  bool mLimitToBounds = false;
  ParamSmoother mParamSmoother;
};
