// Sample-rate conversion.
// BASE_Resampler: a streaming converter for interleaved blocks of 1..64
// channels, interpolating by nearest sample, linearly or by windowed sinc, with
// up to four passes of a low-pass biquad (before the interpolation when
// downsampling, after it when upsampling). In feed mode the caller states how
// many input frames it gives; otherwise how many output frames it wants.
// Resampler2: whole-buffer conversion of one channel (linear, one IIR pass,
// feed mode). Neither locks; one thread at a time.
#pragma once

#include "base/heapbuf.h"

class BASE_Resampler {
 public:
  BASE_Resampler();
  ~BASE_Resampler();

  BASE_Resampler(const BASE_Resampler&) = delete;
  BASE_Resampler& operator=(const BASE_Resampler&) = delete;

  // sinc with sincSize > 3 selects windowed-sinc interpolation of sincSize
  // taps (even, at most 8192) and sincInterpSize oversampled table rows;
  // otherwise filterCount (0..4) IIR passes and linear (interpolate) or
  // nearest-sample interpolation.
  void SetMode(bool interpolate, int filterCount, bool sinc, int sincSize, int sincInterpSize);
  void SetFeedMode(bool feed) { mFeedMode = feed; }
  // Rates in Hz, each raised to at least 1.
  void SetRates(double inRate, double outRate);
  double GetInRate() const { return mInRate; }
  double GetOutRate() const { return mOutRate; }
  void Reset(double fractionalPosition = 0.0);
  // Seconds of input held back by the converter.
  double GetCurrentLatency() const;

  // Returns how many input frames the caller must write at *inputPointer:
  // count input frames in feed mode, else enough for count output frames.
  // 0 for a channel count outside 1..64.
  int ResamplePrepare(int count, int channels, double** inputPointer);
  // Converts what was prepared (inputCount frames actually written) into at
  // most outputCount interleaved frames at out; returns the frames written.
  int ResampleOut(double* out, int inputCount, int outputCount, int channels);

  // Low-pass biquad with a state of two inputs and two outputs per slot
  // (slot = channel * passes + pass).
  class BASE_Resampler_IIRFilter {
   public:
    BASE_Resampler_IIRFilter();
    // cutoff as a fraction of the Nyquist frequency.
    void setParms(double cutoff, double Q);
    void Reset();
    void Apply(double* in, double* out, int count, int stride, int slot);

   private:
    double mCutoff;
    double mA1, mA2, mB0, mB1, mB2;
    double mState[256][4];
  };

 private:
  void Filter(double* data, int frames, int channels, double cutoff);
  void BuildSincTable(double cutoff);
  int Interpolate(double* out, int outputCount, int channels, int available);

  double mInRate;
  double mOutRate;
  double mPosition;
  double mRatio;
  double mSincRatio;
  float mFilterQ;
  float mFilterCutoff;
  BASE_TypedBuf<double> mInput;
  BASE_TypedBuf<double> mSincTable;
  BASE_Resampler_IIRFilter* mFilter;
  int mSincTableLength;
  int mPrepared;
  int mFilterLatency;
  int mHeld;
  int mSincTableOversampling;
  int mSincLength;
  int mFilterPasses;
  int mSincOversampling;
  bool mInterpolate;
  bool mFeedMode;
};

class Resampler2 {
 public:
  Resampler2(double inRate, double outRate);
  virtual ~Resampler2() {}

  void Reset(double inRate, double outRate);
  // out gets trunc(n * outRate / inRate) samples for n input samples; the
  // sample or so at the end that the interpolation cannot reach is 0.
  // Equal rates copy. Rates that are not both finite and above 0, or an
  // output longer than a buffer holds, leave out untouched. out may be &in
  // (converted through a copy).
  void Resample(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out);
  // Writes outCount samples at out; with unusable rates (as above) none.
  // in and out must not overlap.
  void Resample(const double* in, int n, double* out, int outCount);
  static void Resample(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double inRate, double outRate);
  // The same three conversions; in particular an input rate of 0 leaves
  // out untouched.
  void Resample2(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out);
  void Resample2(const double* in, int n, double* out, int outCount);
  static void Resample2(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double inRate, double outRate);

 private:
  bool RatesUsable() const;

  BASE_Resampler mResampler;
  double mInRate;
  double mOutRate;
};
