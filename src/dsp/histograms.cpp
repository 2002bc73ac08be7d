/*
 * Accumulates per-bin statistics and smooths signals with moving averages. The histograms update
 * their tracks in place and answer reads from copies, so reading never disturbs the accumulation;
 * the decibel variants convert on the way in and back on the way out. The streaming and one-shot
 * averages share one sliding-window loop, and the two-stage smoother feeds one average into
 * another. Separately, a cross-fader runs two processors on the same input and holds one a
 * parameter behind, so that a change can be blended within a block.
 */
#include "dsp/histograms.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

namespace {

bool InRange(const BASE_TypedBuf<double>& buf, int index) { return index >= 0 && index < buf.GetSize(); }

// A shorter buffer is accepted and updates only the first bins; a longer one is refused whole
// rather than cut.
bool Fits(const BASE_TypedBuf<double>& values, int size) { return values.GetSize() > 0 && values.GetSize() <= size; }

// Sizes both to size, or leaves both empty when that memory cannot be had
// (a histogram that takes no values).
template <class A, class B>
void SizeOrEmpty(BASE_TypedBuf<A>* a, BASE_TypedBuf<B>* b, int size) {
  // Both end up with the same size or both empty, so later range checks on one buffer also cover
  // the other.
  if (utilsimpl::SizeTo(a, size) && utilsimpl::SizeTo(b, size)) return;
  a->Clear();
  b->Clear();
}

// Sliding mean over window values of p[0..len): for each i with
// window + i < len the window moves on by one value, *avg following it, and
// emit(*avg) is called. *avg is the mean of the window before p[0] (0 for
// a history of zeros).
template <class F>
void SlideWindow(const double* p, int len, int window, double* avg, F emit) {
  // The caller passes *avg as the mean of p[0..window-1], and len - window averages come out. With
  // window 2 and p = 0, 0, 4, 6 the emitted means are 2 and 5.
  for (int i = 0; window + i < len; i++) {
    *avg += (p[window + i] - p[i]) / window;
    emit(*avg);
  }
}

}  // namespace

// ---- AvgHistogram.

AvgHistogram::AvgHistogram(int size) {
  SizeOrEmpty(&mSums, &mCounts, size);
  Reset();
}

void AvgHistogram::Reset() {
  Utils::FillAllZero(&mSums);
  // The size check keeps memset away from the pointer of an empty buffer.
  if (mCounts.GetSize() > 0) memset(mCounts.Get(), 0, sizeof(int64_t) * mCounts.GetSize());
}

void AvgHistogram::AddValue(int index, double value) {
  if (!InRange(mSums, index)) return;
  mSums.Get()[index] += value;
  mCounts.Get()[index]++;
}

void AvgHistogram::AddValues(const BASE_TypedBuf<double>& values) {
  if (!Fits(values, mSums.GetSize())) return;
  for (int i = 0; i < values.GetSize(); i++) AddValue(i, values.Get()[i]);
}

// Divides in the copy, so the stored sums keep accumulating. A bin that got 2 and 4 reads 6 / 2 =
// 3; an empty bin skips the division by zero and stays 0.
bool AvgHistogram::GetValues(BASE_TypedBuf<double>* out) const {
  if (!utilsimpl::CopyInto(out, mSums)) return false;
  for (int i = 0; i < out->GetSize(); i++) {
    if (mCounts.Get()[i] > 0) out->Get()[i] /= double(mCounts.Get()[i]);
  }
  return true;
}

// ---- MinMaxAvgHistogram.

MinMaxAvgHistogram::MinMaxAvgHistogram(int size, double smoothCoeff, double defaultValue)
    : mSmoothCoeff(smoothCoeff), mDefaultValue(defaultValue) {
  SizeOrEmpty(&mMin, &mMax, size);
  Reset();
}

void MinMaxAvgHistogram::Reset() {
  Utils::FillAllValue(&mMin, mDefaultValue);
  Utils::FillAllValue(&mMax, mDefaultValue);
}

// Both tracks start at the default, so lo <= hi holds and one value moves at most one of them.
// With c in 0..1, lo never rises and hi never falls until Reset. For c = 0.9 and a track at 0,
// adding 10 twice takes hi to 1 and then 1.9.
void MinMaxAvgHistogram::AddValue(int index, double value) {
  if (!InRange(mMin, index)) return;
  double c = mSmoothCoeff;
  double &lo = mMin.Get()[index], &hi = mMax.Get()[index];
  if (value < lo) lo = (1.0 - c) * value + c * lo;
  if (value > hi) hi = (1.0 - c) * value + c * hi;
}

void MinMaxAvgHistogram::AddValues(const BASE_TypedBuf<double>& values) {
  if (!Fits(values, mMin.GetSize())) return;
  for (int i = 0; i < values.GetSize(); i++) AddValue(i, values.Get()[i]);
}

