#include "dsp/fifodecimator.h"

#include <climits>

#include "dsp/utils.h"

FifoDecimator::FifoDecimator(bool isSamples) : mIsSamples(isSamples) {}

FifoDecimator::FifoDecimator(int64_t maxSize, double decimFactor, bool isSamples)
    : mMaxSize(maxSize), mDecimFactor(decimFactor), mIsSamples(isSamples) {
  Utils::ResizeFillZeros(&mValues, static_cast<int>(maxSize < 0 ? 0 : maxSize > INT_MAX ? INT_MAX : maxSize));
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

void FifoDecimator::AddValues(const BASE_TypedBuf<double>& values) {
  BASE_TypedBuf<double> decimated;
  if (mIsSamples) {
    Utils::DecimateSamples(&decimated, values, mDecimFactor);
  } else {
    Utils::DecimateValues(&decimated, values, mDecimFactor);
  }
  Utils::AppendValues(&mValues, decimated);
  int64_t excess = mValues.GetSize() - (mMaxSize < 0 ? 0 : mMaxSize);
  if (excess > 0) Utils::ConsumeLeft(&mValues, static_cast<int>(excess));
}

void FifoDecimator::GetValues(BASE_TypedBuf<double>* out) const { *out = mValues; }
