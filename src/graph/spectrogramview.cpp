/*
 * Analyses the visible range of the samples and converts selections between view, block and
 * document coordinates. UpdateSpectrogramData chooses an overlap and a block spacing, then
 * FeedBlock passes the blocks to the FFT engine. Horizontal data positions are counted in blocks
 * of BufferSize samples, vertical ones in bins, and the selection is kept as fractions of the view
 * with y from the top. The absolute zoom factor runs from Reset, the other one from the last
 * analysis.
 */
#include "graph/spectrogramview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogram.h"

SpectrogramView::SpectrogramView(ZqSpectrogram3* spectro, FftProcessObj16* fftObj, int maxNumCols, double bx0,
                                 double by0, double bx1, double by1, double sampleRate)
    : mSpectrogram(spectro),
      mMaxNumCols(maxNumCols),
      mFftObj(fftObj),
      mBounds{bx0, by0, bx1, by1},
      mSampleRate(sampleRate) {
  mBlock.resize(1);
}

void SpectrogramView::Reset() {
  mZoomFactor = 1.0;
  mAbsZoomFactor = 1.0;
  mTranslation = 0.0;
}

int SpectrogramView::NumSamples() const { return HasData() ? (*mSamples)[0].GetSize() : 0; }

int SpectrogramView::BufferSize() const { return mFftObj ? mFftObj->GetBufferSize() : 2048; }

// Only the pointer is kept, so the samples have to stay alive while this view uses them. The range
// is in blocks: 44100 samples at 2048 end at 21.53.
void SpectrogramView::SetData(std::vector<BASE_TypedBuf<double>>* samples) {
  mSamples = samples;
  mStartDataPos = 0.0;
  mEndDataPos = HasData() ? double(NumSamples()) / BufferSize() : 0.0;
}

void SpectrogramView::SetViewBarPosition(double pos) {
  if (HasData()) mViewBarPos = pos;
}

void SpectrogramView::SetViewSelection(double x0, double y0, double x1, double y1) {
  mSelection[0] = x0;
  mSelection[1] = y0;
  mSelection[2] = x1;
  mSelection[3] = y1;
  ViewToDataRef(&mSelection[0], &mSelection[1], &mSelection[2], &mSelection[3]);
  mSelectionActive = true;
}

void SpectrogramView::GetViewSelection(double* x0, double* y0, double* x1, double* y1) {
  double w = mBounds[2] - mBounds[0], h = mBounds[3] - mBounds[1];
  *x0 = w * mSelection[0] + mBounds[0];
  *y0 = h * mSelection[1] + mBounds[1];
  *x1 = w * mSelection[2] + mBounds[0];
  *y1 = h * mSelection[3] + mBounds[1];
  mSelectionActive = true;
}

void SpectrogramView::DataToViewRef(double* x0, double* y0, double* x1, double* y1) const {
  double w = mBounds[2] - mBounds[0], h = mBounds[3] - mBounds[1];
  *x0 = w * *x0 + mBounds[0];
  *x1 = w * *x1 + mBounds[0];
  *y0 = h * *y0 + 1.0 - mBounds[3];
  *y1 = h * *y1 + 1.0 - mBounds[3];
}

void SpectrogramView::ViewToDataRef(double* x0, double* y0, double* x1, double* y1) const {
  double w = mBounds[2] - mBounds[0], h = mBounds[3] - mBounds[1];
  *x0 = (*x0 - mBounds[0]) / w;
  *x1 = (*x1 - mBounds[0]) / w;
  *y0 = (*y0 - mBounds[1]) / h;
  *y1 = (*y1 - mBounds[1]) / h;
}

void SpectrogramView::GetViewDataBounds2(double* start, double* end, double normMin, double normMax) const {
  *start = 0.0;
  *end = 0.0;
  int n = NumSamples();
  if (n <= 0) return;
  // The end is the index of the last block, which is why callers add 1 to get the width: 20480
  // samples at 2048 are 10 blocks, and the full range gives 0 to 9.
  double frames = double(n) / BufferSize();
  *start = normMin * frames;
  *end = normMax * frames - 1.0;
}