bool MinMaxAvgHistogram::GetMinValues(BASE_TypedBuf<double>* out) const { return utilsimpl::CopyInto(out, mMin); }
bool MinMaxAvgHistogram::GetMaxValues(BASE_TypedBuf<double>* out) const { return utilsimpl::CopyInto(out, mMax); }
bool MinMaxAvgHistogram::GetAvgValues(BASE_TypedBuf<double>* out) const { return Utils::ComputeAvg(out, mMin, mMax); }

// ---- MinMaxAvgHistogramDB.

MinMaxAvgHistogramDB::MinMaxAvgHistogramDB(int size, double smoothCoeff, double defaultValue, double minDB,
                                           double maxDB)
    : mTracks(size, smoothCoeff, defaultValue), mMinDB(minDB), mMaxDB(maxDB) {}

void MinMaxAvgHistogramDB::Reset() { mTracks.Reset(); }

void MinMaxAvgHistogramDB::AddValue(int index, double value) {
  mTracks.AddValue(index, Utils::NormalizedYTodB(value, mMinDB, mMaxDB));
}

// Converts a working copy because the input is const. True means that the copy was made; the
// tracks still ignore a buffer longer than they are.
bool MinMaxAvgHistogramDB::AddValues(const BASE_TypedBuf<double>& values) {
  BASE_TypedBuf<double> dB;
  if (!utilsimpl::CopyInto(&dB, values)) return false;
  ToDB(&dB);
  mTracks.AddValues(dB);
  return true;
}

bool MinMaxAvgHistogramDB::GetMinValues(BASE_TypedBuf<double>* out) const {
  if (!mTracks.GetMinValues(out)) return false;
  FromDB(out);
  return true;
}

bool MinMaxAvgHistogramDB::GetMaxValues(BASE_TypedBuf<double>* out) const {
  if (!mTracks.GetMaxValues(out)) return false;
  FromDB(out);
  return true;
}

// The mean is taken on normalised decibels and converted afterwards, so it is generally not the
// mean of the two amplitudes that the other getters return.
bool MinMaxAvgHistogramDB::GetAvgValues(BASE_TypedBuf<double>* out) const {
  if (!mTracks.GetAvgValues(out)) return false;
  FromDB(out);
  return true;
}

void MinMaxAvgHistogramDB::ToDB(BASE_TypedBuf<double>* values) const {
  for (int i = 0; i < values->GetSize(); i++)
    values->Get()[i] = Utils::NormalizedYTodB(values->Get()[i], mMinDB, mMaxDB);
}

void MinMaxAvgHistogramDB::FromDB(BASE_TypedBuf<double>* values) const {
  for (int i = 0; i < values->GetSize(); i++) {
    values->Get()[i] = Utils::NormalizedYTodBInv(values->Get()[i], mMinDB, mMaxDB);
  }
}

// ---- SmoothAvgHistogramDB.

SmoothAvgHistogramDB::SmoothAvgHistogramDB(int size, double smoothCoeff, double defaultValue, double minDB,
                                           double maxDB)
    : mSmoothCoeff(smoothCoeff),
      mDefaultValue(Utils::NormalizedYTodB(defaultValue, minDB, maxDB)),
      mMinDB(minDB),
      mMaxDB(maxDB) {
  if (!utilsimpl::SizeTo(&mTrack, size)) mTrack.Clear();  // takes no values
  Reset();
}

// The default was normalised at construction, so it fills the track without another conversion.
void SmoothAvgHistogramDB::Reset() { Utils::FillAllValue(&mTrack, mDefaultValue); }

void SmoothAvgHistogramDB::AddValue(int index, double value) {
  if (!InRange(mTrack, index)) return;
  double& t = mTrack.Get()[index];
  // With c = 0.75, a track at 0.4 and a value that normalises to 0.8, the track becomes 0.2 + 0.3
  // = 0.5.
  t = (1.0 - mSmoothCoeff) * Utils::NormalizedYTodB(value, mMinDB, mMaxDB) + mSmoothCoeff * t;
}

void SmoothAvgHistogramDB::AddValues(const BASE_TypedBuf<double>& values) {
  if (values.GetSize() != mTrack.GetSize()) return;
  for (int i = 0; i < values.GetSize(); i++) AddValue(i, values.Get()[i]);
}

bool SmoothAvgHistogramDB::GetValues(BASE_TypedBuf<double>* out) const {
  if (!utilsimpl::CopyInto(out, mTrack)) return false;
  for (int i = 0; i < out->GetSize(); i++) out->Get()[i] = Utils::NormalizedYTodBInv(out->Get()[i], mMinDB, mMaxDB);
  return true;
}

// Takes normalised decibels while GetValues returns amplitudes, so the output of one cannot be
// passed straight to the other.
bool SmoothAvgHistogramDB::SetValues(const BASE_TypedBuf<double>& values) {
  return utilsimpl::CopyInto(&mTrack, values);
}

