/*
 * Turns update requests into image uploads and draws the result, placed by fractions of the graph.
 * The setters raise flags; DoUpdateSpectrogram consumes them, fills one float buffer from the
 * store and uploads it, and DrawSpectrogram paints whatever images exist. The foreground and the
 * background have a pair of zoom bounds each; both move together when panned, and the visible part
 * of the document is computed from the background's. After ResetGL nothing is uploaded or drawn
 * until SetVxContext supplies a context.
 */
#include "graph/spectrogramdisplay.h"

#include <cstring>

#include "dsp/spectrogram.h"
#include "dsp/utils.h"
#include "graph/spectroimages.h"
#include "vecgfx/vx.h"

namespace {
// (fx, fy) of a point given from the graph's top-left corner, y upward.
bool InsideArea(const double* area, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  // The axis is flipped: in a graph 100 pixels high, y = 90 becomes 0.1, near the bottom. Points
  // on the area's edges count as inside.
  double fx = double(x) / w, fy = 1.0 - double(y) / h;
  return fx >= area[0] && fx <= area[2] && fy >= area[1] && fy <= area[3];
}
}  // namespace

MiniView::MiniView(int maxNumPoints, double x0, double y0, double x1, double y1)
    : mBounds{x0, y0, x1, y1}, mMaxNumPoints(maxNumPoints) {}

void MiniView::SetData(const BASE_TypedBuf<double>& samples) {
  int count = samples.GetSize();
  if (count == 0) return;
  // Decimated straight from the samples: a long document is never copied.
  double factor = double(mMaxNumPoints) / count;
  if (factor < 1.0)
    Utils::DecimateSamples(&mWaveform, samples, factor);
  else
    mWaveform = samples;
  double peak = Utils::ComputeMaxAbs(mWaveform);
  // With a strip from 0 to 0.1 and a peak of 0.5 the multiplier is 0.08: the peak becomes 0.04
  // and, after the offset of 0.05, lies at 0.09, a tenth of the height below the top edge.
  double height = mBounds[3] - mBounds[1];
  // Digital silence is the middle line.
  Utils::MultValues(&mWaveform, peak > 0.0 ? height / peak * 0.5 * 0.8 : 0.0);
  Utils::AddValues(&mWaveform, mBounds[3] - height * 0.5);
}

void MiniView::GetWaveForm(BASE_TypedBuf<double>* out) const { *out = mWaveform; }

void MiniView::SetBounds(double minNormX, double maxNormX) {
  mMinNormX = minNormX;
  mMaxNormX = maxNormX;
}

double MiniView::GetDrag(int dx, int w) const {
  if (w <= 0 || mMaxNormX == mMinNormX) return 0.0;
  // The result is in widths of the visible range, with the sign reversed: 50 pixels over 500 with
  // a quarter of the document visible give -0.1 / 0.25 = -0.4.
  return -double(dx) / w / (mMaxNormX - mMinNormX);
}

bool MiniView::IsPointInside(int x, int y, int w, int h) const { return InsideArea(mBounds, x, y, w, h); }

void MiniView::Display(VXcontext* vg, int w, int h) {
  if (!vg) return;
  double a = (mMinNormX * (mBounds[2] - mBounds[0]) + mBounds[0]) * w;
  double b = (mMaxNormX * (mBounds[2] - mBounds[0]) + mBounds[0]) * w;
  float y0 = float(mBounds[1] * h), y1 = float(mBounds[3] * h);
  vxSave(vg);
  vxStrokeWidth(vg, 2.0f);
  vxStrokeColor(vg, vxRGBA(255, 255, 255, 255));
  vxBeginPath(vg);
  vxMoveTo(vg, float(a), y0);
  vxLineTo(vg, float(b), y0);
  vxLineTo(vg, float(b), y1);
  vxLineTo(vg, float(a), y1);
  vxLineTo(vg, float(a), y0);
  vxStroke(vg);
  vxRestore(vg);
}

SpectrogramDisplay::SpectrogramDisplay(VXcontext* vg) : mVg(vg) {}

SpectrogramDisplay::~SpectrogramDisplay() {
  DeleteSpectroImage(mVg, &mVxSpectroImage);
  DeleteSpectroImage(mVg, &mVxBGSpectroImage);
  DeleteSpectroImage(mVg, &mVxColormapImage);
  delete mMiniView;
}

void SpectrogramDisplay::SetSpectrogram(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1) {
  mSpectrogram = spectro;
  mSpectroBounds[0] = x0;
  mSpectroBounds[1] = y0;
  mSpectroBounds[2] = x1;
  mSpectroBounds[3] = y1;
  mShowSpectrogram = true;
  mMustUpdateSpectrogramData = true;
  mMustUpdateBGSpectrogram = true;
  mMustUpdateSpectrogram = true;
}

// The detail flags are raised before mMustUpdateSpectrogram, which DoUpdateSpectrogram tests
// first, so a pass that sees the request also finds what it asks for. With both arguments false
// only the colour map is uploaded again.
void SpectrogramDisplay::UpdateSpectrogram(bool updateData, bool updateBgSpectrogram) {
  if (updateData) mMustUpdateSpectrogramData = true;
  if (updateBgSpectrogram) mMustUpdateBGSpectrogram = true;
  mMustUpdateSpectrogram = true;
}

