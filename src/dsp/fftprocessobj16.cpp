/*
 * Runs an overlap-add engine: input is queued per channel, cut into overlapping frames, windowed,
 * transformed, handed to hooks, transformed back, windowed, summed and given out a hop at a time.
 * FftProcessObj16 drives its channels in lockstep; each ProcessObjChannel keeps the queues and
 * buffers of one channel and calls its ProcessObj, while the MultichannelProcess hooks run between
 * the steps. A frame's memory is reserved before its first step, so a shortage delays the frame
 * instead of breaking it halfway. The static transforms at the end also work without an engine.
 */
#include "dsp/fftprocessobj16.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"
#include "dsp/window.h"

using utilsimpl::ConsumeKeep;
using utilsimpl::CopyInto;
using utilsimpl::Reserve;
using utilsimpl::SizeTo;

namespace {

// n & (n - 1) clears the lowest set bit, so it is 0 for a power of two. The engine passes buffer
// size times resolution: 4096 * 8 = 32768 is accepted, 8192 * 8 is not.
bool IsFftSize(int64_t n) { return n >= 2 && n <= 32768 && (n & (n - 1)) == 0; }

// Scratch of n values (at least one) for the static transforms, one per
// thread so that engines on different threads never share it; it keeps its
// allocation between frames. Null when it cannot grow.
BASE_FFT_COMPLEX* Scratch(int n) {
  // All calls on a thread share this block, so its content holds only until the next one.
  // PrepareFrame asks for the frame's size in advance, and the transforms then find it large
  // enough. At least one value is requested because null means failure.
  thread_local BASE_TypedBuf<BASE_FFT_COMPLEX> scratch;
  return scratch.Resize(std::max(1, n), false);
}

// Copies the side-chain channels' buffers (channels from first on) into
// copies for the multichannel hooks; false when one cannot be made.
template <class T, class Get>
bool CopyEach(const std::vector<ProcessObjChannel*>& channels, int first, Get get,
              std::vector<BASE_TypedBuf<T>>* copies) {
  bool copied = true;
  for (size_t i = first; i < channels.size(); i++)
    copied = CopyInto(&(*copies)[i - first], *get(channels[i])) && copied;
  return copied;
}

}  // namespace

// ---------------------------------------------------------------- ProcessObj

ProcessObj::ProcessObj(int bufferSize) : mBufferSize(bufferSize) {}

void ProcessObj::Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) {
  if (bufferSize > 0) mBufferSize = bufferSize;
  if (overlapping > 0) mOverlapping = overlapping;
  if (freqRes > 0) mFreqRes = freqRes;
  if (sampleRate > 0) mSampleRate = static_cast<int>(sampleRate);
  Reset();
}

void ProcessObj::Reset() {
  mInput.Reset();
  mOutput.Reset();
}

// Hooks with an empty body leave the buffers as they are, so a plain ProcessObj passes its frames
// on unchanged. They stand in the order in which they run, once a frame, except that this one gets
// each input block before it is queued.
void ProcessObj::ProcessInputSamplesPre(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) {}

void ProcessObj::PreProcessSamplesBuffer(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>*) {
  // An untracked history has maximum size 0 and stays empty anyway.
  if (mTrackInput) mInput.AddValues(*frame);
}

void ProcessObj::PreProcessSamplesBufferWin(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) {}

void ProcessObj::ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>*, const BASE_TypedBuf<BASE_FFT_COMPLEX>*) {}

void ProcessObj::ProcessSamplesBuffer(BASE_TypedBuf<double>*, BASE_TypedBuf<double>*) {}

void ProcessObj::ProcessSamplesBufferEnergy(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>*) {
  // The output history gets the frame after the energy correction and before the synthesis window.
  // A subclass that replaces this hook without calling it has to feed the history itself.
  if (mTrackOutput) mOutput.AddValues(*frame);
}

void ProcessObj::ProcessSamplesBufferWin(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) {}

void ProcessObj::ProcessSamplesPost(BASE_TypedBuf<double>*) {}

void ProcessObj::SetTrackIO(int maxSize, double decimFactor, bool trackInput, bool trackOutput) {
  mTrackInput = trackInput;
  mTrackOutput = trackOutput;
  if (trackInput) mInput.SetParams(maxSize, decimFactor);
  if (trackOutput) mOutput.SetParams(maxSize, decimFactor);
}

bool ProcessObj::GetCurrentInput(BASE_TypedBuf<double>* out) { return mInput.GetValues(out); }

bool ProcessObj::GetCurrentOutput(BASE_TypedBuf<double>* out) { return mOutput.GetValues(out); }

// ------------------------------------------------------- MultichannelProcess

void MultichannelProcess::Reset(int, int, int, double) {}
void MultichannelProcess::ProcessInputSamplesPre(std::vector<BASE_TypedBuf<double>>*,
                                                 const std::vector<BASE_TypedBuf<double>>*) {}
void MultichannelProcess::ProcessInputSamples(std::vector<BASE_TypedBuf<double>*>*,
                                              const std::vector<BASE_TypedBuf<double>>*) {}
void MultichannelProcess::ProcessInputSamplesWin(std::vector<BASE_TypedBuf<double>*>*,
                                                 const std::vector<BASE_TypedBuf<double>>*) {}
void MultichannelProcess::ProcessInputFft(std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>*>*,
                                          const std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>>*) {}
void MultichannelProcess::ProcessResultFft(std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>*>*,
                                           const std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>>*) {}
void MultichannelProcess::ProcessResultSamples(std::vector<BASE_TypedBuf<double>*>*,
                                               const std::vector<BASE_TypedBuf<double>>*) {}
