/*
 * Paces queued analysis lines into the store and draws the store's image with a shift that shrinks
 * as time passes. AddSpectrogramLine fills two parallel queues; DrawSpectrogram asks
 * ComputeScrollOffsetPixels for the shift, and that call also reads the clock and moves queued
 * lines into the store through AddSpectrogramLines. DoUpdateSpectrogram is a separate step that
 * uploads magnitudes and colour map when their flags are raised. While playback is off the last
 * shift is kept and drawing moves no lines; when it starts, the queues are emptied.
 */
#include "graph/spectrogramdisplayscroll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/uptime.h"
#include "dsp/spectrogram.h"
#include "graph/spectroimages.h"
#include "vecgfx/vx.h"

SpectrogramDisplayScroll::SpectrogramDisplayScroll(IFxBase* plug, VXcontext* vg)
    : mVg(vg), mPrevTime(UpTime::GetUpTime()), mPlug(plug) {}

SpectrogramDisplayScroll::~SpectrogramDisplayScroll() {
  DeleteSpectroImage(mVg, &mVxSpectroImage);
  DeleteSpectroImage(mVg, &mVxColormapImage);
}

int SpectrogramDisplayScroll::ImageColumns() const { return mSpectrogram ? mSpectrogram->GetNumCols() : 0; }

int SpectrogramDisplayScroll2::ImageColumns() const { return mSpectrogram ? mSpectrogram->GetMaxNumCols() : 0; }

void SpectrogramDisplayScroll::SetSpectrogram(ZqSpectrogram3* spectro, double minX, double minY, double maxX,
                                              double maxY) {
  mSpectrogram = spectro;
  int k = ImageColumns();
  // Shifting the image right would uncover the area's left edge, so it starts a margin further
  // left: 8 columns out of 400 are 0.02 of the graph's width. The count comes from the new store,
  // which is why mSpectrogram is assigned first; without columns there is no margin.
  mMinX = minX - (k > 0 ? LeftMarginColumns() / k : 0.0);
  mMinY = minY;
  mMaxX = maxX + 0.0025;
  mMaxY = maxY;
  mShowSpectrogram = true;
  mNeedUpdateSpectrogramData = true;
  mNeedUpdateSpectrogram = true;
  mLastLineNum = spectro ? spectro->GetTotalLineNum() : 0;
  mAddLineRemainder = mOverlapping;
}

void SpectrogramDisplayScroll::SetFftParams(int bufferSize, int overlapping, double sampleRate) {
  if (overlapping != mOverlapping) mAddLineRemainder = overlapping;
  mBufferSize = bufferSize;
  mOverlapping = overlapping;
  mSampleRate = sampleRate;
}

void SpectrogramDisplayScroll::AddSpectrogramLine(const BASE_TypedBuf<double>& magns,
                                                  const BASE_TypedBuf<double>& phases) {
  mSpectroLines.push_back(magns);
  mPhaseLines.push_back(phases);
  // Without a store the limit is zero, so the line just queued is dropped again.
  size_t limit = mSpectrogram ? size_t(std::max(0, 2 * mSpectrogram->GetMaxNumCols())) : 0;
  while (mSpectroLines.size() > limit) mSpectroLines.pop_front();
  while (mPhaseLines.size() > limit) mPhaseLines.pop_front();
}

// The carried remainder keeps only the fraction not yet moved, so the pace
// follows the clock instead of growing until the queues drain.
void SpectrogramDisplayScroll::AddSpectrogramLines(double count) {
  if (!mSpectrogram || !std::isfinite(count)) return;
  double total = mAddLineRemainder + count;
  // A remainder of 0.5 and a count of 1.75 move two lines and carry 0.25. A total of 0.4 still
  // moves one line and carries 0.4.
  int n = std::max(1, int(total));
  bool added = true;  // a line the store cannot take ends this round
  for (int i = 0; i < n && added && !mSpectroLines.empty() && !mPhaseLines.empty(); i++) {
    // The pair is removed even when the store refuses it, so one bad line cannot block the queue,
    // and magnitudes and phases stay matched.
    added = mSpectrogram->AddLine(mSpectroLines.front(), mPhaseLines.front());
    mSpectroLines.pop_front();
    mPhaseLines.pop_front();
  }
  mAddLineRemainder = total > 0 ? total - std::floor(total) : 0.0;
}

void SpectrogramDisplayScroll::UpdateSpectrogram(bool updateData) {
  if (updateData) mNeedUpdateSpectrogramData = true;
  mNeedUpdateSpectrogram = true;
}

void SpectrogramDisplayScroll::UpdateColormap(bool update) {
  if (update) mNeedUpdateColormapData = true;
  mNeedUpdateSpectrogram = true;
}

// The queued lines are kept here; ResetScroll is the one that drops them.
void SpectrogramDisplayScroll::Reset() {
  mSpectroImageData.Clear();
  // The next upload fills the buffer and the image anew, whatever their
  // size was.
  mImageWidth = mImageHeight = 0;
  mNeedUpdateSpectrogram = mNeedUpdateSpectrogramData = mNeedUpdateColormapData = true;
  mLastLineNum = 0;
  mPrevTime = UpTime::GetUpTime();
  mScrollOffset = 0;
  mAddLineRemainder = 0;
}

