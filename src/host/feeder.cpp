#include "host/feeder.h"

#include <algorithm>
#include <cstring>

#include "fx/ifxstandalone.h"

AudioFeeder::AudioFeeder() : mSilence(kMaxSubBlock, 0.0) {}

void AudioFeeder::Start(IFxStandalone* plug, int subBlock, int inputChannels, bool mono) {
  mPlug = plug;
  mSubBlock = std::clamp(subBlock, 1, kMaxSubBlock);
  mInputChannels = std::clamp(inputChannels, 0, 2);
  mMono.store(mono);
  mXrun.store(false);
  mElapsed.store(0);
  mFade = 0.0;
}

void AudioFeeder::Process(double* out, const double* in, unsigned n, bool xrun) {
  if (xrun) mXrun.store(true);
  unsigned elapsed = mElapsed.load(std::memory_order_relaxed);
  mElapsed.store(elapsed + 1, std::memory_order_relaxed);
  double* outs[2] = {out, out + n};
  if (elapsed < kSilentCallbacks || !mPlug || n == 0) {
    std::memset(out, 0, sizeof(double) * 2 * n);
    return;
  }
  bool mono = mMono.load(std::memory_order_relaxed);
  for (unsigned start = 0; start < n;) {
    unsigned len = std::min<unsigned>(mSubBlock, n - start);
    double* ins[2];
    if (mInputChannels == 0 || !in) {
      ins[0] = ins[1] = mSilence.data();
    } else {
      ins[0] = const_cast<double*>(in) + start;
      ins[1] = mInputChannels == 1 || mono ? ins[0] : ins[0] + n;
    }
    double* o[2] = {outs[0] + start, outs[1] + start};
    mPlug->LockMutexAndProcessDoubleReplacing(ins, o, static_cast<int>(len));
    start += len;
  }
  if (mFade >= 1.0) return;
  double step = 1.0 / n;
  for (unsigned i = 0; i < n; i++) {
    mFade = std::min(1.0, mFade + step);
    outs[0][i] *= mFade;
    outs[1][i] *= mFade;
  }
  if (mFade > 1.0 - 1e-9) mFade = 1.0;  // n sums of 1/n can fall short of 1 by rounding
}
