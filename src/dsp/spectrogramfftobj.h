// SpectrogramFftObj: the frame processor that turns every analysed frame of
// its channel into one column of its spectrogram store (linear magnitudes and
// phases of bins 0..N/2-1), passing the spectrum on with its lower half
// unchanged, a zero Nyquist bin and the upper half rebuilt as the conjugate
// mirror. Runs inside its engine's frame step on the engine's thread.
#pragma once

#include <vector>

#include "dsp/fftprocessobj16.h"

class ZqSpectrogram3;

class SpectrogramFftObj : public ProcessObj {
 public:
  // Mode 1 keeps a scrolling window of bufferSize / 8 columns (and with
  // constant speed adds one frame per add step); mode 2 an unlimited store;
  // modes 0 and 3 keep the store as it is.
  enum Mode {
    EDIT = 0,
    VIEW = 1,
    ACQUIRE = 2,
    RENDER = 3,
  };

  SpectrogramFftObj(int bufferSize, int overlapping, int freqRes, double sampleRate);
  virtual ~SpectrogramFftObj();

  SpectrogramFftObj(const SpectrogramFftObj&) = delete;
  SpectrogramFftObj& operator=(const SpectrogramFftObj&) = delete;

  ZqSpectrogram3* GetSpectrogram() { return mSpectrogram; }

  void SetConstantSpeed(bool on);
  void SetMode(Mode mode);
  Mode GetMode() const { return mMode; }

  // Does not clear the store: the view model does that.
  void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) override;
  void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                        const BASE_TypedBuf<BASE_FFT_COMPLEX>* scSpectrum) override;

  // Frames since construction that added no column for want of memory.
  long GetLinesLost() const { return mLinesLost; }

  // False when the store could not take the line (see AddLine).
  [[nodiscard]] bool AddSpectrogramLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases);
  // Empties the store and adds one column per pair of lines (linear
  // magnitudes and phases, as AddLine takes them); lines without a partner
  // are left out. False when a line could not be added.
  [[nodiscard]] bool SetFullData(const std::vector<BASE_TypedBuf<double>>& magns,
                                 const std::vector<BASE_TypedBuf<double>>& phases);
  // One frame added in every add step at high sample rates: 1 below
  // 66150 Hz, 2 at 88200 and 96000 Hz, 4 at 176400 and 192000 Hz.
  int ComputeAddStep() const;

 private:
  ZqSpectrogram3* mSpectrogram;
  long mLineCount;
  long mLinesLost = 0;
  bool mConstantSpeed;
  int mAddStep;
  Mode mMode;
  // One frame's magnitudes and phases, kept between frames.
  BASE_TypedBuf<double> mFrameMagns;
  BASE_TypedBuf<double> mFramePhases;
};
