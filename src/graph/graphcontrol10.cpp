// The graph's model: construction, geometry, axes, curve styles and values,
// the spectrogram displays and the custom hooks.
#include "graph/graphcontrol10.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mutex.h"
#include "dsp/spectrogram.h"
#include "dsp/utils.h"
#include "fx/ifxbase.h"
#include "graph/graphcurve4.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramdisplayscroll.h"
#include "pix/gl/glbitmap.h"
#include "vecgfx/vx.h"

namespace {
// Marks a coordinate that has no value. It is compared with == exactly, so conversions must hand
// it on unchanged.
const double kUndefined = GraphCurve4::kUndefined;

// A null src leaves dst as it was, so an axis built without a colour keeps its zeros.
void CopyColor(int* dst, const int* src) {
  if (src) std::memcpy(dst, src, 4 * sizeof(int));
}
}  // namespace

// A negative curve count becomes 0, which keeps mNumCurves equal to the size of mCurves; Curve
// relies on that for its range check. No vector context is made here, so mVg starts out null.
GraphControl10::GraphControl10(IFxBase* plug, IGraphics*, IRECT rect, int paramIdx, int numCurves, int numCurveValues,
                               const char* fontPath)
    : IControl(plug, rect, paramIdx, IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      mNumCurveValues(numCurveValues),
      mNumCurves(numCurves > 0 ? numCurves : 0) {
  for (int i = 0; i < mNumCurves; i++) mCurves.push_back(new GraphCurve4(numCurveValues));
  mFontPath.Set(fontPath ? fontPath : "");
}

GraphControl10::~GraphControl10() {
  // Has to come first: it calls ResetGL on the spectrogram displays, which are deleted further
  // down.
  ExitVecGfx();
  for (GraphCurve4* c : mCurves) delete c;
  delete mHAxis;
  delete mVAxis;
  delete mSpectrogramDisplay;
  delete mSpectroDisplayScroll;
  delete mSpectroDisplayScroll2;
  delete mPixFb;
  delete mScenePixFb;
}

// The range check shared by the curve setters. An index outside 0 to mNumCurves - 1 gives null,
// which callers take as nothing to do.
GraphCurve4* GraphControl10::Curve(int i) const { return i >= 0 && i < mNumCurves ? mCurves[size_t(i)] : nullptr; }

const GraphCurve4* GraphControl10::GetCurve(int i) const { return Curve(i); }

// Runs set on the curve itself, so a style setter is just a lambda. With a bad index, set is not
// called and the graph is not marked. No lock is taken here, unlike in the value setters.
template <class F>
void GraphControl10::StyleCurve(int i, F set) {
  if (GraphCurve4* c = Curve(i)) {
    set(c);
    MarkDirty();
  }
}

void GraphControl10::SetEnabled(bool enabled) {
  // Without this test, repeated calls with the same value would each cost a new render.
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  MarkDirty();
}

// Sets both the graph's atomic mark and the mark inherited from the control. Code that may run on
// another thread sets mMyDirty alone, as UpdateSpectrogram does.
void GraphControl10::MarkDirty() {
  mMyDirty = true;
  mDirty = true;
}

BASE_Mutex* GraphControl10::PlugMutex() { return mPlug ? mPlug->GetMutex() : nullptr; }

// Maps channels from 0..255 to 0..1, so 51 is stored as 0.2. Values outside that range are not
// clamped.
void GraphControl10::SetClearColor(int r, int g, int b, int a) {
  mClearColor[0] = r / 255.0f;
  mClearColor[1] = g / 255.0f;
  mClearColor[2] = b / 255.0f;
  mClearColor[3] = a / 255.0f;
  MarkDirty();
}

void GraphControl10::GetSize(int* w, int* h) {
  *w = mRECT.W();
  *h = mRECT.H();
}

void GraphControl10::Resize(int w, int h) {
  // Read before the edge moves, because the axis shift below needs the difference.
  int oldRight = mRECT.R;
  // Integer division drops the remainder: a width of 403 becomes 400. The left and top edges stay
  // where they are.
  mRECT.R = mRECT.L + (w / 4) * 4;
  mRECT.B = mRECT.T + (h / 4) * 4;
  mTargetRECT = mRECT;
  // Moves the labels by as much as the edge moved, which keeps their distance from it: when the
  // edge goes from 400 to 500, an offset of 380 becomes 480.
  if (mVAxis && mVAxis->mAlignRight) mVAxis->mOffsetX += mRECT.R - oldRight;
  // A flag rather than the work itself, since rendering belongs to DrawGL, where the OpenGL
  // context is current.
  mNeedResizeGraph = true;
  mMyDirty = true;
}

// The count and the curves change together, because SetCurveValues2 and SetCurveValues3 take their
// loop limit from the count.
void GraphControl10::SetNumCurveValues(int numCurveValues) {
  mNumCurveValues = numCurveValues;
  for (GraphCurve4* c : mCurves) c->ResetNumValues(numCurveValues);
  mMyDirty = true;
}

// The bounds are fractions of the control's size. y0 and y1 are measured from the top, which is
// why ConvertToBoundsY and the clamp in SetCurveValue subtract them from 1.
void GraphControl10::SetBounds(double x0, double y0, double x1, double y1) {
  mBounds[0] = x0;
  mBounds[1] = y0;
  mBounds[2] = x1;
  mBounds[3] = y1;
  mMyDirty = true;
}

// This is the graph's own range, used for t in SetCurveValue and for the ticks of the horizontal
// axis. Set it before AddHAxis: ticks are normalised when the axis is built and do not follow a
// later change.
void GraphControl10::SetXScale(bool dB, double minX, double maxX) {
  mXdBScale = dB;
  mMinX = minX;
  mMaxX = maxX;
  mMyDirty = true;
}

// ConvertY multiplies by this factor, so it acts on values set from now on; pixels already stored
// in the curves are not converted again here.
void GraphControl10::SetYScaleFactor(double factor) {
  mYScaleFactor = factor;
  MarkDirty();
}

void GraphControl10::SetAutoAdjust(bool flag, double smoothCoeff) {
  mAutoAdjust = flag;
  mAutoAdjustSmoother.SetSmoothCoeff(smoothCoeff);
  MarkDirty();
}

void GraphControl10::SetSeparatorY0(double lineWidth, const int* color) {
  mSeparatorY0 = true;
  mSepY0LineWidth = lineWidth;
  CopyColor(mSepY0Color, color);
  mMyDirty = true;
}

void GraphControl10::SetBackgroundImage(PIX_IBitmap* bitmap) {
  // The id belongs to mVg and is deleted through it. Setting it to 0 afterwards says that the new
  // bitmap has no image yet. The old bitmap itself is not owned and is left alone.
  if (mVg && mVxBgImage != 0) vxDeleteImage(mVg, mVxBgImage);
  mBgImage = bitmap;
  mVxBgImage = 0;
  MarkDirty();
}

void GraphControl10::SetOverlayImage(PIX_IBitmap* bitmap) {
  if (mVg && mVxOverlayImage != 0) vxDeleteImage(mVg, mVxOverlayImage);
  mOverlayImage = bitmap;
  mVxOverlayImage = 0;
  MarkDirty();
}

int GraphControl10::InitFont(const char* path) {
  // Without a vector context the call changes nothing, mFontInitialized included, so the font can
  // still be loaded later.
  if (!mVg) return -1;
  int font = vxCreateFont(mVg, "font", path ? path : "");
  mFontInitialized = true;
  return font;
}

// May run more than once, for instance before the destructor calls it again: the next pass finds
// mVg null and skips the deletions.
void GraphControl10::ExitVecGfx() {
  // Every image id belongs to the context: the displays and the graph drop
  // theirs with it, so the next context uploads them anew.
  if (mSpectrogramDisplay) mSpectrogramDisplay->ResetGL();
  if (mSpectroDisplayScroll) mSpectroDisplayScroll->ResetGL();
  if (mSpectroDisplayScroll2) mSpectroDisplayScroll2->ResetGL();
  if (mVg) {
    // The images go before the context because deleting them needs it.
    if (mVxBgImage != 0) vxDeleteImage(mVg, mVxBgImage);
    if (mVxOverlayImage != 0) vxDeleteImage(mVg, mVxOverlayImage);
    vxDeleteInternal(mVg);
  }
  mVxBgImage = mVxOverlayImage = 0;
  // This id uses -1 for none, unlike the two above, where 0 means none.
  mWhitePixImg = -1;
  mVg = nullptr;
}

// Maps 0..1 onto the horizontal bounds: with bounds from 0.2 to 1.0, a v of 0.5 gives 0.6. The
// clamp is to the whole control, not to the bounds.
double GraphControl10::ConvertToBoundsX(double v) const {
  return std::clamp(mBounds[0] + (mBounds[2] - mBounds[0]) * v, 0.0, 1.0);
}

// The result grows upward while the bounds count down from the top. With y0 at 0.1 and y1 at 0.8,
// v = 0 gives 0.2 and v = 1 gives 0.9.
double GraphControl10::ConvertToBoundsY(double v) const {
  return std::clamp((mBounds[3] - mBounds[1]) * v + (1.0 - mBounds[3]), 0.0, 1.0);
}

// Turns a duration into a number of points: 500 ms at 44100 Hz with 441 samples per point is 50.
// Dividing by 1000.0 keeps fractions of a second.
double GraphControl10::MillisToPoints(long long ms, int sampleRate, int numSamplesPoint) {
  return sampleRate * (ms / 1000.0) / numSamplesPoint;
}

// Takes pixels relative to the graph's top-left corner and undoes the bounds. With full bounds on
// a 400 x 200 graph, (100, 50) prints (0.25, 0.75); y is flipped so that it grows upward.
void GraphControl10::DBG_PrintCoords(int x, int y) {
  double w = mRECT.W(), h = mRECT.H();
  double nx = ((x / w) - mBounds[0]) / (mBounds[2] - mBounds[0]);
  double ny = 1.0 - ((y / h) - mBounds[1]) / (mBounds[3] - mBounds[1]);
  std::fprintf(stderr, "(%g, %g)\n", nx, ny);
}

// ---- Axes.

GraphControl10::GraphAxis* GraphControl10::MakeAxis(AxisPairs data, int n, const int* color, const int* labelColor,
                                                    const int* overlayColor, const int* linesOverlayColor, double min,
                                                    double max) {
  // The caller owns the new axis until SetHAxis or SetVAxis takes it over.
  GraphAxis* axis = new GraphAxis;
  CopyColor(axis->mColor, color);
  CopyColor(axis->mLabelColor, labelColor);
  // Passing a colour is what switches an overlay on; a null leaves the flag false.
  if (overlayColor) {
    axis->mOverlay = true;
    CopyColor(axis->mLabelOverlayColor, overlayColor);
  }
  if (linesOverlayColor) {
    axis->mLinesOverlay = true;
    CopyColor(axis->mLinesOverlayColor, linesOverlayColor);
  }
  for (int i = 0; i < n; i++) {
    // Tick values arrive as text, and atof reads the leading number; a null counts as 0.
    double v = data[i][0] ? std::atof(data[i][0]) : 0.0;
    // The position is linear here whatever the axis scale: on a range from 0 to 20000 the value
    // 1000 lands at 0.05. min and max must differ. Ticks outside the range are kept, with
    // positions below 0 or above 1.
    axis->mValues.push_back(GraphAxisData{(v - min) / (max - min), data[i][1] ? data[i][1] : ""});
  }
  return axis;
}

void GraphControl10::AddHAxis(AxisPairs data, int n, bool xDbScale, const int* color, const int* labelColor,
                              double offsetY, const int* overlayColor, double fontSizeCoeff,
                              const int* linesOverlayColor) {
  GraphAxis* axis = MakeAxis(data, n, color, labelColor, overlayColor, linesOverlayColor, mMinX, mMaxX);
  axis->mAlignRight = true;
  SetHAxis(axis, xDbScale, offsetY, fontSizeCoeff);
}

void GraphControl10::AddHAxis0(AxisPairs data, int n, bool xDbScale, const int* color, const int* labelColor,
                               double offsetY, const int* overlayColor, double fontSizeCoeff,
                               const int* linesOverlayColor) {
  GraphAxis* axis = MakeAxis(data, n, color, labelColor, overlayColor, linesOverlayColor, 0.0, mMaxX);
  axis->mAlignTextRight = true;
  SetHAxis(axis, xDbScale, offsetY, fontSizeCoeff);
}

// Takes ownership of axis and frees the one it replaces, so a pointer got earlier from GetHAxis is
// no longer valid.
void GraphControl10::SetHAxis(GraphAxis* axis, bool xDbScale, double offsetY, double fontSizeCoeff) {
  axis->mXdBScale = xDbScale;
  axis->mOffsetY = offsetY;
  axis->mFontSizeCoeff = fontSizeCoeff;
  delete mHAxis;
  mHAxis = axis;
  mMyDirty = true;
}

void GraphControl10::ReplaceHAxis(AxisPairs data, int n) {
  if (!mHAxis) return;
  // The colours can be null because the whole style is copied from the old axis below.
  GraphAxis* axis = MakeAxis(data, n, nullptr, nullptr, nullptr, nullptr, mMinX, mMaxX);
  // The new ticks are moved out first, since the assignment that follows overwrites every field of
  // the axis, ticks included. They are put back after it.
  std::vector<GraphAxisData> ticks = std::move(axis->mValues);
  *axis = *mHAxis;
  axis->mValues = std::move(ticks);
  delete mHAxis;
  mHAxis = axis;
  mMyDirty = true;
}

// The pointer must become null after the delete: the destructor deletes it again, and ReplaceHAxis
// tests it.
void GraphControl10::RemoveHAxis() {
  delete mHAxis;
  mHAxis = nullptr;
  MarkDirty();
}

void GraphControl10::RemoveVAxis() {
  delete mVAxis;
  mVAxis = nullptr;
  MarkDirty();
}

void GraphControl10::SetVAxis(GraphAxis* axis) {
  delete mVAxis;
  mVAxis = axis;
  mMyDirty = true;
}

// The range is read from curve 0 at this moment, so call SetCurveYScale on that curve first; a
// later change does not move the ticks.
void GraphControl10::AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, double offset,
                              double offsetX, const int* overlayColor, double fontSizeCoeff, bool alignTextRight,
                              const int* linesOverlayColor, bool alignRight) {
  // The first curve's range; a graph without curves has none to read.
  double min = mCurves.empty() ? -40.0 : mCurves[0]->mMinY;
  double max = mCurves.empty() ? 40.0 : mCurves[0]->mMaxY;
  AddVAxis(data, n, color, labelColor, false, min, max, offset, offsetX, overlayColor, fontSizeCoeff, alignTextRight,
           linesOverlayColor, alignRight);
}