void MultichannelProcess::ProcessResultSamplesWin(std::vector<BASE_TypedBuf<double>*>*,
                                                  const std::vector<BASE_TypedBuf<double>>*) {}

// --------------------------------------------------------- ProcessObjChannel

ProcessObjChannel::ProcessObjChannel(ProcessObj* obj, int bufferSize)
    : mProcessObj(obj),
      mBufferSize(bufferSize),
      mShift(bufferSize),
      mDefaultLatency(bufferSize),
      mLatencyCounter(bufferSize) {}

void ProcessObjChannel::Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) {
  mBufferSize = bufferSize;
  mOverlapping = overlapping;
  mFreqRes = freqRes;
  mSampleRate = sampleRate;
  // The latency goes back to one buffer here, so a different one has to be set again after a Reset
  // with sizes.
  mDefaultLatency = bufferSize;
  Reset();
}

void ProcessObjChannel::Reset() {
  // N = 2048 with overlapping 4 gives a hop of 512. The limits keep the divisor and the hop at 1
  // or more, as a hop of 0 would never move the input on.
  mShift = std::max(1, mBufferSize / std::max(1, mOverlapping));
  mWindowsDirty = true;
  RebuildWindowsIfDirty();  // else the first frame builds them
  mSamplesIn.Clear(false);
  mSamplesInPos = 0;
  mResultOut.Clear(false);
  // Without these the channel takes no frames; the first frame asks again.
  mHasMemory = GetFrameMemory();
  if (mProcessObj) mProcessObj->Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
  // A frame needs N samples before it yields a hop, so after k input samples at least k - N output
  // samples are finished. Giving out N samples of silence first means that later blocks find their
  // output ready, whatever their size.
  mLatencyCounter = mDefaultLatency;
  mIsEmpty = false;
}

void ProcessObjChannel::SetAnalysisWindowType(FftProcessObj16::WindowType t) {
  mAnalysisMethod = t;
  // Only marked here: the windows are rebuilt as a pair at the next frame or Reset, since the
  // scale of one depends on the type of the other.
  mWindowsDirty = true;
}

void ProcessObjChannel::SetSynthesisWindowType(FftProcessObj16::WindowType t) {
  mSynthesisMethod = t;
  mWindowsDirty = true;
}

bool ProcessObjChannel::GetFrameMemory() {
  return utilsimpl::SetValues<double>(&mResultBuf, nullptr, mBufferSize) &&
         utilsimpl::SetValues<double>(&mResultSum, nullptr, 2 * mBufferSize * mFreqRes) &&
         utilsimpl::SetValues<BASE_FFT_COMPLEX>(&mFftBuf, nullptr, mBufferSize * mFreqRes) && Reserve(&mHop, mShift);
}

bool ProcessObjChannel::RebuildWindowsIfDirty() {
  if (mWindowsDirty) {
    // The flag stays set when the windows cannot be made, so the next frame tries again.
    mWindowsDirty = !FftProcessObj16::MakeWindows(mBufferSize, mOverlapping, mAnalysisMethod, mSynthesisMethod,
                                                  &mAnalysisWindow, &mSynthesisWindow);
  }
  return !mWindowsDirty;
}

void ProcessObjChannel::CompactInput() {
  // Frames only move mSamplesInPos forward, and the used samples are removed here in one go, so
  // several hops can share a single move of the queue. Code that reads the queue from index 0 has
  // to compact first.
  if (mSamplesInPos == 0) return;
  ConsumeKeep(&mSamplesIn, mSamplesInPos);
  mSamplesInPos = 0;
}

BASE_TypedBuf<double>* ProcessObjChannel::GetSamples() {
  CompactInput();
  return &mSamplesIn;
}

bool ProcessObjChannel::ReserveSamples(int n, bool grow) {
  CompactInput();
  // Summed in 64 bits, since two int sizes can pass INT_MAX. With grow false nothing is allocated,
  // and the answer is whether the memory held now already has the room.
  int64_t total = static_cast<int64_t>(mSamplesIn.GetSize()) + std::max(n, 0);
  if (total > INT_MAX) return false;
  if (!grow) return total * static_cast<int64_t>(sizeof(double)) <= mSamplesIn.GetHeap().GetAlloc();
  return Reserve(&mSamplesIn, static_cast<int>(total));
}

bool ProcessObjChannel::AddSamples(const BASE_TypedBuf<double>& block) {
  CompactInput();
  return Utils::AppendValues(&mSamplesIn, block);
}

void ProcessObjChannel::ApplyAnalysisWindow(BASE_TypedBuf<double>* frame) { Window::Apply(mAnalysisWindow, frame); }

void ProcessObjChannel::ApplySynthesisWindow(BASE_TypedBuf<double>* frame) {
  // With a resolution above 1 the result is longer than the window: at N = 1024 and freqRes 2 it
  // has 2048 values, and those from index 1024 on stay unwindowed. CommitResult does not add them
  // to the sum.
  int n = std::min(frame->GetSize(), mSynthesisWindow.GetSize());
  double* x = frame->Get();
  const double* w = mSynthesisWindow.Get();
  for (int i = 0; i < n; i++) x[i] *= w[i];
}

