// Small value classes of the engine:
// - ParamSmoother: a one-pole glide of a value towards a target, one step per
//   Update (the editor steps it once per sample for its output gain);
// - SecureRestarter: after Reset, fades in the start of the next processed
//   block with the rising half of a Hann window;
// - ZqaTimer: a millisecond stopwatch over the monotonic clock.
// None of them locks; each is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/heapbuf.h"

class ParamSmoother {
 public:
  // Glides from value: the current value stays put until the first Update.
  ParamSmoother(double value, double coeff, int precision);
  // Starts at 0 and jumps to the first target it is given.
  ParamSmoother();
  virtual ~ParamSmoother() {}

  // Jumps to value: the next SetNewValue moves the current value at once.
  void Reset(double value);
  void Reset();
  void SetNewValue(double value);
  // One step: current = (1 - coeff) * target + coeff * current; settles
  // exactly on the target once a step is below 10^-precision.
  void Update();
  double GetCurrentValue() const { return mCurrentValue; }
  // coeff in 0..1, higher is slower.
  void SetSmoothCoeff(double coeff) { mCoeff = coeff; }
  bool IsStable() const { return mStable; }

 private:
  double mCoeff;
  double mCurrentValue;
  double mTargetValue;
  bool mHasHistory;
  bool mStable;
  int mPrecision;
  bool mFirstValue;
};

class SecureRestarter {
 public:
  SecureRestarter();
  virtual ~SecureRestarter() {}

  // Arms the fade for the next processed block.
  void Reset();
  // When armed, multiplies the first n/2 samples of every channel of the
  // first channel's length n by the rising half of an n-point Hann window;
  // then disarms. An empty channel set leaves it armed.
  void Process(std::vector<BASE_TypedBuf<double>>& channels);
  void Process(BASE_TypedBuf<double>* a, BASE_TypedBuf<double>* b);
  // a or b may be null.
  void Process(double* a, double* b, int count);

 private:
  void MakeWindow(int n);
  static void FadeIn(double* values, const double* window, int n);

  bool mArmed;
  int mWindowLength;
  BASE_TypedBuf<double> mWindow;
};

class ZqaTimer {
 public:
  ZqaTimer();
  virtual ~ZqaTimer() {}

  void Reset();
  void Start();
  void Stop();
  // Elapsed milliseconds: the running stretch plus what earlier runs added.
  int64_t Get() const;

  static void Reset(ZqaTimer* timer, long* count);
  static void Start(ZqaTimer* timer);
  static void Stop(ZqaTimer* timer);
  // Stops the timer and counts the call in *count; on every 52nd call
  // (count above 50 before it) appends Get() formatted with format as a
  // line to fileName in the debug folder (Debug::AppendMessage, at most 1023
  // characters) and resets the timer and the count. format holds exactly
  // one integer conversion (d, i, u, o, x or X, with an optional l or ll
  // size) and any other text; with any other format nothing is written
  // (the timer and the count are reset all the same).
  static void StopAndDump(ZqaTimer* timer, long* count, const char* fileName, const char* format);

 private:
  int64_t mStartTime;
  int64_t mTotal;
  bool mRunning;
};