void GraphControl10::AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, bool unused, double min,
                              double max, double offset, const int* overlayColor, double fontSizeCoeff,
                              bool alignTextRight, const int* linesOverlayColor, bool alignRight) {
  // The added 0.0 is offsetX. It also makes the call pick the overload below rather than this one
  // again.
  AddVAxis(data, n, color, labelColor, unused, min, max, offset, 0.0, overlayColor, fontSizeCoeff, alignTextRight,
           linesOverlayColor, alignRight);
}

// The other two overloads end here. The range is used for placing the ticks and is not stored in
// the axis.
void GraphControl10::AddVAxis(AxisPairs data, int n, const int* color, const int* labelColor, bool, double min,
                              double max, double offset, double offsetX, const int* overlayColor, double fontSizeCoeff,
                              bool alignTextRight, const int* linesOverlayColor, bool alignRight) {
  GraphAxis* axis = MakeAxis(data, n, color, labelColor, overlayColor, linesOverlayColor, min, max);
  axis->mOffset = offset;
  axis->mOffsetX = offsetX;
  axis->mFontSizeCoeff = fontSizeCoeff;
  axis->mAlignTextRight = alignTextRight;
  axis->mAlignRight = alignRight;
  SetVAxis(axis);
}

// ---- Curve styles.