// ---- CMASmoother.

CMASmoother::CMASmoother(int bufferSize, int windowSize)
    : mBufferSize(bufferSize), mWindowSize(std::max(1, windowSize)) {}

// These go together: an average of 0 is right only for the window of zeros that the next Process
// puts in first.
void CMASmoother::Reset() {
  mPendingIn.Clear();
  mPendingOut.Clear();
  mFirstCall = true;
  mLastAvg = 0.0;
}

// Appends in (zeros for null) to the pending input and moves the window over
// it; false, with nothing changed, when the pending values cannot grow.
bool CMASmoother::Run(const double* in, int n) {
  if (!mPendingIn.Add(in, n)) return false;
  int pending = mPendingIn.GetSize(), produced = pending - mWindowSize;
  // Not enough input to move the window yet; it stays pending for a later call.
  if (produced <= 0) return true;
  int written = mPendingOut.GetSize();
  // Grows the output first, as the loop below writes into it by index from the old end. On failure
  // the input just appended is taken off again.
  if (!mPendingOut.Add(nullptr, produced)) {
    mPendingIn.Truncate(pending - n);
    return false;
  }
  SlideWindow(mPendingIn.Get(), pending, mWindowSize, &mLastAvg,
              [&](double avg) { mPendingOut.Get()[written++] = avg; });
  // Leaves exactly one window pending, whose mean is mLastAvg, which is what the next run starts
  // from. With window 3 and 4 new values, 7 are pending, 4 averages come out and the last 3 values
  // stay.
  utilsimpl::ConsumeKeep(&mPendingIn, produced);
  return true;
}

bool CMASmoother::Process(const double* in, double* out, int n) {
  // Reserving for both runs up front keeps a lack of memory from stopping the call between them.
  if (!in || !out || n <= 0 || !Reserve(n)) return false;
  if (mFirstCall) {
    // A whole window of zeros before the first value, whatever the size of
    // the blocks: every call then has its n averages.
    if (!Run(nullptr, mWindowSize)) return false;
    mFirstCall = false;
  }
  if (!Run(in, n)) return false;
  memcpy(out, mPendingOut.Get(), sizeof(double) * n);
  utilsimpl::ConsumeKeep(&mPendingOut, n);
  return true;
}

// The first call runs a window of zeros before its n values; a run leaves a
// window of values pending and outputs the rest.
bool CMASmoother::Reserve(int n) {
  // Summed in 64 bits so that the INT_MAX test sees the true size. A first call with window 4 and
  // n = 10 needs 14 values in and 10 out, and so does each later one.
  int64_t in = mPendingIn.GetSize() + (mFirstCall ? int64_t(mWindowSize) : 0) + std::max(n, 0);
  int64_t out = mPendingOut.GetSize() + std::max<int64_t>(0, in - mWindowSize);
  return std::max(in, out) <= INT_MAX && utilsimpl::Reserve(&mPendingIn, static_cast<int>(in)) &&
         utilsimpl::Reserve(&mPendingOut, static_cast<int>(out));
}

bool CMASmoother::ProcessOne(const double* in, double* out, int n, int windowSize) {
  int w = windowSize, h = windowSize / 2;
  // The mirrored ends need at least a window of values, and the padded length must fit an int.
  if (!in || !out || w < 1 || n < w || int64_t(n) + 3 * int64_t(w) > INT_MAX) return false;
  // Zeros, the mirrored start, the values, the mirrored end.
  BASE_TypedBuf<double> padded;
  double* p = padded.Set(nullptr, 3 * w + n);
  if (!p) return false;
  p += w;
  // Runs from in[w] down to in[1], leaving out in[0]; when n equals w, in[w] does not exist and
  // the last value stands in.
  for (int j = w; j >= 1; j--) *p++ = in[std::min(j, n - 1)];
  memcpy(p, in, sizeof(double) * n);
  p += n;
  // Unlike the start, this mirror repeats the edge value in[n-1].
  for (int j = n - 1; j >= n - w; j--) *p++ = in[j];
  // Matches the leading window of zeros in the padded buffer.
  double avg = 0.0;
  int k = 0;
  SlideWindow(padded.Get(), padded.GetSize(), w, &avg, [&](double a) {
    // Average k covers padded[k+1..k+w] and in[i] sits at padded[2w+i], so k = h + w + i centres
    // on it. For w = 3, out[i] averages in[i-1..i+1]; for w = 4, the window is in[i-1..i+2], one
    // value more on the right.
    if (k >= h + w && k < h + w + n) out[k - h - w] = a;
    k++;
  });
  return true;
}

// ---- CMA2Smoother.