// Everything the frame's steps size is reserved here, so that a frame that
// cannot get its memory stops before anything changes (the engine then
// stops for this call; the input waits) and the later steps cannot fail.
// The windows are built here too: a change of window type takes effect at
// the next frame. A channel whose Reset got no memory asks for it again.
void ProcessObjChannel::PrepareFrame() {
  int frame = mBufferSize * std::max(1, mFreqRes);
  bool queued = QueuedSamples() >= mBufferSize;
  if (queued && !mHasMemory) mHasMemory = GetFrameMemory();
  // The frame is copied from the queue as the last link of the chain, after the reservations have
  // succeeded. The input position does not move here, so a starved channel finds the same samples
  // at its next try.
  mStarved =
      queued && !(mHasMemory && RebuildWindowsIfDirty() && Reserve(&mCurrentBuf, frame) &&
                  Reserve(&mResultBuf, frame) && Reserve(&mResultOut, mResultOut.GetSize() + mShift) &&
                  Scratch(frame) && utilsimpl::SetValues(&mCurrentBuf, mSamplesIn.Get() + mSamplesInPos, mBufferSize));
  // Each later step returns at once on mIsEmpty. mStarved is kept apart because too little input
  // is normal, while missing memory must hold back all channels.
  mIsEmpty = !queued || mStarved;
}

void ProcessObjChannel::StartFrame() {
  if (mIsEmpty || !mProcessObj) return;
  // ProcessSamples runs each step on the side-chain channels before the main ones, so the
  // side-chain buffer has already been through this step, its own hook included. The same holds
  // for the later hooks.
  mProcessObj->PreProcessSamplesBuffer(&mCurrentBuf, mScChannel ? &mScChannel->mCurrentBuf : nullptr);
}

void ProcessObjChannel::WindowInput() {
  if (mIsEmpty) return;
  if (!SizeTo(&mResultBuf, mCurrentBuf.GetSize())) return Starve();  // reserved: cannot fail
  ApplyAnalysisWindow(&mCurrentBuf);
  if (mProcessObj) {
    mProcessObj->PreProcessSamplesBufferWin(&mCurrentBuf, mScChannel ? &mScChannel->mCurrentBuf : nullptr);
  }
}

void ProcessObjChannel::Transform() {
  if (mIsEmpty) return;
  // Measured on the windowed frame as the hooks left it, before padding would dilute the average
  // with zeros. With freqRes 2 a frame of 1024 is then filled up to 2048 values, which halves the
  // distance between bins.
  mAnalysisEnergy = mKeepSynthesisEnergy ? Utils::ComputeAbsAvg(mCurrentBuf) : 0.0;
  // Within the reserved blocks: neither can fail.
  if ((mFreqRes >= 2 && !Utils::ResizeFillZeros(&mCurrentBuf, mBufferSize * mFreqRes)) ||
      (!mSkipFft && !FftProcessObj16::ComputeFft(mCurrentBuf, &mFftBuf, mFreqRes)))
    Starve();
}

void ProcessObjChannel::Starve() { mIsEmpty = mStarved = true; }

void ProcessObjChannel::ProcessSpectrum() {
  if (mIsEmpty || mSkipFft || !mProcessObj) return;
  mProcessObj->ProcessFftBuffer(&mFftBuf, mScChannel ? &mScChannel->mFftBuf : nullptr);
}

void ProcessObjChannel::InverseTransform() {
  // When just the inverse is skipped, the spectrum is still computed and shown to the hooks, but
  // the output comes from mCurrentBuf and their changes to the spectrum do not reach it. Skipping
  // the forward transform skips the inverse too, as mFftBuf then holds no spectrum of this frame.
  if (mIsEmpty) return;
  // Without a transform on either side the windowed frame goes on as it is.
  // Within the reserved block: cannot fail.
  bool done = (mSkipIFft || mSkipFft) ? CopyInto(&mResultBuf, mCurrentBuf)
                                      : FftProcessObj16::ComputeInverseFft(mFftBuf, &mResultBuf, mFreqRes);
  if (!done) return Starve();
  if (mProcessObj) mProcessObj->ProcessSamplesBuffer(&mResultBuf, mScChannel ? &mScChannel->mResultBuf : nullptr);
}

void ProcessObjChannel::FinishResult() {
  if (mIsEmpty) return;
  if (mKeepSynthesisEnergy && mOverlapping >= 2) {
    double avg = Utils::ComputeAbsAvg(mResultBuf);
    // An average of 0.2 before and 0.1 after gives a gain of 2. A silent result keeps a gain of 1,
    // which avoids a division by zero.
    Utils::MultValues(&mResultBuf, avg == 0.0 ? 1.0 : mAnalysisEnergy / avg);
  }
  if (mProcessObj) {
    mProcessObj->ProcessSamplesBufferEnergy(&mResultBuf, mScChannel ? &mScChannel->mResultBuf : nullptr);
  }
  ApplySynthesisWindow(&mResultBuf);
}

void ProcessObjChannel::CommitResult() {
  if (mIsEmpty) return;
  if (mProcessObj) {
    mProcessObj->ProcessSamplesBufferWin(&mResultBuf, mScChannel ? &mScChannel->mResultBuf : nullptr);
  }
  // Overlap-add: each frame is added at the start of the sum, and AdvanceHop moves the sum down by
  // a hop in between, which puts every frame at its own time. With overlapping 4, a hop has
  // received parts of up to four frames when it leaves.
  if (mBufferSize > 0 && mResultBuf.GetSize() >= mBufferSize && mResultSum.GetSize() >= mBufferSize) {
    double* sum = mResultSum.Get();
    const double* r = mResultBuf.Get();
    for (int i = 0; i < mBufferSize; i++) sum[i] += r[i];
  }
}