void GraphControl10::SetCurveDescription(int i, const char* text, const int* color) {
  if (GraphCurve4* c = Curve(i)) {
    c->SetDescription(text, color);
    mMyDirty = true;
  }
}

// Opacity is kept apart in mAlpha, so setting the fourth component to 1 does not undo an earlier
// SetCurveAlpha.
void GraphControl10::SetCurveColor(int i, int r, int g, int b) {
  StyleCurve(i, [&](GraphCurve4* c) {
    c->mColor[0] = r / 255.0f;
    c->mColor[1] = g / 255.0f;
    c->mColor[2] = b / 255.0f;
    c->mColor[3] = 1.0f;
  });
}

void GraphControl10::SetCurveAlpha(int i, double alpha) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mAlpha = alpha; });
}

void GraphControl10::SetCurveLineWidth(int i, double width) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mLineWidth = width; });
}

void GraphControl10::SetCurveBevel(int i, bool bevel) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mBevelFlag = bevel; });
}

void GraphControl10::SetCurveSmooth(int i, bool smooth) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mSmooth = smooth; });
}

void GraphControl10::SetCurveFill(int i, bool fill, double originY) {
  StyleCurve(i, [&](GraphCurve4* c) {
    c->mCurveFill = fill;
    c->mFillOriginY = originY;
  });
}