void SpectrogramDisplayScroll::ResetScroll() {
  mScrollOffset = 0;
  mSpectroLines.clear();
  mPhaseLines.clear();
  mAddLineRemainder = mOverlapping;
}

void SpectrogramDisplayScroll::ResetGL() {
  DeleteSpectroImage(mVg, &mVxSpectroImage);
  DeleteSpectroImage(mVg, &mVxColormapImage);
  mVg = nullptr;
  mSpectroImageData.Clear();
  mColormapImageData.Clear();
  mImageWidth = mImageHeight = 0;
  mNeedUpdateSpectrogram = mNeedUpdateSpectrogramData = mNeedUpdateColormapData = true;
}

bool SpectrogramDisplayScroll::DoUpdateSpectrogram() {
  if (!mNeedUpdateSpectrogram || !mSpectrogram || !mVg) return true;
  mNeedUpdateSpectrogram = false;
  bool data = mNeedUpdateSpectrogramData.exchange(false);
  bool colormap = mNeedUpdateColormapData.exchange(false);
  int k = ImageColumns(), rows = mSpectrogram->GetHeight();
  // Without the memory for the pixels nothing is uploaded: asked again.
  auto retry = [&] {
    if (data) mNeedUpdateSpectrogramData = true;
    if (colormap) mNeedUpdateColormapData = true;
    mNeedUpdateSpectrogram = true;
    return true;
  };
  if (k <= 0) {
    if (!SizeSpectroImageData(&mSpectroImageData, rows)) return retry();
    UploadSpectroImage(mVg, &mVxSpectroImage, 1, rows, false,
                       reinterpret_cast<const unsigned char*>(mSpectroImageData.Get()));
    mImageWidth = 1;
    mImageHeight = rows;
    // The colour map was not uploaded in this branch, so its request is kept. The main flag stays
    // down, so it waits for the next update request.
    if (colormap) mNeedUpdateColormapData = true;
    return true;
  }
  if (data) {
    bool sameSize = k == mImageWidth && rows == mImageHeight && mVxSpectroImage != 0;
    if (!sameSize && !SizeSpectroImageData(&mSpectroImageData, k * rows)) return retry();
    unsigned char* bytes = reinterpret_cast<unsigned char*>(mSpectroImageData.Get());
    mSpectrogram->GetImageDataFloat(k, rows, bytes);
    UploadSpectroImage(mVg, &mVxSpectroImage, k, rows, sameSize, bytes);
    mImageWidth = k;
    mImageHeight = rows;
  }
  if (colormap) UploadColormapImage(mVg, &mVxColormapImage, *mSpectrogram, &mColormapImageData);
  return true;
}

double SpectrogramDisplayScroll::ComputeScrollOffsetPixels(int width) {
  uint64_t now = UpTime::GetUpTime();
  double dt = double(now - mPrevTime);
  // Stored even when playback is off, so that the length of a pause is not counted as scrolling
  // afterwards.
  mPrevTime = now;
  if (!mIsPlaying) {
    mPrevIsPlaying = false;
    return mPrevOffsetPixels;
  }
  if (!mPrevIsPlaying) ResetScroll();
  mPrevIsPlaying = true;
  // At an overlap of 4, 44100 Hz and 2048 samples the clock consumes 86.13 columns a second, about
  // 1.38 in 16 ms. With 0.5 columns left over and two new lines the offset becomes 2 + 0.5 - 1.38
  // = 1.12. It is held at zero or above, so a clock that runs ahead of the lines builds up no
  // debt.
  if (mBufferSize > 0) mScrollOffset -= dt / 1000.0 * (mOverlapping * mSampleRate / mBufferSize);
  int64_t n = mSpectrogram ? mSpectrogram->GetTotalLineNum() : 0;
  mScrollOffset = std::max(0.0, double(n - mLastLineNum) + mScrollOffset);
  mLastLineNum = n;
  int k = ImageColumns();
  double w = k > 0 ? double(width) / k : 0.0;
  // Comes after mLastLineNum is stored, so the lines moved now are counted as new by the next call
  // and lengthen the offset then.
  AddSpectrogramLines(1.0 + mScrollOffset);
  double offset = mScrollOffset * w;
  // Lines too far ahead of the clock would shift the image beyond its left margin, so the scroll
  // starts over from zero.
  if (offset > MaxOffsetColumns() * w) {
    mScrollOffset = 0;
    mAddLineRemainder = mOverlapping;
    offset = 0;
  }
  mPrevOffsetPixels = offset;
  return offset;
}

void SpectrogramDisplayScroll::DrawSpectrogram(int width, int height) {
  if (!mShowSpectrogram || !mVg) return;
  vxSave(mVg);
  vxSetColormap(mVg, mVxColormapImage);
  // Meant to run once per drawn frame, because the call advances the clock and the queues. Lines
  // it moves into the store become visible only after a later data upload.
  float offset = float(ComputeScrollOffsetPixels(width));
  float x = float(mMinX * width) + offset, y = float(mMinY * height);
  float w = float((mMaxX - mMinX) * width), h = float((mMaxY - mMinY) * height);
  VXpaint paint = vxImagePattern(mVg, x, y, w, h, 0.0f, mVxSpectroImage, 1.0f);
  vxBeginPath(mVg);
  vxRect(mVg, x, y, w, h);
  vxFillPaint(mVg, paint);
  vxFill(mVg);
  vxRestore(mVg);
}
