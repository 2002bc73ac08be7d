/*
 * Moves a value towards its target, fades in the first block after a reset and measures elapsed
 * milliseconds. A caller of the smoother sets a target, calls Update once per step and then reads
 * the current value. The restarter's Process overloads share one armed flag and one window, which
 * is rebuilt only when the block length changes. The timer adds each finished run to a total,
 * which StopAndDump formats and appends once enough calls have been counted.
 */
#include "dsp/smoothers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/uptime.h"
#include "dsp/debugdump.h"
#include "dsp/window.h"

ParamSmoother::ParamSmoother(double value, double coeff, int precision)
    : mCoeff(coeff),
      mCurrentValue(value),
      mTargetValue(value),
      mHasHistory(true),
      mStable(false),
      mPrecision(precision),
      mFirstValue(false) {}

ParamSmoother::ParamSmoother()
    : mCoeff(0.9),
      mCurrentValue(0.0),
      mTargetValue(0.0),
      mHasHistory(false),
      mStable(false),
      mPrecision(10),
      mFirstValue(true) {}

void ParamSmoother::Reset(double value) {
  mTargetValue = mCurrentValue = value;
  mHasHistory = true;
  mFirstValue = true;
  mStable = false;
}

void ParamSmoother::Reset() {
  mTargetValue = mCurrentValue = 0.0;
  mHasHistory = false;
  mFirstValue = true;
  mStable = false;
}

void ParamSmoother::SetNewValue(double value) {
  mTargetValue = value;
  if (mFirstValue) mCurrentValue = value;
}

void ParamSmoother::Update() {
  double previous = mCurrentValue;
  // With coeff 0.9, a current value of 0 and a target of 1, two steps give 0.1 and then 0.19.
  // Without history the target is taken whole, whatever the coeff.
  double next = mHasHistory ? (1.0 - mCoeff) * mTargetValue + mCoeff * previous : mTargetValue;
  mCurrentValue = next;
  mHasHistory = true;
  // This tests the step, not the distance left. At coeff 0.9 that distance is nine times the step,
  // so the final jump can be nearly 9e-10 at precision 10.
  mStable = std::fabs(next - previous) < std::pow(10.0, -mPrecision);
  if (mStable) mCurrentValue = mTargetValue;
  mFirstValue = false;
}

SecureRestarter::SecureRestarter() : mArmed(true), mWindowLength(-1) {}

void SecureRestarter::Reset() { mArmed = true; }

void SecureRestarter::MakeWindow(int n) {
  if (n != mWindowLength) {
    Window::MakeHanning(n, &mWindow);
    mWindowLength = n;
  }
}

void SecureRestarter::FadeIn(double* values, const double* window, int n) {
  for (int i = 0; i < n / 2; i++) values[i] *= window[i];
}

void SecureRestarter::Process(std::vector<BASE_TypedBuf<double>>& channels) {
  if (channels.empty()) return;
  if (mArmed) {
    int n = channels[0].GetSize();
    MakeWindow(n);
    for (BASE_TypedBuf<double>& ch : channels)
      if (ch.GetSize() == n && n > 1) FadeIn(ch.Get(), mWindow.Get(), n);
  }
  mArmed = false;
}

void SecureRestarter::Process(BASE_TypedBuf<double>* a, BASE_TypedBuf<double>* b) {
  if (!a) return;
  int n = a->GetSize();
  // A second buffer of another length is passed on as null, so it stays unfaded while the first
  // still gets its fade.
  bool bFits = b && b->GetSize() == n;
  Process(a->Get(), bFits ? b->Get() : nullptr, n);
}

void SecureRestarter::Process(double* a, double* b, int count) {
  if (mArmed && count > 1) {
    MakeWindow(count);
    if (a) FadeIn(a, mWindow.Get(), count);
    if (b) FadeIn(b, mWindow.Get(), count);
  }
  mArmed = false;
}

ZqaTimer::ZqaTimer() { Reset(); }

void ZqaTimer::Reset() {
  mStartTime = UpTime::GetUpTime();
  mTotal = 0;
  mRunning = false;
}

void ZqaTimer::Start() {
  mStartTime = UpTime::GetUpTime();
  mRunning = true;
}

void ZqaTimer::Stop() {
  mTotal += UpTime::GetUpTime() - mStartTime;
  mStartTime = UpTime::GetUpTime();
  mRunning = false;
}

int64_t ZqaTimer::Get() const {
  if (mRunning) return (int64_t)UpTime::GetUpTime() - mStartTime + mTotal;
  return mTotal;
}

void ZqaTimer::Reset(ZqaTimer* timer, long* count) {
  timer->Reset();
  *count = 0;
}

void ZqaTimer::Start(ZqaTimer* timer) { timer->Start(); }

void ZqaTimer::Stop(ZqaTimer* timer) { timer->Stop(); }

namespace {
// The size of the one integer conversion of format: 0 int, 1 long, 2 long
// long; -1 when format holds another conversion or not exactly one.
int IntegerConversionSize(const char* format) {
  int size = -1, conversions = 0;
  for (const char* p = format; p && *p; p++) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    p += strspn(p, "-+ #0");
    // A width or precision given as * is not skipped here, so the test below rejects it; it would
    // consume an extra argument.
    p += strspn(p, "0123456789");
    if (*p == '.') p += 1 + strspn(p + 1, "0123456789");
    int length = 0;
    while (*p == 'l' && length < 2) length++, p++;
    // The end of the string needs its own test because strchr also finds the terminating zero.
    if (!*p || !strchr("diuoxX", *p)) return -1;
    size = length;
    conversions++;
  }
  return conversions == 1 ? size : -1;
}
}  // namespace

void ZqaTimer::StopAndDump(ZqaTimer* timer, long* count, const char* fileName, const char* format) {
  timer->Stop();
  if ((*count)++ <= 50) return;
  char text[1024];
  long long ms = timer->Get();
  int written = -1;
  // The cast must match the size the format names, since a variadic call does not convert its
  // arguments.
  switch (IntegerConversionSize(format)) {
    case 0: written = snprintf(text, sizeof text, format, (int)ms); break;
    case 1: written = snprintf(text, sizeof text, format, (long)ms); break;
    case 2: written = snprintf(text, sizeof text, format, ms); break;
    default: break;
  }
  if (written >= 0) Debug::AppendMessage(fileName, text);
  Reset(timer, count);
}