void GraphControl10::SetCurveFillColor(int i, int r, int g, int b) {
  StyleCurve(i, [&](GraphCurve4* c) {
    c->mFillColor[0] = r / 255.0f;
    c->mFillColor[1] = g / 255.0f;
    c->mFillColor[2] = b / 255.0f;
    c->mFillColor[3] = 1.0f;
    // Records that a fill colour was given, since the colour values alone could not tell.
    c->mFillColorSet = true;
  });
}

void GraphControl10::SetCurveFillAlpha(int i, double alpha) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mFillAlpha = alpha; });
}

void GraphControl10::SetCurveFillAlphaUp(int i, double alpha) {
  StyleCurve(i, [&](GraphCurve4* c) {
    c->mFillAlphaUp = alpha;
    c->mFillAlphaUpFlag = 1.0;
  });
}

void GraphControl10::SetCurvePointSize(int i, double size) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mPointSize = size; });
}

void GraphControl10::SetCurvePointOverlay(int i, bool overlay) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mPointOverlay = overlay; });
}

// Turning points off here lasts until the next SetCurveValuesPoint call or one of its variants,
// which switch mPointStyle on again.
void GraphControl10::SetCurvePointStyle(int i, bool points, bool polar, bool lines) {
  StyleCurve(i, [&](GraphCurve4* c) {
    c->mPointStyle = points;
    c->mPointsAsLinesPolar = polar;
    c->mPointsAsLines = lines;
  });
}

void GraphControl10::SetCurveSingleValueH(int i, bool flag) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mSingleValueH = flag; });
}