void ProcessObjChannel::AdvanceHop() {
  if (mIsEmpty) return;
  // The input moves on by a hop, not a frame, so the next frame sees the last N - hop samples
  // again. The test covers a hook that has shortened the queue it was given.
  if (QueuedSamples() >= mShift) mSamplesInPos += mShift;
  int total = mResultSum.GetSize();
  int hop = std::min(mShift, total);
  // Both within reserved blocks, unless the hook lengthens the hop. A hop
  // that cannot be queued goes out as silence (through the latency count),
  // so that the output after it keeps its time.
  bool queued = utilsimpl::SetValues(&mHop, mResultSum.Get(), hop);
  if (queued && mProcessObj) mProcessObj->ProcessSamplesPost(&mHop);
  if (!queued || !Utils::AppendValues(&mResultOut, mHop)) mLatencyCounter += hop;
  // The first hop of the sum is finished, as later frames start behind it. With N = 2048 and a hop
  // of 512, 1536 values move down and the 512 from index 1536 are cleared for the next frame.
  double* sum = mResultSum.Get();
  // Frames are added to the first N values only; the rest stay zero.
  int live = std::max(hop, std::min(mBufferSize, total));
  memmove(sum, sum + hop, sizeof(double) * (live - hop));
  memset(sum + live - hop, 0, sizeof(double) * hop);
}

// An out that cannot be sized is left as it was; the block's samples are
// taken all the same (so that later blocks keep their time) and the result
// is false.
bool ProcessObjChannel::GetResult(BASE_TypedBuf<double>* out, int n) {
  int available = mResultOut.GetSize();
  bool sized = !out || utilsimpl::SetValues<double>(out, nullptr, n);
  if (mLatencyCounter >= n) {
    mLatencyCounter -= n;
    return false;
  }
  // A block can straddle the end of the latency: with n = 512 and 200 left, out starts with 200
  // zeros and takes 312 values from the queue. When fewer are ready, nothing is taken and the
  // count stays.
  int m = n - mLatencyCounter;
  if (!out && (mLatencyCounter > 0 || available < n)) return false;
  if (available < m) return false;
  if (out && sized) memcpy(out->Get() + mLatencyCounter, mResultOut.Get(), sizeof(double) * m);
  ConsumeKeep(&mResultOut, m);
  mLatencyCounter = 0;
  return sized;
}

void ProcessObjChannel::DropResult(int n) {
  // Uses up latency first and queued output after it, as GetResult does: with 200 left and n =
  // 512, 312 values leave the queue.
  int latency = std::min(mLatencyCounter, std::max(n, 0));
  mLatencyCounter -= latency;
  ConsumeKeep(&mResultOut, n - latency);
}

// ----------------------------------------------------------- FftProcessObj16

FftProcessObj16::FftProcessObj16(const std::vector<ProcessObj*>& objs, int numChannels, int numScInputs, int bufferSize,
                                 int overlapping, int freqRes, double sampleRate)
    : mNumScInputs(std::max(0, numScInputs)) {
  Init();
  // Run before any channel exists, so that the sizes are checked first and the channels below are
  // built with the accepted ones.
  Reset(bufferSize, overlapping, freqRes, sampleRate);
  int total = std::max(0, numChannels) + mNumScInputs;
  for (int i = 0; i < total; i++) {
    // Channels past the end of objs get no object and run without its hooks. The engine owns and
    // deletes the channels, but not the objects.
    auto* channel = new ProcessObjChannel(i < static_cast<int>(objs.size()) ? objs[i] : nullptr, mBufferSize);
    channel->Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
    mChannels.push_back(channel);
  }
  int numMain = NumMainChannels();
  if (mNumScInputs > 0 && numMain > 0) {
    // Main channel i listens to side-chain channel i, or to the first one when there are fewer.
    // With two main channels and one side chain, both use channel 2.
    for (int i = 0; i < numMain; i++) mChannels[i]->SetSideChain(mChannels[numMain + (i < mNumScInputs ? i : 0)]);
  }
}

FftProcessObj16::~FftProcessObj16() {
  for (ProcessObjChannel* c : mChannels) delete c;
}

void FftProcessObj16::Init() { BASE_fft_init(); }

void FftProcessObj16::Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) {
  int n = bufferSize > 0 ? bufferSize : mBufferSize;
  int f = freqRes > 0 ? freqRes : mFreqRes;
  // Size and resolution are accepted or refused as a pair, because their product is the transform
  // length. A refused pair leaves both old values, and the reset goes on with them.
  if (IsFftSize(static_cast<int64_t>(n) * f)) {
    mBufferSize = n;
    mFreqRes = f;
  }
  if (overlapping > 0 && overlapping <= mBufferSize) mOverlapping = overlapping;
  // A smaller buffer can leave the old overlap too large; this limit keeps the hop at a sample or
  // more.
  if (mOverlapping > mBufferSize) mOverlapping = mBufferSize;
  if (sampleRate > 0) mSampleRate = sampleRate;
  Reset();
}

void FftProcessObj16::Reset() {
  for (ProcessObjChannel* c : mChannels) c->Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
  for (MultichannelProcess* p : mMultichannelProcesses) p->Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
}

int FftProcessObj16::GetBufferSize() const { return mBufferSize; }
int FftProcessObj16::GetOverlapping() const { return mOverlapping; }
int FftProcessObj16::GetFreqRes() const { return mFreqRes; }
double FftProcessObj16::GetSampleRate() const { return mSampleRate; }

template <class F>
void FftProcessObj16::ForChannels(int channel, F f) {
  for (int i = 0; i < static_cast<int>(mChannels.size()); i++) {
    // An index that ValidChannel refuses addresses every channel instead of none.
    if (!ValidChannel(channel) || i == channel) f(mChannels[i]);
  }
}