void SpectrogramView::GetViewDataBounds(double* start, double* end) const {
  *start = mStartDataPos;
  *end = mEndDataPos;
}

bool SpectrogramView::GetDataSelection2(double* x0, double* y0, double* x1, double* y1, double normMin,
                                        double normMax) const {
  if (!mSelectionActive || NumSamples() <= 0) return false;
  double s, e;
  GetViewDataBounds2(&s, &e, normMin, normMax);
  double w = e - s + 1.0;
  // With 2048 samples there are 1024 bins, so a selection from 0.25 to 0.5 below the top covers
  // bins 512 to 768.
  double bins = BufferSize() / 2.0;
  *x0 = mSelection[0] * w + s;
  *x1 = mSelection[2] * w + s;
  // The selection's top edge (smaller y from the top) is the upper bin bound.
  *y0 = (1.0 - mSelection[3]) * bins;
  *y1 = (1.0 - mSelection[1]) * bins;
  return true;
}

void SpectrogramView::SetDataSelection2(double x0, double y0, double x1, double y1, double normMin, double normMax) {
  if (NumSamples() <= 0) return;
  double s, e;
  GetViewDataBounds2(&s, &e, normMin, normMax);
  double w = e - s + 1.0;
  double bins = BufferSize() / 2.0;
  mSelection[0] = (x0 - s) / w;
  mSelection[2] = (x1 - s) / w;
  mSelection[3] = 1.0 - y0 / bins;
  mSelection[1] = 1.0 - y1 / bins;
}

// Uses the range stored by SetData or by the last analysis, whose end is a position and not a last
// index, so no 1 is added to the width.
bool SpectrogramView::GetDataSelection(double* x0, double* y0, double* x1, double* y1) const {
  if (!mSelectionActive || !HasData()) return false;
  double w = mEndDataPos - mStartDataPos;
  double bins = BufferSize() / 2.0;
  *x0 = w * mSelection[0] + mStartDataPos;
  *x1 = w * mSelection[2] + mStartDataPos;
  *y0 = (1.0 - mSelection[3]) * bins;
  *y1 = (1.0 - mSelection[1]) * bins;
  return true;
}

bool SpectrogramView::GetNormDataSelection(double* x0, double* y0, double* x1, double* y1) {
  if (!HasData()) return false;
  bool wasActive = mSelectionActive;
  // Raised for the duration of the call so that GetDataSelection answers even when no selection is
  // active; the former state is put back afterwards.
  mSelectionActive = true;
  GetDataSelection(x0, y0, x1, y1);
  mSelectionActive = wasActive;
  int n = NumSamples();
  double b = BufferSize();
  // Turns blocks into a fraction of the document: block 5 of 20480 samples at 2048 becomes 0.5.
  double xScale = n > 0 ? b / n : 0.0;
  *x0 *= xScale;
  *x1 *= xScale;
  *y0 /= b / 2.0;
  *y1 /= b / 2.0;
  return true;
}

bool SpectrogramView::UpdateZoomFactor(double f) {
  if (!HasData()) return false;
  double a = mAbsZoomFactor * f;
  // The limit is one per 5000 samples, 88.2 for 441000, so a document below 5000 samples accepts
  // no zoom. The negated comparison also refuses a factor that is not a number. A refusal changes
  // neither factor.
  if (!(a >= 1.0) || a > NumSamples() * 20.0 / 100000.0) return false;
  mAbsZoomFactor = a;
  mZoomFactor *= f;
  return true;
}

double SpectrogramView::GetNormZoom() const {
  if (!HasData()) return 0.0;
  // Maps 1 up to the zoom limit onto 0 to 1: with 441000 samples a factor of 44.6 gives 43.6 /
  // 87.2 = 0.5.
  double range = NumSamples() * 20.0 / 100000.0 - 1.0;
  return range > 0.0 ? (mAbsZoomFactor - 1.0) / range : 0.0;
}

double SpectrogramView::Translate(double d) {
  mTranslation += d;
  return mTranslation;
}

void ScaleToGraphSize(double rect[4], int oldW, int oldH, int newW, int newH) {
  if (oldW > 0) {
    rect[0] *= double(newW) / oldW;
    rect[2] *= double(newW) / oldW;
  }
  if (oldH > 0) {
    rect[1] *= double(newH) / oldH;
    rect[3] *= double(newH) / oldH;
  }
}

