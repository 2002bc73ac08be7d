// The overlap-add short-time Fourier transform engine.
//
// FftProcessObj16 takes blocks of samples for a set of channels (plus
// optional side-chain channels), cuts each channel into frames of N samples
// every hop = N / overlapping samples, windows them, transforms them (zero
// padded to N * freqRes), hands every stage of every frame to the channel's
// ProcessObj, transforms back, windows again, overlap-adds, and delivers the
// output exactly N samples later: the first N delivered samples are zeros.
//
// N * freqRes must be an FFT size (a power of two 2..32768) and the overlap
// at most N; a Reset or constructor that asks for anything else keeps the
// current value (2048, overlap 1, resolution 1, 44100 Hz at construction).
// Spectra handed to the processors hold N * freqRes bins in natural order,
// each the sum of the frame times the complex exponential divided by N.
//
// The engine owns its channels, not the processors. It takes no locks and
// starts no threads: one thread at a time drives it.
#pragma once

#include <vector>

#include "base/fft.h"
#include "base/heapbuf.h"
#include "dsp/fifodecimator.h"

// One channel's frame processor: hooks called by the engine for each frame,
// in declaration order from PreProcessSamplesBuffer to
// ProcessSamplesBufferWin, and ProcessSamplesPost once per finished hop.
// Side-chain arguments are the same stage's buffer of the channel's
// side-chain channel, or null.
class ProcessObj {
 public:
  explicit ProcessObj(int bufferSize);
  virtual ~ProcessObj() = default;

  // Stores each value above 0, then Reset().
  virtual void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate);
  // Zeroes the tracking histories.
  virtual void Reset();
  // The channel's whole incoming block, before it is queued; may change it.
  virtual void ProcessInputSamplesPre(BASE_TypedBuf<double>* samples, const BASE_TypedBuf<double>* scSamples);
  // The raw frame (N samples); base: feeds the input-tracking history.
  virtual void PreProcessSamplesBuffer(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>* scFrame);
  // The frame after the analysis window.
  virtual void PreProcessSamplesBufferWin(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>* scFrame);
  // The full spectrum in natural bin order, changed in place.
  virtual void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                                const BASE_TypedBuf<BASE_FFT_COMPLEX>* scSpectrum);
  // The frame after the inverse transform.
  virtual void ProcessSamplesBuffer(BASE_TypedBuf<double>* frame, BASE_TypedBuf<double>* scFrame);
  // After the energy correction; base: feeds the output-tracking history.
  virtual void ProcessSamplesBufferEnergy(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>* scFrame);
  // After the synthesis window, before the overlap-add.
  virtual void ProcessSamplesBufferWin(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>* scFrame);
  // One finished hop of output, before it is queued; may change it.
  virtual void ProcessSamplesPost(BASE_TypedBuf<double>* hop);
  virtual void SetTrackIO(int maxSize, double decimFactor, bool trackInput, bool trackOutput);
  virtual bool GetCurrentInput(BASE_TypedBuf<double>* out);
  virtual bool GetCurrentOutput(BASE_TypedBuf<double>* out);

 protected:
  FifoDecimator mInput{true};
  FifoDecimator mOutput{true};
  bool mTrackInput = false;
  bool mTrackOutput = false;
  int mBufferSize;
  int mOverlapping = 1;
  int mFreqRes = 1;
  int mSampleRate = 44100;
};

// Hooks that see all channels at once (none in the editor itself).
class MultichannelProcess {
 public:
  virtual ~MultichannelProcess() = default;
  virtual void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate);
  virtual void ProcessInputSamplesPre(std::vector<BASE_TypedBuf<double>>* samples,
                                      const std::vector<BASE_TypedBuf<double>>* scSamples);
  virtual void ProcessInputSamples(std::vector<BASE_TypedBuf<double>*>* buffers,
                                   const std::vector<BASE_TypedBuf<double>>* scBuffers);
  virtual void ProcessInputSamplesWin(std::vector<BASE_TypedBuf<double>*>* buffers,
                                      const std::vector<BASE_TypedBuf<double>>* scBuffers);
  virtual void ProcessInputFft(std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>*>* spectra,
                               const std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>>* scSpectra);
  virtual void ProcessResultFft(std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>*>* spectra,
                                const std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>>* scSpectra);
  virtual void ProcessResultSamples(std::vector<BASE_TypedBuf<double>*>* buffers,
                                    const std::vector<BASE_TypedBuf<double>>* scBuffers);
  virtual void ProcessResultSamplesWin(std::vector<BASE_TypedBuf<double>*>* buffers,
                                       const std::vector<BASE_TypedBuf<double>>* scBuffers);
};

