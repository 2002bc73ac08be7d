/*
 * Frames reach ProcessFftBuffer, which halves the spectrum, converts it to magnitudes and phases,
 * hands these to the spectrogram store and then rebuilds the full spectrum for whatever follows.
 * The line counter and the add step, derived from the sample rate, thin out the frames in VIEW
 * mode at constant speed. SetMode refits the store, while AddSpectrogramLine and SetFullData feed
 * it lines directly, past the counter.
 */
#include "dsp/spectrogramfftobj.h"

#include <algorithm>
#include <cmath>

#include "dsp/spectrogram.h"
#include "dsp/utils.h"

SpectrogramFftObj::SpectrogramFftObj(int bufferSize, int overlapping, int freqRes, double sampleRate)
    : ProcessObj(bufferSize),
      mSpectrogram(new ZqSpectrogram3(bufferSize / 4, -1)),
      mLineCount(0),
      mConstantSpeed(false),
      mAddStep(1),
      mMode(VIEW) {
  ProcessObj::Reset(bufferSize, overlapping, freqRes, sampleRate);
  mAddStep = ComputeAddStep();
}

SpectrogramFftObj::~SpectrogramFftObj() { delete mSpectrogram; }

int SpectrogramFftObj::ComputeAddStep() const {
  double step = std::round((double)mSampleRate / 44100.0);
  // Rates under 22050 Hz round to 0, so the floor of 1 keeps the modulo in ProcessFftBuffer from
  // dividing by zero.
  return std::max(1, (int)step);
}

void SpectrogramFftObj::SetConstantSpeed(bool on) {
  mConstantSpeed = on;
  mAddStep = ComputeAddStep();
}

void SpectrogramFftObj::SetMode(Mode mode) {
  mMode = mode;
  if (mode == VIEW) {
    mSpectrogram->Reset(mBufferSize / 4, mBufferSize / 8);
    ProcessObj::Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
  } else if (mode == ACQUIRE) {
    mSpectrogram->Reset(mBufferSize / 4, -1);
    ProcessObj::Reset(mBufferSize, mOverlapping, mFreqRes, mSampleRate);
  }
  mLineCount = 0;
}

void SpectrogramFftObj::Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) {
  ProcessObj::Reset(bufferSize, overlapping, freqRes, sampleRate);
  mLineCount = 0;
  mAddStep = ComputeAddStep();
}

void SpectrogramFftObj::ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                                         const BASE_TypedBuf<BASE_FFT_COMPLEX>* /*scSpectrum*/) {
  // With a step of 2, frames 0, 2 and 4 pass while 1 and 3 return here, before the spectrum is
  // touched.
  if (mConstantSpeed && mMode == VIEW && mLineCount % mAddStep != 0) {
    mLineCount++;
    return;
  }
  int fullSize = spectrum->GetSize();
  Utils::TakeHalf(spectrum);
  // A frame whose line cannot get its memory adds no column (not the last
  // line again); it is counted.
  if (!Utils::ComplexToMagnPhase(&mFrameMagns, &mFramePhases, *spectrum) ||
      !mSpectrogram->AddLine(mFrameMagns, mFramePhases))
    mLinesLost++;
  mLineCount++;
  Utils::RestoreFullSpectrum(spectrum, fullSize);
}

bool SpectrogramFftObj::AddSpectrogramLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases) {
  return mSpectrogram->AddLine(magns, phases);
}

bool SpectrogramFftObj::SetFullData(const std::vector<BASE_TypedBuf<double>>& magns,
                                    const std::vector<BASE_TypedBuf<double>>& phases) {
  mSpectrogram->Reset();
  size_t lines = std::min(magns.size(), phases.size());
  bool added = true;
  // AddLine stands left of the && so that later lines are still added after one has failed.
  for (size_t i = 0; i < lines; i++) added = mSpectrogram->AddLine(magns[i], phases[i]) && added;
  return added;
}
