// AudioFeeder: the work of the audio callback, apart from the device. Each
// buffer of n frames (two output channels one after the other, 64-bit floats)
// is cut into sub-blocks of the configured size, the last one shorter when the
// size does not divide n, and each sub-block goes through the plug-in's locked
// processing call, which never waits: a sub-block whose lock is busy is
// silence. The first kSilentCallbacks buffers after a start are silence and do
// not reach the plug-in; then a fade factor rises by 1/n per frame up to 1 and
// scales both outputs.
//
// Inputs: two channels one after the other, one channel (fed to both plug-in
// inputs), or none (the plug-in gets silent inputs). With the mono setting the
// left input feeds both.
//
// Start() on the main thread while no stream runs; Process() on the audio
// thread only; SetMono() and TakeXrun() from any thread. Process() never
// allocates, blocks or prints.
#pragma once

#include <atomic>
#include <vector>

class IFxStandalone;

class AudioFeeder {
 public:
  static constexpr unsigned kSilentCallbacks = 51;
  static constexpr int kMaxSubBlock = 8192;

  AudioFeeder();

  // A new stream: sub-block size (clamped to 1..kMaxSubBlock), the input
  // channel count the stream delivers (0, 1 or 2); the silent count, the fade
  // and the plug-in are set back. The plug-in is not owned and may be null.
  void Start(IFxStandalone* plug, int subBlock, int inputChannels, bool mono);
  void SetMono(bool mono) { mMono.store(mono); }

  void Process(double* out, const double* in, unsigned nFrames, bool xrun);

  // True once after a buffer reported an over- or underrun.
  bool TakeXrun() { return mXrun.exchange(false); }
  unsigned Callbacks() const { return mElapsed.load(); }
  int SubBlock() const { return mSubBlock; }

 private:
  IFxStandalone* mPlug = nullptr;
  int mSubBlock = 32;
  int mInputChannels = 2;
  std::atomic<bool> mMono{false};
  std::atomic<bool> mXrun{false};
  std::atomic<unsigned> mElapsed{0};
  double mFade = 0.0;
  std::vector<double> mSilence;  // kMaxSubBlock zeros for a stream without inputs
};