class ProcessObjChannel;

class FftProcessObj16 {
 public:
  enum WindowType { WindowRectangular = 0, WindowHanning = 1, WindowHanningPowOverlap = 2 };

  // numChannels main channels then numScInputs side-chain channels; channel
  // i gets objs[i] when there is one (not owned).
  FftProcessObj16(const std::vector<ProcessObj*>& objs, int numChannels, int numScInputs, int bufferSize,
                  int overlapping, int freqRes, double sampleRate);
  virtual ~FftProcessObj16();
  FftProcessObj16(const FftProcessObj16&) = delete;
  FftProcessObj16& operator=(const FftProcessObj16&) = delete;

  // Builds the FFT tables once.
  static void Init();

  // Stores each valid value above 0 (so -1 keeps one), then Reset().
  virtual void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate);
  // Returns every channel to the start: empty queues, N samples of latency.
  virtual void Reset();
  virtual int GetBufferSize() const;
  virtual int GetOverlapping() const;
  virtual int GetFreqRes() const;
  virtual double GetSampleRate() const;

  // A channel index out of range sets every channel.
  virtual void SetAnalysisWindow(int channel, WindowType type);
  virtual void SetSynthesisWindow(int channel, WindowType type);
  virtual void SetKeepSynthesisEnergy(int channel, bool keep);
  virtual void SetSkipFft(int channel, bool skip);
  virtual void SetSkipIFft(int channel, bool skip);

  // Queues one block per channel (all of the first block's length n), runs
  // every frame that is ready and, with out, delivers n samples per main
  // channel. False, with zeroed outputs, while the output is not ready,
  // which includes the start-up latency (not an error). An empty input feeds
  // silence shaped like out. False without doing anything when in holds more
  // blocks than main channels, or both in and out are empty. Output that is
  // not asked for (no out, a main channel beyond out, side-chain channels) is
  // dropped as if delivered: the queues stay bounded and a later delivery
  // still lags the input by exactly N samples. Without memory: a block that
  // cannot be queued is dropped, a frame that cannot get its buffers waits
  // for a later call, an out that cannot be sized keeps its size (its
  // samples are dropped to keep the timing); each gives false, and the outs
  // silence as when nothing is ready.
  virtual bool Process(const std::vector<BASE_TypedBuf<double>>& in, const std::vector<BASE_TypedBuf<double>>& scIn,
                       std::vector<BASE_TypedBuf<double>>* out);

  // Stage operations: each calls the matching hook of every multichannel hook.
  virtual void InputSamplesReady();
  virtual void InputSamplesWinReady();
  virtual void InputFftReady();
  virtual void ResultFftReady();
  virtual void ResultSamplesReady();
  virtual void ResultSamplesWinReady();

  // Queues blocks without running frames (blocks beyond the channels are
  // ignored). All or nothing: false, every block dropped, when one cannot be
  // queued. While frames wait for memory the queues do not grow: a block
  // that does not fit in their room is dropped.
  virtual bool AddSamples(const std::vector<BASE_TypedBuf<double>>& in, const std::vector<BASE_TypedBuf<double>>& scIn);
  // Appends in[j] to the input queue of channel firstChannel + j (all or
  // nothing, as above).
  virtual bool AddSamples(int firstChannel, const std::vector<BASE_TypedBuf<double>>& in);

  ProcessObj* GetChannelProcessObject(int channel);
  void SetChannelProcessObject(int channel, ProcessObj* obj);
  BASE_TypedBuf<double>* GetChannelSamples(int channel);
  BASE_TypedBuf<BASE_FFT_COMPLEX>* GetChannelFft(int channel);
  BASE_TypedBuf<double>* GetChannelResultSamples(int channel);
  void SetDefaultLatency(int latency);
  int ComputeLatency(int blockSize);
  void AddMultichannelProcess(MultichannelProcess* p);

  // The static transforms and conversions return false, their outputs as
  // they were, when they cannot get the memory for a result or a working copy.
  // Natural-order spectrum of count samples, scaled by freqRes / count; an
  // all-zero frame gives zeros without a transform. count must be an FFT size.
  static bool ComputeFft(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, int freqRes);
  // Real part of the unscaled inverse, divided by freqRes: undoes ComputeFft.
  static bool ComputeInverseFft(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum, BASE_TypedBuf<double>* samples,
                                int freqRes);
  // Complex-to-complex inverse (unscaled).
  static bool ComputeInverseFft(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum,
                                BASE_TypedBuf<BASE_FFT_COMPLEX>* samples);
  // Treats real as real-valued bins; normalize divides by the count.
  static bool ComputeInverseFft(const BASE_TypedBuf<double>& real, BASE_TypedBuf<double>* samples, bool normalize);
  // Analysis and synthesis windows whose product overlap-adds to 1; false,
  // both as they were, when they cannot get their memory.
  [[nodiscard]] static bool MakeWindows(int bufferSize, int overlapping, WindowType analysis, WindowType synthesis,
                                        BASE_TypedBuf<double>* anaWin, BASE_TypedBuf<double>* synWin);

  // Offered conversions (resolution 1). Samples are zero padded to a power of
  // two; half forms keep / complete bins 0..N/2-1.
  static bool SamplesToMagnPhases(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* magns,
                                  BASE_TypedBuf<double>* phases);
  static bool SamplesToHalfMagnPhases(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* magns,
                                      BASE_TypedBuf<double>* phases);
  static bool SamplesToFft(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum);
  static bool FftToSamples(const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum, BASE_TypedBuf<double>* samples);
  static bool MagnPhasesToSamples(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases,
                                  BASE_TypedBuf<double>* samples);
  static bool HalfMagnPhasesToSamples(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases,
                                      BASE_TypedBuf<double>* samples);
  static bool MagnsToCepstrum(const BASE_TypedBuf<double>& magns, BASE_TypedBuf<double>* cepstrum);

 protected:
  // Runs every frame for which channel 0 holds N queued samples.
  void ProcessSamples();
  template <class F>
  bool QueueAll(F blockOf);
  bool ReserveScCopies();
  // Runs f on that channel, or on every channel for an index out of range.
  template <class F>
  void ForChannels(int channel, F f);
  bool ValidChannel(int channel) const { return channel >= 0 && channel < static_cast<int>(mChannels.size()); }
  int NumMainChannels() const { return static_cast<int>(mChannels.size()) - mNumScInputs; }

  std::vector<ProcessObjChannel*> mChannels;
  int mNumScInputs = 0;
  int mBufferSize = 2048;
  int mOverlapping = 1;
  int mFreqRes = 1;
  double mSampleRate = 44100.0;
  std::vector<MultichannelProcess*> mMultichannelProcesses;
  std::vector<BASE_TypedBuf<double>> mBlockCopies;
  // The side-chain buffers as the multichannel hooks see them.
  std::vector<BASE_TypedBuf<double>> mScSamples;
  std::vector<BASE_TypedBuf<BASE_FFT_COMPLEX>> mScSpectra;
  bool mFramesWaiting = false;  // the last frame could not get its memory
};

