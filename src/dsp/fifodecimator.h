// FifoDecimator: a bounded, decimated history of a signal (waveform
// decimation, keeping its outline) or of a value curve (peak-keeping value
// decimation). maxSize is in values; factor (0..1] is the fraction of values
// kept. One thread at a time.
#pragma once

#include <cstdint>

#include "base/heapbuf.h"

class FifoDecimator {
 public:
  // Maximum size 0 (keeps nothing), factor 1.
  explicit FifoDecimator(bool isSamples);
  // The history starts as maxSize zeros.
  FifoDecimator(int64_t maxSize, double decimFactor, bool isSamples);
  virtual ~FifoDecimator() = default;

  // Zeroes the history (its size stays).
  void Reset();
  // Take effect at the next AddValues.
  void SetParams(int64_t maxSize, double decimFactor);
  void SetParams(int64_t maxSize, double decimFactor, bool isSamples);
  // Decimates values, appends them and drops the oldest beyond maxSize.
  void AddValues(const BASE_TypedBuf<double>& values);
  // The history, oldest first.
  void GetValues(BASE_TypedBuf<double>* out) const;

 private:
  int64_t mMaxSize = 0;
  double mDecimFactor = 1.0;
  bool mIsSamples;
  BASE_TypedBuf<double> mValues;
};