void FftProcessObj16::SetAnalysisWindow(int channel, WindowType type) {
  ForChannels(channel, [=](ProcessObjChannel* c) { c->SetAnalysisWindowType(type); });
}

void FftProcessObj16::SetSynthesisWindow(int channel, WindowType type) {
  ForChannels(channel, [=](ProcessObjChannel* c) { c->SetSynthesisWindowType(type); });
}

void FftProcessObj16::SetKeepSynthesisEnergy(int channel, bool keep) {
  ForChannels(channel, [=](ProcessObjChannel* c) { c->SetKeepSynthesisEnergy(keep); });
}

void FftProcessObj16::SetSkipFft(int channel, bool skip) {
  ForChannels(channel, [=](ProcessObjChannel* c) { c->SetSkipFft(skip); });
}

void FftProcessObj16::SetSkipIFft(int channel, bool skip) {
  ForChannels(channel, [=](ProcessObjChannel* c) { c->SetSkipIFft(skip); });
}

bool FftProcessObj16::Process(const std::vector<BASE_TypedBuf<double>>& in,
                              const std::vector<BASE_TypedBuf<double>>& scIn, std::vector<BASE_TypedBuf<double>>* out) {
  int numMain = NumMainChannels();
  // Fewer blocks than main channels are allowed; the remaining channels then get no input. Without
  // any input, out sets the number and the lengths of silent blocks, so the engine can run on and
  // let out its tail.
  if (static_cast<int>(in.size()) > numMain) return false;
  if (in.empty() && (!out || out->empty())) return false;

  const std::vector<BASE_TypedBuf<double>>* blocks = &in;
  std::vector<BASE_TypedBuf<double>> silence;
  if (in.empty()) {
    silence.resize(out->size());
    for (size_t i = 0; i < out->size(); i++) {
      if (!Utils::ResizeFillZeros(&silence[i], (*out)[i].GetSize())) return false;
    }
    blocks = &silence;
  }
  bool queued = AddSamples(*blocks, scIn);
  ProcessSamples();

  // Output nobody asks for (no out, no out[i], side-chain channels) is
  // dropped as it would have been delivered, so the queues stay bounded and
  // a later delivery keeps the latency of N samples.
  int n = (*blocks)[0].GetSize();
  // n is the length of the first block and counts for every channel, so the blocks of one call
  // need the same length.
  int numOut = out ? std::min(numMain, static_cast<int>(out->size())) : 0;
  bool ready = true;
  for (int i = 0; i < static_cast<int>(mChannels.size()); i++) {
    if (i >= numOut) {
      mChannels[i]->DropResult(n);
      continue;
    }
    bool got = mChannels[i]->GetResult(&(*out)[i], n);
    // A channel that was merely short of input for its frame does not spoil the call for the
    // others. A starved one does, and so does one still in its latency after taking part in the
    // frames.
    if (!got && (!mChannels[i]->IsEmpty() || mChannels[i]->IsStarved())) ready = false;
  }
  if (ready && queued) return true;
  for (int i = 0; out && i < static_cast<int>(out->size()); i++) Utils::FillAllZero(&(*out)[i]);
  return false;
}

bool FftProcessObj16::AddSamples(const std::vector<BASE_TypedBuf<double>>& in,
                                 const std::vector<BASE_TypedBuf<double>>& scIn) {
  // The hooks may change the blocks, so they work on copies (kept between
  // calls, so that blocks of a steady size are copied without allocating).
  std::vector<BASE_TypedBuf<double>>& blocks = mBlockCopies;
  blocks.resize(in.size());
  for (size_t i = 0; i < in.size(); i++) {
    if (!CopyInto(&blocks[i], in[i])) return false;
  }
  for (MultichannelProcess* p : mMultichannelProcesses)
    p->ProcessInputSamplesPre(&blocks, scIn.empty() ? nullptr : &scIn);
  int count = std::min(static_cast<int>(blocks.size()), NumMainChannels());
  for (int i = 0; i < count; i++) {
    ProcessObj* obj = mChannels[i]->GetProcessObject();
    if (obj) obj->ProcessInputSamplesPre(&blocks[i], i < static_cast<int>(scIn.size()) ? &scIn[i] : nullptr);
  }
  int numMain = NumMainChannels();
  int sc = std::min(static_cast<int>(scIn.size()), mNumScInputs);
  return QueueAll([&](int c) -> const BASE_TypedBuf<double>* {
    // Main channels take the copies the hooks may have changed, side-chain channels the caller's
    // blocks. With two main channels, channel 2 maps to scIn[0]; side-chain blocks beyond
    // mNumScInputs are ignored.
    if (c < count) return &blocks[c];
    return c >= numMain && c - numMain < sc ? &scIn[c - numMain] : nullptr;
  });
}

bool FftProcessObj16::AddSamples(int firstChannel, const std::vector<BASE_TypedBuf<double>>& in) {
  return QueueAll([&](int c) -> const BASE_TypedBuf<double>* {
    int j = c - firstChannel;
    return j >= 0 && j < static_cast<int>(in.size()) ? &in[j] : nullptr;
  });
}

// Queues every channel's block (blockOf(channel), null for none), or none of
// them. While frames wait for memory, a block is queued only where the
// queues already have room, so that they stop growing.
template <class F>
bool FftProcessObj16::QueueAll(F blockOf) {
  const int numChannels = static_cast<int>(mChannels.size());
  // Room is made in every queue before any is filled, since a block that reached just some
  // channels would shift them against each other for good.
  for (int c = 0; c < numChannels; c++) {
    const BASE_TypedBuf<double>* block = blockOf(c);
    if (block && !mChannels[c]->ReserveSamples(block->GetSize(), !mFramesWaiting)) return false;
  }
  bool queued = true;  // within the reserved room: cannot fail
  for (int c = 0; c < numChannels; c++) {
    const BASE_TypedBuf<double>* block = blockOf(c);
    if (block) queued = mChannels[c]->AddSamples(*block) && queued;
  }
  return queued;
}