void GraphControl10::SetCurveSingleValueV(int i, bool flag) {
  StyleCurve(i, [&](GraphCurve4* c) { c->mSingleValueV = flag; });
}

// Sets the curve's own range, which ConvertX uses for point curves. SetCurveValue places t with
// the graph's range from SetXScale instead.
void GraphControl10::SetCurveXScale(int i, bool dB, double minX, double maxX) {
  StyleCurve(i, [&](GraphCurve4* c) { c->SetXScale(dB, minX, maxX); });
}

// ConvertY reads this range each time a value is set, and the curve stores the resulting pixels.
// Set the scale before the values.
void GraphControl10::SetCurveYScale(int i, bool dB, double minY, double maxY) {
  StyleCurve(i, [&](GraphCurve4* c) { c->SetYScale(dB, minY, maxY); });
}

void GraphControl10::SetCurveLimitToBounds(int i, bool limit) {
  if (GraphCurve4* c = Curve(i)) {
    c->SetLimitToBounds(limit);
    mMyDirty = true;
  }
}

void GraphControl10::SetCurveColorWeight(int i, const BASE_TypedBuf<double>& weights) {
  // Held during the copy, so a reader that takes the same mutex does not meet half-replaced
  // weights.
  BASE_MutexLock lock(PlugMutex());
  if (GraphCurve4* c = Curve(i)) {
    c->mWeights = weights;
    mMyDirty = true;
  }
}

// ---- Curve values.

double GraphControl10::ConvertX(const GraphCurve4* curve, double x, double width) const {
  // Scaling the marker would give a number that no longer equals kUndefined, and the point would
  // count as a real one.
  if (x == kUndefined) return x;
  if (curve->mXdBScale) {
    // Zero and negative values have no logarithm, so they skip the decibel mapping and are scaled
    // by the width alone.
    if (x > 0.0) return width * Utils::NormalizedYTodB(x, curve->mMinX, curve->mMaxX);
    return width * x;
  }
  // On a range from -1 to 1 and a width of 400, x = 0.5 gives 400 * 1.5 / 2 = 300.
  return width * (x - curve->mMinX) / (curve->mMaxX - curve->mMinX);
}

// Gives pixels above the bottom edge. On a linear range from -40 to 40 with a height of 200 and
// both factors at 1, y = 20 gives 0.75 * 200 = 150.
double GraphControl10::ConvertY(const GraphCurve4* curve, double y, double height) const {
  if (y == kUndefined) return y;
  double v;
  if (curve->mYdBScale)
    v = y > 0.0 ? Utils::NormalizedYTodB(y, curve->mMinY, curve->mMaxY) : y;
  else
    v = (y - curve->mMinY) / (curve->mMaxY - curve->mMinY);
  // The factors apply after normalising, so they stretch the curve away from the bottom edge, not
  // from the value 0: a factor of 2 moves a point from pixel 50 to 100.
  return v * mAutoAdjustFactor * mYScaleFactor * height;
}

void GraphControl10::SetCurveValue(int i, double t, double y) {
  // Several setters call this in a loop while already holding the mutex, so it has to be one that
  // the same thread can lock again.
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c) return;
  double w = mRECT.W(), h = mRECT.H();
  double x = t;
  // An undefined t skips the scaling and reaches the curve as it is.
  if (t != kUndefined) x = w * (mXdBScale ? Utils::NormalizedXTodB(t, mMinX, mMaxX) : t);
  double py = ConvertY(c, y, h);
  // Only defined values are clamped: an undefined point stays undefined.
  if (c->mLimitToBounds && py != kUndefined) {
    // py grows upward while the bounds count from the top, so y1 gives the lower limit and y0 the
    // upper one. With y0 at 0.1, y1 at 0.8 and h at 200, py stays within 40 to 180.
    py = std::max(py, (1.0 - mBounds[3]) * h);
    py = std::min(py, (1.0 - mBounds[1]) * h);
  }
  c->SetValue(t, x, py);
  MarkDirty();
}

void GraphControl10::SetCurveValues3(int i, const BASE_TypedBuf<double>* values) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c || !values) return;
  c->ClearValues();
  int size = values->GetSize();
  // Values beyond the point count are dropped, yet t is still spread over the full size. With 100
  // points and 201 values the last one set is at 99 / 200 = 0.495. A single value goes to t = 0,
  // which avoids dividing by zero.
  int count = std::min(mNumCurveValues, size);
  for (int k = 0; k < count; k++) SetCurveValue(i, size > 1 ? double(k) / (size - 1) : 0.0, values->Get()[k]);
  MarkDirty();
}

// Spreads the values over the full width whatever their number: five of them land at 0, 0.25, 0.5,
// 0.75 and 1. Earlier points are not cleared here.
void GraphControl10::SetDecimatedValues(int i, const BASE_TypedBuf<double>& decimated) {
  int n = decimated.GetSize();
  for (int k = 0; k < n; k++) SetCurveValue(i, n > 1 ? double(k) / (n - 1) : 0.0, decimated.Get()[k]);
}