void SpectrogramDisplay::Reset() {
  mSpectroImageData.Clear();
  // The next upload fills the buffer and the image anew, whatever their
  // size was.
  mImageWidth = mImageHeight = 0;
  mMustUpdateSpectrogramData = true;
  mMustUpdateSpectrogram = true;
}

void SpectrogramDisplay::ResetGL() {
  // The images are released while mVg still names their context, so these calls come before it is
  // cleared.
  DeleteSpectroImage(mVg, &mVxSpectroImage);
  DeleteSpectroImage(mVg, &mVxBGSpectroImage);
  DeleteSpectroImage(mVg, &mVxColormapImage);
  mVg = nullptr;
  mSpectroImageData.Clear();
  mColormapImageData.Clear();
  mImageWidth = mImageHeight = 0;
  mMustUpdateSpectrogramData = true;
  mMustUpdateBGSpectrogram = true;
  mMustUpdateSpectrogram = true;
}

void SpectrogramDisplay::UploadImage(int* image, int cols, int height, bool sameSize) {
  UploadSpectroImage(mVg, image, cols, height, sameSize,
                     reinterpret_cast<const unsigned char*>(mSpectroImageData.Get()));
}

bool SpectrogramDisplay::DoUpdateSpectrogram() {
  if (!mMustUpdateSpectrogram || !mSpectrogram || !mVg) return false;
  // Requests posted while this upload runs stay for the next one.
  mMustUpdateSpectrogram = false;
  // These are read after the main flag is cleared. In the opposite order a request posted between
  // the two steps would lose its main flag and wait for the next one.
  bool data = mMustUpdateSpectrogramData.exchange(false);
  bool bg = mMustUpdateBGSpectrogram.exchange(false);

  int cols = mSpectrogram->GetNumCols(), height = mSpectrogram->GetHeight();
  // Without the memory for the pixels nothing is uploaded: asked again.
  auto retry = [&] {
    if (data) mMustUpdateSpectrogramData = true;
    if (bg) mMustUpdateBGSpectrogram = true;
    mMustUpdateSpectrogram = true;
    return false;
  };
  if (cols <= 0) {
    // An empty store is shown as one column of zeros.
    if (!SizeSpectroImageData(&mSpectroImageData, height)) return retry();
    UploadImage(&mVxSpectroImage, 1, height, false);
    UploadImage(&mVxBGSpectroImage, 1, height, false);
    mImageWidth = 1;
    mImageHeight = height;
    return true;
  }
  if (data) {
    // In place only when both dimensions (not just their product) match.
    bool sameSize = cols == mImageWidth && height == mImageHeight;
    // A matching size means the buffer already holds cols * height floats. Going from 100 x 200 to
    // 200 x 100 keeps the product but still counts as a new size.
    if (!sameSize && !SizeSpectroImageData(&mSpectroImageData, cols * height)) return retry();
    mSpectrogram->GetImageDataFloat(cols, height, reinterpret_cast<unsigned char*>(mSpectroImageData.Get()));
    UploadImage(&mVxSpectroImage, cols, height, sameSize);
    if (bg) UploadImage(&mVxBGSpectroImage, cols, height, sameSize);
    mImageWidth = cols;
    mImageHeight = height;
  }
  UploadColormapImage(mVg, &mVxColormapImage, *mSpectrogram, &mColormapImageData);
  return true;
}

// The area's rectangle is stretched and shifted horizontally only, x going to bounds[0] * w + x *
// (bounds[1] - bounds[0]). For bounds (-1, 2) and w = 600 that is a shift of -600 and a scale of
// 3, so pixels 200 to 400 of the unzoomed image fill 0 to 600.
void SpectrogramDisplay::DrawImage(int image, const double* bounds, int w, int h) {
  float rx = float(mSpectroBounds[0] * w), ry = float(mSpectroBounds[1] * h);
  float rw = float((mSpectroBounds[2] - mSpectroBounds[0]) * w);
  float rh = float((mSpectroBounds[3] - mSpectroBounds[1]) * h);
  VXpaint paint = vxImagePattern(mVg, rx, ry, rw, rh, 0.0f, image, float(mSpectrogramAlpha));
  vxResetTransform(mVg);
  vxTranslate(mVg, float(bounds[0] * w), 0.0f);
  vxScale(mVg, float(bounds[1] - bounds[0]), 1.0f);
  vxBeginPath(mVg);
  vxRect(mVg, rx, ry, rw, rh);
  vxFillPaint(mVg, paint);
  vxFill(mVg);
  vxResetTransform(mVg);
}

void SpectrogramDisplay::DrawSpectrogram(int w, int h) {
  if (!mShowSpectrogram || !mVg) return;
  vxSave(mVg);
  vxSetColormap(mVg, mVxColormapImage);
  if (mDrawBGSpectrogram && mVxBGSpectroImage != 0) DrawImage(mVxBGSpectroImage, mAbsZoomBounds, w, h);
  if (mVxSpectroImage != 0) DrawImage(mVxSpectroImage, mZoomBounds, w, h);
  vxRestore(mVg);
}

