/*
 * Turns one device buffer into a run of plug-in calls. Start sets the state before a stream runs;
 * Process then counts the buffer, picks silence or sound, has ProcessSubBlock render each slice,
 * and lets FadeIn scale the finished buffer.
 */
#include "host/feeder.h"

#include <algorithm>
#include <cstring>

#include "fx/ifxstandalone.h"

AudioFeeder::AudioFeeder() : mSilence(kMaxSubBlock, 0.0), mScratch(2 * kMaxSubBlock, 0.0) {}

void AudioFeeder::Start(IFxStandalone* plug, int subBlock, int inputChannels, bool mono, int outputChannels) {
  mPlug = plug;
  mSubBlock = std::clamp(subBlock, 1, kMaxSubBlock);
  mInputChannels = std::clamp(inputChannels, 0, 2);
  mOutputChannels = std::clamp(outputChannels, 1, 2);
  mMono.store(mono);
  mXrun.store(false);
  mElapsed.store(0);
  mFade = 0.0;
}

void AudioFeeder::Process(double* out, const double* in, unsigned n, bool xrun) {
  if (xrun) mXrun.store(true);
  unsigned elapsed = mElapsed.load(std::memory_order_relaxed);
  mElapsed.store(elapsed + 1, std::memory_order_relaxed);
  // The count before this buffer is tested, so counts 0 to 50 are silent.
  if (elapsed < kSilentCallbacks || !mPlug || n == 0) {
    std::memset(out, 0, sizeof(double) * mOutputChannels * n);
    return;
  }
  // Read once, so a switch cannot split a buffer.
  bool mono = mMono.load(std::memory_order_relaxed);
  for (unsigned start = 0; start < n;) {
    // With n = 100 and sub-blocks of 32: 32, 32, 32, 4.
    unsigned len = std::min<unsigned>(mSubBlock, n - start);
    ProcessSubBlock(out, in, n, start, len, mono);
    start += len;
  }
  if (mFade < 1.0) FadeIn(out, n);
}

void AudioFeeder::ProcessSubBlock(double* out, const double* in, unsigned n, unsigned start, unsigned len, bool mono) {
  double* ins[2];
  if (mInputChannels == 0 || !in) {
    ins[0] = ins[1] = mSilence.data();
  } else {
    ins[0] = const_cast<double*>(in) + start;
    // ins[0] already includes start, so adding n reaches the same frame of the second channel.
    ins[1] = mInputChannels == 1 || mono ? ins[0] : ins[0] + n;
  }
  if (mOutputChannels == 2) {
    double* o[2] = {out + start, out + n + start};
    mPlug->LockMutexAndProcessDoubleReplacing(ins, o, static_cast<int>(len));
    return;
  }
  // Start's clamp keeps len within each half.
  double* o[2] = {mScratch.data(), mScratch.data() + kMaxSubBlock};
  mPlug->LockMutexAndProcessDoubleReplacing(ins, o, static_cast<int>(len));
  for (unsigned i = 0; i < len; i++) out[start + i] = 0.5 * (o[0][i] + o[1][i]);
}

void AudioFeeder::FadeIn(double* out, unsigned n) {
  double step = 1.0 / n;
  for (unsigned i = 0; i < n; i++) {
    // With n = 4 the gains are 0.25, 0.5, 0.75, 1.
    mFade = std::min(1.0, mFade + step);
    for (int c = 0; c < mOutputChannels; c++) out[c * n + i] *= mFade;
  }
  // At exactly 1, Process skips FadeIn from the next buffer on.
  if (mFade > 1.0 - 1e-9) mFade = 1.0;  // n sums of 1/n can fall short of 1 by rounding
}