void GraphControl10::SetCurveValuesDecimate2(int i, const BASE_TypedBuf<double>* values, bool isSamples) {
  SetCurveValuesDecimated(i, values, isSamples, false);
}

void GraphControl10::SetCurveValuesDecimate3(int i, const BASE_TypedBuf<double>* values, bool isSamples) {
  SetCurveValuesDecimated(i, values, isSamples, true);
}

// staged matters for samples alone; with isSamples false the plain value decimation is used either
// way.
void GraphControl10::SetCurveValuesDecimated(int i, const BASE_TypedBuf<double>* values, bool isSamples, bool staged) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c || !values) return;
  c->ClearValues();
  MarkDirty();
  // Tested after clearing and marking, so an empty buffer leaves an empty curve that gets redrawn.
  // It also guards the division below.
  if (values->GetSize() == 0) return;
  // The share of values to keep: 100 points for 1000 values gives 0.1.
  double factor = double(mNumCurveValues) / values->GetSize();
  BASE_TypedBuf<double> decimated;
  if (!isSamples)
    Utils::DecimateValues(&decimated, *values, factor);
  else if (staged)
    Utils::DecimateSamples2(&decimated, *values, factor);
  else
    Utils::DecimateSamples(&decimated, *values, factor);
  SetDecimatedValues(i, decimated);
}

void GraphControl10::SetCurveValues(int i, const BASE_TypedBuf<double>* values) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  // The buffer must hold exactly as many values as the curve. With another size the call does
  // nothing and the old curve stays.
  if (!c || !values || values->GetSize() != c->mNumValues) return;
  c->SetYValues(values, c->mMinX, c->mMaxX);
  MarkDirty();
}

void GraphControl10::SetCurveValues2(int i, const BASE_TypedBuf<double>* values) {
  BASE_MutexLock lock(PlugMutex());
  if (!Curve(i) || !values) return;
  int size = values->GetSize();
  // A buffer shorter than the point count is refused and the curve stays as it was, whereas
  // SetCurveValues3 accepts it.
  if (size < mNumCurveValues) return;
  for (int k = 0; k < mNumCurveValues; k++) SetCurveValue(i, size > 1 ? double(k) / (size - 1) : 0.0, values->Get()[k]);
}

void GraphControl10::SetCurveValuesDecimateSimple(int i, const BASE_TypedBuf<double>* values) {
  BASE_MutexLock lock(PlugMutex());
  if (!Curve(i) || !values || values->GetSize() == 0) return;
  int size = values->GetSize();
  // Starting far to the left lets the first value through the distance test.
  double w = mRECT.W(), lastX = -1e9;
  for (int k = 0; k < size; k++) {
    double t = size > 1 ? double(k) / (size - 1) : 0.0;
    double x = w * t;
    // Keeps a value only when it lies at least one pixel right of the last one kept. With 4001
    // values on 400 pixels that is about every tenth. Skipped values are lost, so a narrow peak
    // can disappear; SetCurveValuesDecimate keeps peaks.
    if (x - lastX < 1.0) continue;
    SetCurveValue(i, t, values->Get()[k]);
    lastX = x;
  }
  // The loop may have skipped the last value, so it is set at t = 1 to make the curve reach the
  // right edge.
  SetCurveValue(i, 1.0, values->Get()[size - 1]);
}

void GraphControl10::SetCurveValuesDecimate(int i, const BASE_TypedBuf<double>* values, bool isSamples) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c || !values) return;
  int size = values->GetSize();
  // Samples are compared by magnitude, starting from the middle of the curve's Y range; other
  // values are compared as they are, starting from -1.0.
  double start = isSamples ? (c->mMinY + c->mMaxY) / 2.0 : -1.0;
  double pick = start, w = mRECT.W(), lastX = -1e9;
  for (int k = 0; k < size; k++) {
    double v = values->Get()[k];
    // The pick keeps its sign: on a range from -1 to 1, the samples 0.2, -0.7 and 0.5 give -0.7.
    if (isSamples ? std::fabs(v) > std::fabs(pick) : v > pick) pick = v;
    double t = size > 1 ? double(k) / (size - 1) : 0.0;
    if (w * t - lastX >= 0.5) {
      SetCurveValue(i, t, pick);
      lastX = w * t;
      // Starts the next run afresh; otherwise one high peak would be repeated in the runs after
      // it.
      pick = start;
    }
  }
}

void GraphControl10::SetCurveValuesXDbDecimate(int i, const BASE_TypedBuf<double>* magns, int bufferSize,
                                               double sampleRate, double decimFactor) {
  // The 0.0 has no effect, because minValueDb is read only when dbFloor is true.
  SetCurveValuesXDb(i, magns, bufferSize, sampleRate, decimFactor, false, 0.0);
}