void FftProcessObj16::ProcessSamples() {
  if (mChannels.empty()) return;
  const int last = static_cast<int>(mChannels.size()) - 1;
  // Side-chain channels come last, so each step reaches them first.
  auto step = [&](void (ProcessObjChannel::*op)()) {
    for (int i = last; i >= 0; i--) (mChannels[i]->*op)();
  };
  mFramesWaiting = false;
  // Channel 0 sets the pace. With N = 2048, a hop of 512 and 4096 samples queued, frames start at
  // 0, 512 and so on up to 2048; these five hops leave 1536 samples for the next block.
  while (mChannels[0]->HasSamplesToProcess()) {
    step(&ProcessObjChannel::PrepareFrame);
    // No memory for the frame in some channel: every channel's frame waits
    // for the next call, so that the channels stay in step.
    mFramesWaiting = mChannels[0]->IsEmpty() || !ReserveScCopies();
    for (ProcessObjChannel* c : mChannels) mFramesWaiting = mFramesWaiting || c->IsStarved();
    if (mFramesWaiting) break;
    // Each step finishes on all channels before the multichannel hook that follows it, so a hook
    // finds the channels at the same stage. AdvanceHop stands last, since it gives up the used
    // input and the finished part of the sum.
    step(&ProcessObjChannel::StartFrame);
    InputSamplesReady();
    step(&ProcessObjChannel::WindowInput);
    InputSamplesWinReady();
    step(&ProcessObjChannel::Transform);
    InputFftReady();
    step(&ProcessObjChannel::ProcessSpectrum);
    ResultFftReady();
    step(&ProcessObjChannel::InverseTransform);
    ResultSamplesReady();
    step(&ProcessObjChannel::FinishResult);
    ResultSamplesWinReady();
    step(&ProcessObjChannel::CommitResult);
    step(&ProcessObjChannel::AdvanceHop);
  }
}

// Room for the frame's copies of the side-chain buffers (the queue, the
// spectrum, the result), kept between frames; false when it cannot be had.
bool FftProcessObj16::ReserveScCopies() {
  if (mMultichannelProcesses.empty() || mNumScInputs == 0) return true;
  mScSamples.resize(mNumScInputs);
  mScSpectra.resize(mNumScInputs);
  bool reserved = true;
  for (int j = 0; j < mNumScInputs; j++) {
    ProcessObjChannel* c = mChannels[NumMainChannels() + j];
    // The copies must hold the whole input queue, not just a frame, because the input stages hand
    // out GetSamples.
    int samples = std::max(c->GetSamples()->GetSize(), c->GetResultSamples()->GetSize());
    reserved = reserved && Reserve(&mScSamples[j], std::max(samples, mBufferSize * mFreqRes)) &&
               Reserve(&mScSpectra[j], std::max(c->GetFft()->GetSize(), mBufferSize * mFreqRes));
  }
  return reserved;
}

// The multichannel stage hooks: main channels' buffers by pointer, copies of
// the side-chain channels' buffers (null without side chain, or in the
// reserved copies' stead should one fail).
#define ZQ_STAGE(Name, Hook, T, Getter, copies)                                                                 \
  void FftProcessObj16::Name() {                                                                                \
    if (mMultichannelProcesses.empty()) return;                                                                 \
    std::vector<BASE_TypedBuf<T>*> main;                                                                        \
    for (int i = 0; i < NumMainChannels(); i++) main.push_back(mChannels[i]->Getter());                         \
    bool copied = mNumScInputs > 0 &&                                                                           \
                  CopyEach<T>(                                                                                  \
                      mChannels, NumMainChannels(), [](ProcessObjChannel* c) { return c->Getter(); }, &copies); \
    for (MultichannelProcess * p : mMultichannelProcesses) p->Hook(&main, copied ? &copies : nullptr);          \
  }

// The four sample stages share mScSamples and the two spectrum stages mScSpectra, each overwriting
// the copies of the stage before. A stage on another buffer would need its room added to
// ReserveScCopies.
ZQ_STAGE(InputSamplesReady, ProcessInputSamples, double, GetSamples, mScSamples)
ZQ_STAGE(InputSamplesWinReady, ProcessInputSamplesWin, double, GetSamples, mScSamples)
ZQ_STAGE(InputFftReady, ProcessInputFft, BASE_FFT_COMPLEX, GetFft, mScSpectra)
ZQ_STAGE(ResultFftReady, ProcessResultFft, BASE_FFT_COMPLEX, GetFft, mScSpectra)
ZQ_STAGE(ResultSamplesReady, ProcessResultSamples, double, GetResultSamples, mScSamples)
ZQ_STAGE(ResultSamplesWinReady, ProcessResultSamplesWin, double, GetResultSamples, mScSamples)
#undef ZQ_STAGE

ProcessObj* FftProcessObj16::GetChannelProcessObject(int channel) {
  return ValidChannel(channel) ? mChannels[channel]->GetProcessObject() : nullptr;
}

void FftProcessObj16::SetChannelProcessObject(int channel, ProcessObj* obj) {
  if (ValidChannel(channel)) mChannels[channel]->SetProcessObject(obj);
}

BASE_TypedBuf<double>* FftProcessObj16::GetChannelSamples(int channel) {
  return ValidChannel(channel) ? mChannels[channel]->GetSamples() : nullptr;
}