// One channel of the engine: its queues, windows, frame buffers and steps.
// Used only by FftProcessObj16.
class ProcessObjChannel {
 public:
  ProcessObjChannel(ProcessObj* obj, int bufferSize);
  virtual ~ProcessObjChannel() = default;

  virtual void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate);
  virtual void Reset();

  // Makes room for n more queued samples; without grow, only when the queue
  // already has it.
  bool ReserveSamples(int n, bool grow);
  bool AddSamples(const BASE_TypedBuf<double>& block);  // false: not queued
  // n delivered samples (see the engine); false while they are not ready.
  bool GetResult(BASE_TypedBuf<double>* out, int n);
  // Drops the n samples a delivery would hand out: latency first, then
  // queued output (as much as there is).
  void DropResult(int n);

  // The frame steps, in order. PrepareFrame reserves the frame's memory and
  // calls no hook; a frame it starves goes no further.
  void PrepareFrame();
  void StartFrame();
  void WindowInput();
  void Transform();
  void ProcessSpectrum();
  void InverseTransform();
  void FinishResult();
  void CommitResult();
  void AdvanceHop();

  void SetSideChain(ProcessObjChannel* sc) { mScChannel = sc; }
  ProcessObjChannel* GetSideChainChannel() { return mScChannel; }
  ProcessObj* GetProcessObject() { return mProcessObj; }
  void SetProcessObject(ProcessObj* obj) { mProcessObj = obj; }
  bool HasSamplesToProcess() const { return QueuedSamples() >= mBufferSize; }
  bool IsEmpty() const { return mIsEmpty; }
  // The frame had its samples but not the memory to run (it is empty too).
  bool IsStarved() const { return mStarved; }
  // The queued input samples (not yet consumed).
  BASE_TypedBuf<double>* GetSamples();
  BASE_TypedBuf<BASE_FFT_COMPLEX>* GetFft() { return &mFftBuf; }
  BASE_TypedBuf<double>* GetResultSamples() { return &mResultBuf; }
  void ApplyAnalysisWindow(BASE_TypedBuf<double>* frame);
  void ApplySynthesisWindow(BASE_TypedBuf<double>* frame);

  void SetAnalysisWindowType(FftProcessObj16::WindowType t);
  void SetSynthesisWindowType(FftProcessObj16::WindowType t);
  void SetKeepSynthesisEnergy(bool keep) { mKeepSynthesisEnergy = keep; }
  void SetSkipFft(bool skip) { mSkipFft = skip; }
  void SetSkipIFft(bool skip) { mSkipIFft = skip; }
  // A negative latency counts as none.
  void SetDefaultLatency(int latency) { mDefaultLatency = mLatencyCounter = latency > 0 ? latency : 0; }
  int GetDefaultLatency() const { return mDefaultLatency; }

 private:
  int QueuedSamples() const { return mSamplesIn.GetSize() - mSamplesInPos; }
  bool GetFrameMemory();
  bool RebuildWindowsIfDirty();  // false: no memory, still dirty
  void Starve();
  void CompactInput();

  ProcessObj* mProcessObj;
  int mBufferSize;
  int mOverlapping = 1;
  double mSampleRate = 44100.0;
  int mFreqRes = 1;
  FftProcessObj16::WindowType mAnalysisMethod = FftProcessObj16::WindowRectangular;
  FftProcessObj16::WindowType mSynthesisMethod = FftProcessObj16::WindowRectangular;
  BASE_TypedBuf<double> mAnalysisWindow;
  BASE_TypedBuf<double> mSynthesisWindow;
  bool mKeepSynthesisEnergy = false;
  bool mSkipFft = false;
  bool mSkipIFft = false;
  int mShift;
  // Input queue: samples from mSamplesInPos on are pending (consumed samples
  // are dropped lazily, so long blocks cost no quadratic moves).
  BASE_TypedBuf<double> mSamplesIn;
  int mSamplesInPos = 0;
  BASE_TypedBuf<double> mResultBuf;
  BASE_TypedBuf<double> mResultSum;
  BASE_TypedBuf<double> mResultOut;
  BASE_TypedBuf<double> mCurrentBuf;
  BASE_TypedBuf<BASE_FFT_COMPLEX> mFftBuf;
  double mAnalysisEnergy = 0.0;
  bool mWindowsDirty = true;
  int mDefaultLatency;
  int mLatencyCounter;
  bool mIsEmpty = false;
  bool mHasMemory = false;  // Reset got the frame buffers
  bool mStarved = false;
  ProcessObjChannel* mScChannel = nullptr;
  BASE_TypedBuf<double> mHop;
};