void GraphControl10::SetCurveValuesXDbDecimateDb(int i, const BASE_TypedBuf<double>* magns, int bufferSize,
                                                 double sampleRate, double decimFactor, double minValueDb) {
  SetCurveValuesXDb(i, magns, bufferSize, sampleRate, decimFactor, true, minValueDb);
}

void GraphControl10::SetCurveValuesXDb(int i, const BASE_TypedBuf<double>* magns, int bufferSize, double sampleRate,
                                       double decimFactor, bool dbFloor, double minValueDb) {
  if (!Curve(i) || !magns || magns->GetSize() == 0) return;
  int size = Utils::PlugComputeBufferSize(bufferSize, sampleRate);
  double minFreq, maxFreq;
  Utils::GetMinMaxFreqAxisValues(&minFreq, &maxFreq, size, sampleRate);
  BASE_TypedBuf<double> axis, decimated;
  // The spectrum is put on the decibel axis before it is decimated, because SetDecimatedValues
  // spaces what it receives evenly across the width.
  Utils::FreqsToDbNorm(&axis, *magns, sampleRate, minFreq, maxFreq);
  if (dbFloor)
    Utils::DecimateValuesDb(&decimated, axis, decimFactor, minValueDb);
  else
    Utils::DecimateValues(&decimated, axis, decimFactor);
  SetDecimatedValues(i, decimated);
}

// The argument's type picks the overload: a double sets the value, a bool switches the style. An
// int fits both equally well and does not compile.
void GraphControl10::SetCurveSingleValueH(int i, double v) { SetCurveValue(i, 0.0, v); }

void GraphControl10::SetCurveSingleValueV(int i, double v) { SetCurveValue(i, 0.0, v); }

void GraphControl10::PushCurveValue(int i, double v) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c) return;
  // The point goes in with x = 1.0, not a pixel position, so NormalizeXValues has to follow with
  // the width in pixels.
  c->PushValue(1.0, ConvertY(c, v, mRECT.H()));
  c->NormalizeXValues(mRECT.W());
  MarkDirty();
}

void GraphControl10::ResetCurve(int i, double v) {
  BASE_MutexLock lock(PlugMutex());
  GraphCurve4* c = Curve(i);
  if (!c) return;
  c->FillAllXValues(c->mMinX, c->mMaxX);
  c->FillAllYValues(v);
  MarkDirty();
}

void GraphControl10::SetCurveValuesPointImpl(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys,
                                             bool square, bool useWidth, bool shift) {
  // Takes no lock itself; the three public point setters hold the plug-in mutex around it.
  GraphCurve4* c = Curve(i);
  if (!c) return;
  c->mPointStyle = true;
  c->ClearValues();
  double w = mRECT.W(), h = mRECT.H();
  // The points are written straight into the curve's buffers, so the smallest of the four sizes
  // has to bound the loop. Surplus input is dropped.
  int n = std::min({xs.GetSize(), ys.GetSize(), c->mXValues.GetSize(), c->mYValues.GetSize()});
  for (int k = 0; k < n; k++) {
    double x, y;
    if (square) {
      // One side length for both axes keeps the proportions, so a circle stays round on a graph
      // that is not square.
      double side = useWidth ? w : h;
      x = ConvertX(c, xs.Get()[k], side);
      y = ConvertY(c, ys.Get()[k], side);
      // With the height as side on a 400 x 200 graph, the shift is +100, which centres the
      // 200-pixel square. An undefined x is left out, since adding to it would make it look
      // defined.
      if (shift && x != kUndefined) x += useWidth ? -(w - h) / 2.0 : (w - h) / 2.0;
    } else {
      x = ConvertX(c, xs.Get()[k], w);
      y = ConvertY(c, ys.Get()[k], h);
    }
    c->mXValues.Get()[k] = x;
    c->mYValues.Get()[k] = y;
  }
  MarkDirty();
}

void GraphControl10::SetCurveValuesPoint(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys) {
  BASE_MutexLock lock(PlugMutex());
  SetCurveValuesPointImpl(i, xs, ys, false, false, false);
}

void GraphControl10::SetCurveValuesPointEx(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys,
                                           bool square, bool useWidth, bool shift) {
  BASE_MutexLock lock(PlugMutex());
  SetCurveValuesPointImpl(i, xs, ys, square, useWidth, shift);
}

void GraphControl10::SetCurveValuesPointWeight(int i, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys,
                                               const BASE_TypedBuf<double>& weights) {
  BASE_MutexLock lock(PlugMutex());
  SetCurveValuesPointImpl(i, xs, ys, false, false, false);
  // Set under the same lock as the points, so a reader holding the mutex sees points and weights
  // that belong together.
  if (GraphCurve4* c = Curve(i)) c->mWeights = weights;
}