BASE_TypedBuf<BASE_FFT_COMPLEX>* FftProcessObj16::GetChannelFft(int channel) {
  return ValidChannel(channel) ? mChannels[channel]->GetFft() : nullptr;
}

BASE_TypedBuf<double>* FftProcessObj16::GetChannelResultSamples(int channel) {
  return ValidChannel(channel) ? mChannels[channel]->GetResultSamples() : nullptr;
}

void FftProcessObj16::SetDefaultLatency(int latency) {
  for (ProcessObjChannel* c : mChannels) c->SetDefaultLatency(latency);
}

int FftProcessObj16::ComputeLatency(int) { return mChannels.empty() ? mBufferSize : mChannels[0]->GetDefaultLatency(); }

void FftProcessObj16::AddMultichannelProcess(MultichannelProcess* p) {
  // p is not owned: the destructor does not delete it, so it must outlive its use here. It gets
  // its sizes with the next Reset, and processes run in the order in which they were added.
  if (p) mMultichannelProcesses.push_back(p);
}

// ------------------------------------------------------ static transforms

bool FftProcessObj16::ComputeFft(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                                 int freqRes) {
  int count = samples.GetSize();
  BASE_FFT_COMPLEX* work = Scratch(count);
  if (!work || !SizeTo(spectrum, count)) return false;
  if (Utils::IsAllZero(samples)) {
    Utils::FillAllZero(spectrum);
    return true;
  }
  const double* x = samples.Get();
  // This is 1 over the length before padding: 2048 samples padded to 4096 with freqRes 2 give 2 /
  // 4096 = 1 / 2048, so a constant frame of 1.0 has 1.0 in bin 0.
  double scale = static_cast<double>(freqRes) / count;
  // A real frame goes through a transform of half its size.
  if (BASE_fft_real_forward(x, count, scale, spectrum->Get(), work)) return true;
  // Fallback for sizes the real transform turns down. BASE_fft works in place and leaves its bins
  // in an order of its own; perm[i] is where bin i lies.
  for (int i = 0; i < count; i++) work[i] = BASE_FFT_COMPLEX{x[i] * scale, 0.0};
  BASE_fft(work, count, 0);
  const int* perm = BASE_fft_permute_tab(count);
  BASE_FFT_COMPLEX* bins = spectrum->Get();
  for (int i = 0; i < count; i++) bins[i] = work[perm ? perm[i] : i];
  return true;
}

bool FftProcessObj16::ComputeInverseFft(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum, BASE_TypedBuf<double>* samples,
                                        int freqRes) {
  int count = spectrum.GetSize();
  BASE_FFT_COMPLEX* work = Scratch(count);
  if (!work || !SizeTo(samples, count)) return false;
  if (Utils::IsAllZero(spectrum)) {
    Utils::FillAllZero(samples);
    return true;
  }
  const BASE_FFT_COMPLEX* bins = spectrum.Get();
  // The unscaled inverse brings a factor of count, which together with the forward scale freqRes /
  // count leaves freqRes to divide out.
  double scale = 1.0 / (freqRes > 0 ? freqRes : 1);
  double* x = samples->Get();
  if (BASE_fft_real_inverse(bins, count, scale, x, work)) return true;
  const int* perm = BASE_fft_permute_tab(count);
  // The inverse expects its input in permuted order, so the table is applied before the transform
  // and not after.
  for (int i = 0; i < count; i++) work[perm ? perm[i] : i] = bins[i];
  BASE_fft(work, count, 1);
  for (int i = 0; i < count; i++) x[i] = work[i].re * scale;
  return true;
}

bool FftProcessObj16::ComputeInverseFft(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum,
                                        BASE_TypedBuf<BASE_FFT_COMPLEX>* samples) {
  int count = spectrum.GetSize();
  if (samples == &spectrum) {
    // The loop below writes to permuted places while it still reads, so one buffer for both would
    // lose bins. The copy makes the two differ, and the call goes just one level deep.
    BASE_TypedBuf<BASE_FFT_COMPLEX> copy;
    return CopyInto(&copy, spectrum) && ComputeInverseFft(copy, samples);
  }
  if (!SizeTo(samples, count)) return false;
  const int* perm = BASE_fft_permute_tab(count);
  for (int i = 0; i < count; i++) samples->Get()[perm ? perm[i] : i] = spectrum.Get()[i];
  BASE_fft(samples->Get(), count, 1);
  return true;
}

bool FftProcessObj16::ComputeInverseFft(const BASE_TypedBuf<double>& real, BASE_TypedBuf<double>* samples,
                                        bool normalize) {
  int count = real.GetSize();
  BASE_TypedBuf<BASE_FFT_COMPLEX> bins, result;
  auto bin = [&](int i) { return BASE_FFT_COMPLEX{real.Get()[i], 0.0}; };
  if (!utilsimpl::Generate(&bins, count, bin) || !ComputeInverseFft(bins, &result)) return false;
  double scale = normalize && count > 0 ? 1.0 / count : 1.0;
  return utilsimpl::Generate(samples, count, [&](int i) { return result.Get()[i].re * scale; });
}

