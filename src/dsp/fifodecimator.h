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
  // The history starts as maxSize zeros (empty when they cannot be had).
  FifoDecimator(int64_t maxSize, double decimFactor, bool isSamples);
  virtual ~FifoDecimator() = default;

  // Zeroes the history (its size stays).
  void Reset();
  // Take effect at the next AddValues.
  void SetParams(int64_t maxSize, double decimFactor);
  void SetParams(int64_t maxSize, double decimFactor, bool isSamples);
  // Decimates values, appends them and drops the oldest beyond maxSize.
  bool AddValues(const BASE_TypedBuf<double>& values);  // false: nothing added (no memory)
  // The history, oldest first.
  bool GetValues(BASE_TypedBuf<double>* out) const;  // false: out as it was (no memory)

 private:
  int64_t mMaxSize = 0;
  double mDecimFactor = 1.0;
  bool mIsSamples;
  BASE_TypedBuf<double> mValues;
};