// ---- Spectrogram displays and hooks.

void GraphControl10::SetSpectrogram(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1) {
  // Replaces the display object, so a pointer from GetSpectrogramDisplay has to be fetched again
  // after this call.
  delete mSpectrogramDisplay;
  // The display gets the vector context that exists now, which is null as long as none has been
  // made.
  mSpectrogramDisplay = new SpectrogramDisplay(mVg);
  mSpectrogramDisplay->SetSpectrogram(spectro, x0, y0, x1, y1);
  MarkDirty();
}

void GraphControl10::UpdateSpectrogram(bool updateData, bool updateBgSpectrogram) {
  if (mSpectrogramDisplay) mSpectrogramDisplay->UpdateSpectrogram(updateData, updateBgSpectrogram);
  if (mSpectroDisplayScroll) mSpectroDisplayScroll->UpdateSpectrogram(updateData);
  if (mSpectroDisplayScroll2) mSpectroDisplayScroll2->UpdateSpectrogram(updateData);
  // Any thread: only the atomic mark; DrawGL renders on it.
  mMyDirty = true;
}

void GraphControl10::UpdateSpectrogramColormap(bool update) {
  if (mSpectroDisplayScroll) mSpectroDisplayScroll->UpdateColormap(update);
  if (mSpectroDisplayScroll2) mSpectroDisplayScroll2->UpdateColormap(update);
  mMyDirty = true;
}

void GraphControl10::SetSpectrogramScroll(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1) {
  delete mSpectroDisplayScroll;
  mSpectroDisplayScroll = new SpectrogramDisplayScroll(mPlug, mVg);
  mSpectroDisplayScroll->SetSpectrogram(spectro, x0, y0, x1, y1);
  MarkDirty();
}

void GraphControl10::SetSpectrogramScroll2(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1) {
  delete mSpectroDisplayScroll2;
  mSpectroDisplayScroll2 = new SpectrogramDisplayScroll2(mPlug, mVg);
  mSpectroDisplayScroll2->SetSpectrogram(spectro, x0, y0, x1, y1);
  MarkDirty();
}

// The graph keeps the bare pointer and offers no way to remove it, so the drawer must stay valid
// for as long as the graph uses it.
void GraphControl10::AddCustomDrawer(GraphCustomDrawer* drawer) {
  mCustomDrawers.push_back(drawer);
  mMyDirty = true;
}

// Needs no redraw, as these hooks handle input and draw nothing. Controls are called in the order
// they were added.
void GraphControl10::AddCustomControl(GraphCustomControl* control) { mCustomControls.push_back(control); }

// ---- Input forwarding: coordinates relative to the top-left corner.

void GraphControl10::OnMouseDown(int x, int y, IMouseMod* mod) {
  IControl::OnMouseDown(x, y, mod);
  // With the graph's corner at (100, 50), a press at (130, 70) arrives as (30, 20).
  for (GraphCustomControl* c : mCustomControls) c->OnMouseDown(x - mRECT.L, y - mRECT.T, mod);
}

void GraphControl10::OnMouseUp(int x, int y, IMouseMod* mod) {
  for (GraphCustomControl* c : mCustomControls) c->OnMouseUp(x - mRECT.L, y - mRECT.T, mod);
}

void GraphControl10::OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {
  // dX and dY are distances, so unlike x and y they are passed on without subtracting the corner.
  for (GraphCustomControl* c : mCustomControls) c->OnMouseDrag(x - mRECT.L, y - mRECT.T, dX, dY, mod);
}

bool GraphControl10::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  // When the base class declines the double click, the custom controls do not see it.
  if (!IControl::OnMouseDblClick(x, y, mod)) return false;
  for (GraphCustomControl* c : mCustomControls) c->OnMouseDblClick(x - mRECT.L, y - mRECT.T, mod);
  return true;
}

void GraphControl10::OnMouseWheel(int x, int y, IMouseMod* mod, double delta) {
  for (GraphCustomControl* c : mCustomControls) c->OnMouseWheel(x - mRECT.L, y - mRECT.T, mod, delta);
}

bool GraphControl10::OnKeyDown(int x, int y, int key, IMouseMod* mod) {
  bool handled = false;
  for (GraphCustomControl* c : mCustomControls) handled = c->OnKeyDown(x - mRECT.L, y - mRECT.T, key, mod);
  return handled;
}

void GraphControl10::OnMouseOver(int x, int y, IMouseMod* mod) {
  for (GraphCustomControl* c : mCustomControls) c->OnMouseOver(x - mRECT.L, y - mRECT.T, mod);
}

void GraphControl10::OnMouseOut() {
  for (GraphCustomControl* c : mCustomControls) c->OnMouseOut();
}

void GraphControl10::OnGUIIdle() {
  for (GraphCustomControl* c : mCustomControls) c->OnGUIIdle();
}
