/*
 * Keeps a rolling history: adding values decimates them into a temporary buffer, appends the
 * result and trims the front to the size limit. New parameters leave the stored values alone; a
 * smaller limit bites when values are next added.
 */
#include "dsp/fifodecimator.h"

#include <climits>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

FifoDecimator::FifoDecimator(bool isSamples) : mIsSamples(isSamples) {}

FifoDecimator::FifoDecimator(int64_t maxSize, double decimFactor, bool isSamples)
    : mMaxSize(maxSize), mDecimFactor(decimFactor), mIsSamples(isSamples) {
  // Clamped because the buffer is sized with an int; a negative limit counts as 0.
  int n = static_cast<int>(maxSize < 0 ? 0 : maxSize > INT_MAX ? INT_MAX : maxSize);
  if (!Utils::ResizeFillZeros(&mValues, n)) return;  // the history starts empty
}

void FifoDecimator::Reset() { Utils::FillAllZero(&mValues); }

void FifoDecimator::SetParams(int64_t maxSize, double decimFactor) {
  mMaxSize = maxSize;
  mDecimFactor = decimFactor;
}

void FifoDecimator::SetParams(int64_t maxSize, double decimFactor, bool isSamples) {
  SetParams(maxSize, decimFactor);
  mIsSamples = isSamples;
}

bool FifoDecimator::AddValues(const BASE_TypedBuf<double>& values) {
  BASE_TypedBuf<double> decimated;
  bool done = mIsSamples ? Utils::DecimateSamples(&decimated, values, mDecimFactor)
                         : Utils::DecimateValues(&decimated, values, mDecimFactor);
  if (!done || !Utils::AppendValues(&mValues, decimated)) return false;
  // With a limit of 100, 100 values stored and 30 appended, the excess is 30.
  int64_t excess = mValues.GetSize() - (mMaxSize < 0 ? 0 : mMaxSize);
  if (excess > 0) Utils::ConsumeLeft(&mValues, static_cast<int>(excess));
  return true;
}

bool FifoDecimator::GetValues(BASE_TypedBuf<double>* out) const { return utilsimpl::CopyInto(out, mValues); }
