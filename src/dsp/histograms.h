// Per-bin accumulators over buffers of values and central moving-average
// smoothers.
//
// The histograms keep one buffer per statistic, sized to their number of
// bins at construction; bins are indexed 0..size-1 and an index outside is
// ignored. The decibel variants keep their tracks as normalised decibels
// (Utils::NormalizedYTodB over minDB..maxDB) and hand amplitudes back. A
// histogram whose buffers cannot be had at construction has no bins. The
// operations that return bool return false, with their buffers as they
// were, when they cannot get the memory for a result or a working copy.
// Plain value classes: one thread at a time, no locks.
#pragma once

#include <cstdint>

#include "base/heapbuf.h"

// Mean of the values added to each bin (0 for a bin that got none).
class AvgHistogram {
 public:
  explicit AvgHistogram(int size);
  virtual ~AvgHistogram() {}

  void Reset();
  void AddValue(int index, double value);
  // values[i] into bin i; ignored when empty or longer than the histogram.
  void AddValues(const BASE_TypedBuf<double>& values);
  bool GetValues(BASE_TypedBuf<double>* out) const;

 private:
  BASE_TypedBuf<double> mSums;
  BASE_TypedBuf<int64_t> mCounts;
};

// Smoothed minimum and maximum per bin: a value beyond a track moves it to
// (1 - c) v + c track, c being the smoothing coefficient (0..1).
class MinMaxAvgHistogram {
 public:
  MinMaxAvgHistogram(int size, double smoothCoeff, double defaultValue);
  virtual ~MinMaxAvgHistogram() {}

  void Reset();  // both tracks at the default value
  void AddValue(int index, double value);
  void AddValues(const BASE_TypedBuf<double>& values);  // ignored when empty or too long
  bool GetMinValues(BASE_TypedBuf<double>* out) const;
  bool GetMaxValues(BASE_TypedBuf<double>* out) const;
  bool GetAvgValues(BASE_TypedBuf<double>* out) const;  // (min + max) / 2

 private:
  BASE_TypedBuf<double> mMin, mMax;
  double mSmoothCoeff;
  double mDefaultValue;
};

// The same on normalised decibels: values are converted when added, the
// tracks converted back to amplitudes when read. The default value is taken
// as it is (already normalised).
class MinMaxAvgHistogramDB {
 public:
  MinMaxAvgHistogramDB(int size, double smoothCoeff, double defaultValue, double minDB, double maxDB);
  virtual ~MinMaxAvgHistogramDB() {}

  void Reset();
  void AddValue(int index, double value);
  bool AddValues(const BASE_TypedBuf<double>& values);
  bool GetMinValues(BASE_TypedBuf<double>* out) const;
  bool GetMaxValues(BASE_TypedBuf<double>* out) const;
  bool GetAvgValues(BASE_TypedBuf<double>* out) const;

 private:
  void ToDB(BASE_TypedBuf<double>* values) const;
  void FromDB(BASE_TypedBuf<double>* values) const;

  MinMaxAvgHistogram mTracks;
  double mMinDB, mMaxDB;
};

// One track per bin smoothed on normalised decibels:
// track = (1 - c) NormalizedYTodB(v) + c track.
class SmoothAvgHistogramDB {
 public:
  SmoothAvgHistogramDB(int size, double smoothCoeff, double defaultValue, double minDB, double maxDB);
  virtual ~SmoothAvgHistogramDB() {}

  void Reset();  // the track at the default amplitude
  void AddValue(int index, double value);
  void AddValues(const BASE_TypedBuf<double>& values);  // only with exactly one value per bin
  bool GetValues(BASE_TypedBuf<double>* out) const;     // amplitudes
  bool SetValues(const BASE_TypedBuf<double>& values);  // normalised decibels, as they are

 private:
  BASE_TypedBuf<double> mTrack;
  double mSmoothCoeff;
  double mDefaultValue;  // normalised
  double mMinDB, mMaxDB;
};

// Streaming central moving average over windowSize values. Output lags the
// input by the window: out[k] is the mean of in[k - windowSize + 1 .. k],
// a history of zeros before the first value, however the input is cut into
// blocks.
class CMASmoother {
 public:
  CMASmoother(int bufferSize, int windowSize);
  virtual ~CMASmoother() {}

  void Reset();
  // Writes the n averages that end with in's values to out; false (nothing
  // changed) for a null pointer, n <= 0 or no memory.
  bool Process(const double* in, double* out, int n);
  // Makes room for a Process of n values, which then needs no memory;
  // false when it cannot.
  bool Reserve(int n);
  // One-shot average of n values, the ends mirrored so that the result is
  // centred: out[i] is the mean of the windowSize values around in[i].
  // False (out untouched) when n < windowSize or windowSize < 1.
  static bool ProcessOne(const double* in, double* out, int n, int windowSize);

 private:
  bool Run(const double* in, int n);

  int mBufferSize;
  int mWindowSize;
  bool mFirstCall = true;
  double mLastAvg = 0.0;
  BASE_TypedBuf<double> mPendingIn, mPendingOut;
};

// Two central moving averages in series.
class CMA2Smoother {
 public:
  CMA2Smoother(int bufferSize, int windowSize);
  virtual ~CMA2Smoother() {}

  void Reset();
  // False (nothing changed) for a null pointer, n <= 0 or no memory.
  bool Process(const double* in, double* out, int n);
  // False when windowSize < 2 or n < windowSize.
  static bool ProcessOne(const double* in, double* out, int n, int windowSize);
  static bool ProcessOne(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, int windowSize);

 private:
  CMASmoother mFirst, mSecond;
  BASE_TypedBuf<double> mMid;
};

// A block processor driven by a parameter (an untyped pointer that the
// processor understands).
class BufProcessObj {
 public:
  virtual ~BufProcessObj() {}
  virtual void Reset(int size1, int size2) = 0;
  virtual void SetParameter(void* param) = 0;
  // True when n values were written to out.
  virtual bool Process(const double* in, double* out, int n) = 0;
};

// Cross-fades between two processors so that a parameter change does not
// click: in the block after a change, A (still on the old parameter) fades
// into B (already on the new one); then A takes the new parameter too.
// Owns both processors.
class BufProcessObjSmooth {
 public:
  BufProcessObjSmooth(BufProcessObj* objA, BufProcessObj* objB, int size0, int size1, int size2);
  virtual ~BufProcessObjSmooth();
  BufProcessObjSmooth(const BufProcessObjSmooth&) = delete;
  BufProcessObjSmooth& operator=(const BufProcessObjSmooth&) = delete;

  void Reset(int size1, int size2);  // sizes at or below 0 keep the stored ones
  void SetParameter(void* param);
  bool Process(const double* in, double* out, int n);
  BufProcessObj* GetBufObj(int index) const;  // A for 0, B for 1, else null

  // b's weight: 0 up to a third of the block, rising to 1 at two thirds.
  static void MakeFade(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, double* out);

 private:
  BufProcessObj* mObjs[2];
  BASE_TypedBuf<double> mResults[2];
  void* mParam = nullptr;
  bool mChanged = true;
  bool mFirstParam = true;
  int mSizes[3];
};
