// AudioFeeder: the work of the audio callback, apart from the device. Each
// buffer of n frames (the output channels one after the other, 64-bit floats)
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
// Outputs: two channels, or one (a one-channel device): the plug-in still
// writes two, into scratch buffers, and the device's channel gets their mix,
// half their sum, so a mono document keeps its level and a stereo one loses
// neither side.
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
  // channel count the stream delivers (0, 1 or 2), the output channel count
  // it takes (1 or 2); the silent count, the fade and the plug-in are set
  // back. The plug-in is not owned and may be null.
  void Start(IFxStandalone* plug, int subBlock, int inputChannels, bool mono, int outputChannels = 2);
  void SetMono(bool mono) { mMono.store(mono); }

  // out holds nFrames frames of each output channel, in nFrames of each input
  // channel (or is null).
  void Process(double* out, const double* in, unsigned nFrames, bool xrun);

  // True once after a buffer reported an over- or underrun.
  bool TakeXrun() { return mXrun.exchange(false); }
  unsigned Callbacks() const { return mElapsed.load(); }
  int SubBlock() const { return mSubBlock; }

 private:
  IFxStandalone* mPlug = nullptr;
  int mSubBlock = 32;
  int mInputChannels = 2;
  int mOutputChannels = 2;
  std::atomic<bool> mMono{false};
  std::atomic<bool> mXrun{false};
  std::atomic<unsigned> mElapsed{0};
  double mFade = 0.0;
  std::vector<double> mSilence;  // kMaxSubBlock zeros for a stream without inputs
  std::vector<double> mScratch;  // 2 x kMaxSubBlock: the plug-in's two outputs for a one-channel device

  // One sub-block of len frames from frame start of a buffer of n frames.
  void ProcessSubBlock(double* out, const double* in, unsigned n, unsigned start, unsigned len, bool mono);
  void FadeIn(double* out, unsigned n);
};