// Built in working buffers and handed over together, so that a failure
// leaves both windows as they were.
bool FftProcessObj16::MakeWindows(int bufferSize, int overlapping, WindowType analysis, WindowType synthesis,
                                  BASE_TypedBuf<double>* anaWin, BASE_TypedBuf<double>* synWin) {
  double power = 1.0;
  if (analysis == WindowHanningPowOverlap || synthesis == WindowHanningPowOverlap) {
    if (analysis == WindowHanningPowOverlap) analysis = WindowHanning;
    if (synthesis == WindowHanningPowOverlap) synthesis = WindowHanning;
    // Overlapping 4 gives power 1, 8 gives 2 and 2 gives 0.5. The power asked for by one window
    // applies to the other as well if that is a Hann window.
    if (overlapping >= 2) power = overlapping * 0.25;
  }
  BASE_TypedBuf<double> ana, syn;
  bool made = analysis == WindowHanning ? Window::MakeHanningPow(bufferSize, power, &ana)
                                        : Window::MakeSquare(bufferSize, 1.0, &ana);
  if (synthesis == WindowHanning) {
    made = made && Window::MakeHanningPow(bufferSize, power, &syn);
    if (!made) return false;
    // Just one of the two windows carries the scale, because a frame meets both and it is their
    // product that has to overlap-add to 1.
    if (analysis == WindowRectangular) {
      Window::NormalizeWindow(&syn, overlapping);
    } else if (overlapping >= 2) {
      // analysis x synthesis is Hann^(2 power): scale it to overlap-add to 1.
      BASE_TypedBuf<double> product;
      if (!Window::MakeHanningPow(bufferSize, 2.0 * power, &product)) return false;
      // At power 1 and overlapping 4 the product is Hann squared, with a mean of 3/8, and four
      // overlapped copies add up to about 1.5. A level of 0 or less leaves syn unscaled.
      double level = Window::CheckCOLA(&product, overlapping);
      if (level > 0.0) Window::NormalizeWindow(&syn, level);
    }
  } else {
    made = made && Window::MakeSquare(bufferSize, 1.0, &syn);
    if (!made) return false;
    Window::NormalizeWindow(analysis == WindowHanning ? &ana : &syn, overlapping);
  }
  *anaWin = std::move(ana);
  *synWin = std::move(syn);
  return true;
}

// Zero pads samples to a power of two and transforms them (resolution 1).
static bool PaddedFft(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum) {
  // 1000 samples become 1024, and the forward scale is then 1 / 1024, taken from the padded
  // length.
  BASE_TypedBuf<double> padded;
  return CopyInto(&padded, samples) && Utils::ResizeFillZeros(&padded, Utils::NextPowerOfTwo(samples.GetSize())) &&
         FftProcessObj16::ComputeFft(padded, spectrum, 1);
}

bool FftProcessObj16::SamplesToMagnPhases(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* magns,
                                          BASE_TypedBuf<double>* phases) {
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  return PaddedFft(samples, &spectrum) && Utils::ComplexToMagnPhase(magns, phases, spectrum);
}

bool FftProcessObj16::SamplesToHalfMagnPhases(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* magns,
                                              BASE_TypedBuf<double>* phases) {
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  if (!PaddedFft(samples, &spectrum)) return false;
  // Real samples give a spectrum whose second half mirrors the first, so the first half is enough;
  // HalfMagnPhasesToSamples builds the mirror again.
  Utils::TakeHalf(&spectrum);
  return Utils::ComplexToMagnPhase(magns, phases, spectrum);
}

bool FftProcessObj16::SamplesToFft(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum) {
  return PaddedFft(samples, spectrum);
}

bool FftProcessObj16::FftToSamples(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum, BASE_TypedBuf<double>* samples) {
  return ComputeInverseFft(spectrum, samples, 1);
}

bool FftProcessObj16::MagnPhasesToSamples(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases,
                                          BASE_TypedBuf<double>* samples) {
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  return Utils::MagnPhaseToComplex(&spectrum, magns, phases) && ComputeInverseFft(spectrum, samples, 1);
}

bool FftProcessObj16::HalfMagnPhasesToSamples(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases,
                                              BASE_TypedBuf<double>* samples) {
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  if (!Utils::MagnPhaseToComplex(&spectrum, magns, phases) ||
      !Utils::ResizeFillZeros(&spectrum, 2 * spectrum.GetSize()))
    return false;
  // The inverse needs the full spectrum, so the mirror half is filled in after the resize has made
  // room for it.
  Utils::FillSecondFftHalf(&spectrum);
  return ComputeInverseFft(spectrum, samples, 1);
}

bool FftProcessObj16::MagnsToCepstrum(const BASE_TypedBuf<double>& magns, BASE_TypedBuf<double>* cepstrum) {
  int half = magns.GetSize();
  int n = 2 * half;
  BASE_TypedBuf<BASE_FFT_COMPLEX> full, result;
  if (half > INT_MAX / 2 || !utilsimpl::SetValues<BASE_FFT_COMPLEX>(&full, nullptr, n)) return false;
  for (int k = 0; k < half; k++) full.Get()[k].re = magns.Get()[k];
  Utils::FillSecondFftHalf(&full);
  for (int k = 0; k < n; k++) {
    // The log of the power: a magnitude of 0.1 gives ln 0.01 = -4.605. Bins with a power of 1e-15
    // or less are set to 0, which keeps the minus infinity of log(0) out of the transform.
    double p = full.Get()[k].re * full.Get()[k].re;
    full.Get()[k] = BASE_FFT_COMPLEX{p > 1e-15 ? std::log(p) : 0.0, 0.0};
  }
  // This overload applies no 1 / n scale. The log spectrum is real and symmetric, so the second
  // half of the result mirrors the first, and only half the values are returned, as squared
  // magnitudes.
  if (!ComputeInverseFft(full, &result)) return false;
  return utilsimpl::Generate(cepstrum, half, [&](int k) {
    const BASE_FFT_COMPLEX& c = result.Get()[k];
    return c.re * c.re + c.im * c.im;
  });
}