void SpectrogramView::Resize(int newW, int newH, int oldW, int oldH) {
  ScaleToGraphSize(mSelection, oldW, oldH, newW, newH);
}

void SpectrogramView::FeedBlock(long long p, int bufferSize) {
  BASE_TypedBuf<double>& block = mBlock[0];
  if (bufferSize <= 0 || !block.Resize(bufferSize)) return;
  // The block is reused, so old samples have to be cleared before a partial copy. With 5000
  // samples, p = 4096 and 2048 per block, 904 samples are followed by zeros. A block that starts
  // outside the document is all zeros.
  std::memset(block.Get(), 0, sizeof(double) * size_t(bufferSize));
  long long n = NumSamples();
  if (p >= 0 && p < n) {
    long long count = n - p < bufferSize ? n - p : bufferSize;
    std::memcpy(block.Get(), (*mSamples)[0].Get() + p, sizeof(double) * size_t(count));
  }
  static const std::vector<BASE_TypedBuf<double>> kNoSideChain;
  mFftObj->Process(mBlock, kNoSideChain, nullptr);
}

// The visible range is fed block by block. At an overlap of o each block
// after the first (or after the one-block pre-roll) yields o columns, so the
// overlap is the largest power of two up to the engine's own whose columns
// fit the limit; when even overlap 1 gives too many, blocks are taken
// further apart.
void SpectrogramView::UpdateSpectrogramData(double normMin, double normMax) {
  // A bound that is not a number, or that puts a sample position beyond what
  // any document holds (2^53 samples), has no blocks to feed: refused before
  // anything changes.
  const double kMaxPos = 9007199254740992.0;
  const double n0 = std::max(NumSamples(), 1);
  if (!(std::fabs(normMin * n0) <= kMaxPos) || !(std::fabs(normMax * n0) <= kMaxPos)) return;
  // Emptied before the checks below, so without samples or an engine no old columns remain.
  mSpectrogram->Reset();
  int n = NumSamples();
  if (n <= 0 || !mFftObj) return;

  int b = BufferSize();
  double start = normMin * n / b, end = normMax * n / b;
  mStartDataPos = start;
  mEndDataPos = end;

  int ov0 = mFftObj->GetOverlapping(), freqRes = mFftObj->GetFreqRes();
  double sampleRate = mFftObj->GetSampleRate();
  int maxCols = mMaxNumCols > 0 ? mMaxNumCols : 1;

  long long pos0 = (long long)std::floor(start * b);
  double endPos = end * b;
  double blocks = endPos > pos0 ? std::ceil((endPos - pos0) / b) : 0.0;

  int ov = ov0;
  // With an engine overlap of 4, 22 blocks and a limit of 50, 88 columns are too many; ov restarts
  // at 1 and doubles once, giving 44. The loop stops short of ov0, which has just been found too
  // large.
  if (blocks * ov > maxCols) {
    ov = 1;
    while (ov * 2 < ov0 && blocks * ov * 2 <= maxCols) ov *= 2;
  }
  // 200 blocks against a limit of 50 are taken 4 * b samples apart, and the samples in between are
  // not fed.
  double hop = blocks > maxCols ? b * blocks / maxCols : b;

  mFftObj->Reset(b, ov, freqRes, sampleRate);
  // One block before the range primes the overlapping frames.
  if (ov > 1 && pos0 >= b) FeedBlock(pos0 - b, b);
  // Drops the columns of the priming block, which lie before the range, while the engine keeps its
  // primed state.
  mSpectrogram->Reset();
  for (long long k = 0;; k++) {
    // Computed from k each time, so that rounding a fractional hop does not add up over the range.
    long long p = pos0 + (long long)(k * hop);
    if (p >= endPos) break;
    FeedBlock(p, b);
  }
  // Without this the next call would read the reduced overlap as ov0 and could not go back up.
  if (ov != ov0) mFftObj->Reset(b, ov0, freqRes, sampleRate);
  mZoomFactor = 1.0;
}