CMA2Smoother::CMA2Smoother(int bufferSize, int windowSize)
    : mFirst(bufferSize, windowSize), mSecond(bufferSize, windowSize) {}

void CMA2Smoother::Reset() {
  mFirst.Reset();
  mSecond.Reset();
}

// Both stages get their memory before either runs, so that a call is made
// whole or not at all.
bool CMA2Smoother::Process(const double* in, double* out, int n) {
  if (!in || !out || n <= 0 || !mMid.Resize(n, false) || !mFirst.Reserve(n) || !mSecond.Reserve(n)) return false;
  // Two equal windows in series weight the input as a triangle: for window 3 the weights are 1, 2,
  // 3, 2, 1 over 9.
  return mFirst.Process(in, mMid.Get(), n) && mSecond.Process(mMid.Get(), out, n);
}

bool CMA2Smoother::ProcessOne(const double* in, double* out, int n, int windowSize) {
  if (windowSize < 2 || n < windowSize) return false;
  BASE_TypedBuf<double> mid;
  return mid.Resize(n) && CMASmoother::ProcessOne(in, mid.Get(), n, windowSize) &&
         CMASmoother::ProcessOne(mid.Get(), out, n, windowSize);
}

bool CMA2Smoother::ProcessOne(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, int windowSize) {
  int n = in.GetSize();
  if (windowSize < 2 || n < windowSize) return false;
  // A separate result leaves *out intact on failure and lets in and *out be the same buffer.
  BASE_TypedBuf<double> result;
  if (!result.Resize(n) || !ProcessOne(in.Get(), result.Get(), n, windowSize)) return false;
  *out = std::move(result);
  return true;
}

// ---- BufProcessObjSmooth.

BufProcessObjSmooth::BufProcessObjSmooth(BufProcessObj* objA, BufProcessObj* objB, int size0, int size1, int size2)
    : mObjs{objA, objB}, mSizes{size0, size1, size2} {
  Reset(size1, size2);
}

// The two pointers must be distinct objects made with new; null is harmless here.
BufProcessObjSmooth::~BufProcessObjSmooth() {
  delete mObjs[0];
  delete mObjs[1];
}

// Keeps mParam, but the next SetParameter counts as a first one and the next block goes through
// the fade.
void BufProcessObjSmooth::Reset(int size1, int size2) {
  if (size1 > 0) mSizes[1] = size1;
  if (size2 > 0) mSizes[2] = size2;
  for (BufProcessObj* obj : mObjs) {
    if (obj) obj->Reset(mSizes[1], mSizes[2]);
  }
  mChanged = true;
  mFirstParam = true;
}

// The first parameter goes to both processors at once, as there is no old one to fade from. Later
// ones are only stored until Process, so of several set between blocks only the last takes effect.
void BufProcessObjSmooth::SetParameter(void* param) {
  mParam = param;
  if (mFirstParam) {
    mFirstParam = false;
    for (BufProcessObj* obj : mObjs) {
      if (obj) obj->SetParameter(param);
    }
  } else {
    mChanged = true;
  }
}

bool BufProcessObjSmooth::Process(const double* in, double* out, int n) {
  if (!mObjs[0] || !mObjs[1] || !in || !out || n <= 0) return false;
  mObjs[1]->SetParameter(mParam);
  if (!mResults[0].Resize(n) || !mResults[1].Resize(n)) return false;
  // Both run on every block, even when only A's result is used, so B has seen the same input when
  // a fade needs it.
  bool a = mObjs[0]->Process(in, mResults[0].Get(), n);
  bool b = mObjs[1]->Process(in, mResults[1].Get(), n);
  // Returning here leaves mChanged and A's parameter alone, so a pending fade is tried again on
  // the next block.
  if (!a || !b) return false;
  // A still runs on the old parameter, B on the new one.
  if (mChanged) {
    MakeFade(mResults[0], mResults[1], out);
  } else {
    memcpy(out, mResults[0].Get(), sizeof(double) * n);
  }
  mObjs[0]->SetParameter(mParam);
  mChanged = false;
  return true;
}

BufProcessObj* BufProcessObjSmooth::GetBufObj(int index) const {
  return index == 0 || index == 1 ? mObjs[index] : nullptr;
}

void BufProcessObjSmooth::MakeFade(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, double* out) {
  int n = a.GetSize();
  if (b.GetSize() != n || !out) return;
  // For n = 101 the fade runs from index 33 to 66, with b's weight at index 49 being 16 / 33,
  // about 0.48. For n = 1 all three are 0, so the weight is 1 and the division is never reached.
  double c = n - 1, lo = 0.33 * c, hi = 0.66 * c;
  for (int i = 0; i < n; i++) {
    double w = i < lo ? 0.0 : (i < hi ? (i - lo) / (0.33 * c) : 1.0);
    out[i] = (1.0 - w) * a.Get()[i] + w * b.Get()[i];
  }
}