void SpectrogramDisplay::DrawMiniView(int w, int h) {
  if (mMiniView) mMiniView->Display(mVg, w, h);
}

bool SpectrogramDisplay::PointInsideSpectrogram(int x, int y, int w, int h) const {
  return InsideArea(mSpectroBounds, x, y, w, h);
}

bool SpectrogramDisplay::PointInsideMiniView(int x, int y, int w, int h) const {
  return mMiniView && mMiniView->IsPointInside(x, y, w, h);
}

void SpectrogramDisplay::GetSpectroNormCoordinate(int x, int y, int w, int h, double* nx, double* ny) const {
  *nx = (double(x) / w - mSpectroBounds[0]) / (mSpectroBounds[2] - mSpectroBounds[0]);
  *ny = (double(y) / h - mSpectroBounds[1]) / (mSpectroBounds[3] - mSpectroBounds[1]);
}

void SpectrogramDisplay::ResetSpectrogramTransform() {
  mZoomBounds[0] = mAbsZoomBounds[0] = 0.0;
  mZoomBounds[1] = mAbsZoomBounds[1] = 1.0;
  mSpectrogramCenterPos = 0.5;
  mSpectrogramTranslation = 0.0;
}

// Only the foreground returns to the full area, as suits a store refilled for the visible range;
// the absolute bounds, the centre and the translation stay.
void SpectrogramDisplay::ResetSpectrogramZoomAndTrans() {
  mZoomBounds[0] = 0.0;
  mZoomBounds[1] = 1.0;
}

namespace {
// t is where the centre lies within the image, and the new edges keep it there. Bounds (0, 1),
// centre 0.25 and z = 2 give (-0.25, 1.75). z is the new width, not a factor, so repeating a call
// changes nothing.
void ZoomAbout(double* bounds, double centre, double z) {
  double width = bounds[1] - bounds[0];
  double t = width != 0.0 ? (centre - bounds[0]) / width : 0.5;
  bounds[0] = centre - t * z;
  bounds[1] = centre + (1.0 - t) * z;
}
}  // namespace

void SpectrogramDisplay::SetSpectrogramZoom(double z) { ZoomAbout(mZoomBounds, mSpectrogramCenterPos, z); }

void SpectrogramDisplay::SetSpectrogramAbsZoom(double z) { ZoomAbout(mAbsZoomBounds, mSpectrogramCenterPos, z); }

bool SpectrogramDisplay::SetSpectrogramTranslation(double tr) {
  double d = tr - mSpectrogramTranslation;
  // The test looks at the position before the move, so the image may pass the edge by one step; a
  // move back towards the graph is still accepted.
  if ((mAbsZoomBounds[0] > 1.0 && d > 0.0) || (mAbsZoomBounds[1] < 0.0 && d < 0.0)) return false;
  mSpectrogramTranslation = tr;
  for (int i = 0; i < 2; i++) {
    mZoomBounds[i] += d;
    mAbsZoomBounds[i] += d;
  }
  return true;
}

// Inverts the zoom bounds: (-1, 2) has width 3 and gives 1/3 to 2/3. An image that starts inside
// the graph, such as (0.5, 1.5), gives a negative minimum, here -0.5.
void SpectrogramDisplay::GetSpectrogramVisibleNormBounds2(double* min, double* max) const {
  double w = mAbsZoomBounds[1] - mAbsZoomBounds[0];
  *min = -mAbsZoomBounds[0] / w;
  *max = 1.0 - (mAbsZoomBounds[1] - 1.0) / w;
}

void SpectrogramDisplay::GetSpectrogramVisibleNormBounds(double* min, double* max) const {
  GetSpectrogramVisibleNormBounds2(min, max);
  if (mAbsZoomBounds[0] >= 0.0) *min = 0.0;
  if (mAbsZoomBounds[1] < 1.0) *max = 1.0;
}

// The inverse of the getter for the current width w; the width survives only if max - min equals 1
// / w. From (-1, 2), the range 0 to 1/3 gives (0, 3), and the foreground bounds and the centre
// follow by the same shift of 1.
void SpectrogramDisplay::SetSpectrogramVisibleNormBounds2(double min, double max) {
  double w = mAbsZoomBounds[1] - mAbsZoomBounds[0];
  double oldMin = mAbsZoomBounds[0];
  mAbsZoomBounds[0] = -min * w;
  mAbsZoomBounds[1] = 1.0 + (1.0 - max) * w;
  double d = mAbsZoomBounds[0] - oldMin;
  mZoomBounds[0] += d;
  mZoomBounds[1] += d;
  mSpectrogramCenterPos += d;
}

void SpectrogramDisplay::CreateMiniView(int maxNumPoints, double x0, double y0, double x1, double y1) {
  // Pointers obtained from GetMiniView before this call become invalid. The new strip has no
  // waveform and shows the full range until SetData and SetBounds are called.
  delete mMiniView;
  mMiniView = new MiniView(maxNumPoints, x0, y0, x1, y1);
}
