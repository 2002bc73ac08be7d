/*
 * Runs one stored channel through the engine frame by frame to play, record or rewrite it.
 * PreProcessSamplesBuffer loads the samples at the position of mLineCount, then ProcessFftBuffer
 * treats the spectrum as the mode asks and advances the count, so both steps of a frame work on
 * the same line. The selection, kept in lines and bins, bounds what is recorded or replaced and,
 * when enabled, what playback lets through. Recorded, replacement and spare lines change hands by
 * move, which lets their memory serve again.
 */
#include "dsp/spectroeditfftobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

SpectroEditFftObj2::SpectroEditFftObj2(int bufferSize, int overlapping, int freqRes, double sampleRate)
    : ProcessObj(bufferSize),
      mLineCount(0),
      mSamples(nullptr),
      mSelectionEnabled(false),
      mSelection{0, 0, 0, 0},
      mPlayFinished(false),
      mMode(BYPASS) {
  ProcessObj::Reset(bufferSize, overlapping, freqRes, sampleRate);
}

// The result keeps its fraction: with N 2048 and overlapping 4, 5120 samples give 10 lines and
// 5000 samples give 9.765625.
double SpectroEditFftObj2::GetNumLines() const {
  if (!mSamples || mBufferSize <= 0) return 0.0;
  return mOverlapping * ((double)mSamples->GetSize() / mBufferSize);
}

long SpectroEditFftObj2::LineCountToSampleId(long line) const {
  return mOverlapping > 0 ? (int64_t)line * mBufferSize / mOverlapping : 0;
}

// Puts two corners given in either order into the form the other methods rely on: start line and
// low bin first.
void SpectroEditFftObj2::SwapSelection(double sel[4]) {
  if (sel[0] > sel[2]) std::swap(sel[0], sel[2]);
  if (sel[1] > sel[3]) std::swap(sel[1], sel[3]);
}

void SpectroEditFftObj2::SetDataSelection(double x0, double y0, double x1, double y1) {
  mSelection[0] = x0 * mOverlapping;
  mSelection[1] = y0;
  mSelection[2] = x1 * mOverlapping;
  mSelection[3] = y1;
  SwapSelection(mSelection);
  mSelectionEnabled = true;
}

// Without samples there is no line count to divide by, so the whole range 0..1 is reported and the
// stored selection is not consulted.
void SpectroEditFftObj2::GetNormSelection(double out[4]) const {
  if (!HasSamples()) {
    out[0] = 0.0;
    out[1] = 0.0;
    out[2] = 1.0;
    out[3] = 1.0;
    return;
  }
  double lines = GetNumLines();
  double bins = mBufferSize / 2;
  out[0] = mSelection[0] / lines;
  out[1] = mSelection[1] / bins;
  out[2] = mSelection[2] / lines;
  out[3] = mSelection[3] / bins;
}

// Inverse of GetNormSelection. It leaves the enabled flag alone, unlike SetDataSelection, and
// without samples it changes nothing.
void SpectroEditFftObj2::SetNormSelection(const double in[4]) {
  if (!HasSamples()) return;
  double lines = GetNumLines();
  double bins = mBufferSize / 2;
  mSelection[0] = in[0] * lines;
  mSelection[1] = in[1] * bins;
  mSelection[2] = in[2] * lines;
  mSelection[3] = in[3] * bins;
  SwapSelection(mSelection);
}

void SpectroEditFftObj2::RewindToStartSelection() {
  mLineCount = (long)mSelection[0];
  // ProcessFftBuffer raises this flag but does not lower it, so playback would stay finished after
  // a rewind if it were not cleared here.
  mPlayFinished = false;
}

void SpectroEditFftObj2::RewindToNormValue(double t) {
  mLineCount = mSamples ? (long)(GetNumLines() * t) : 0;
  mPlayFinished = false;
}

double SpectroEditFftObj2::GetPlayPosition() const {
  if (!HasSamples()) return 0.0;
  return mLineCount / GetNumLines();
}

// Not clamped: the value is negative before the selection's start and above 1 past its end. The
// width test keeps an empty selection from dividing by zero.
double SpectroEditFftObj2::GetSelPlayPosition() const {
  double width = mSelection[2] - mSelection[0];
  if (!HasSamples() || width <= 0.0) return 0.0;
  return (mLineCount - mSelection[0]) / width;
}

double SpectroEditFftObj2::GetViewPlayPosition(double start, double end) const {
  if (!HasSamples() || end <= start) return 0.0;
  return (mLineCount - start) / (mOverlapping * (end - start));
}

bool SpectroEditFftObj2::GetGeneratedData(std::vector<BASE_TypedBuf<double>>* magns,
                                          std::vector<BASE_TypedBuf<double>>* phases) const {
  std::vector<BASE_TypedBuf<double>> m;
  // The magnitudes go to a local first and reach the caller once the phases are copied too, so a
  // failure of either copy leaves *magns untouched.
  if (!utilsimpl::CopyColumns(mGeneratedMagns, &m) || !utilsimpl::CopyColumns(mGeneratedPhases, phases)) return false;
  *magns = std::move(m);
  return true;
}

void SpectroEditFftObj2::ClearGeneratedData() {
  mGeneratedMagns.clear();
  mGeneratedPhases.clear();
  mLinesLost = false;
}

namespace {
void MoveLines(std::vector<BASE_TypedBuf<double>>* from, std::vector<BASE_TypedBuf<double>>* to) {
  to->insert(to->end(), std::make_move_iterator(from->begin()), std::make_move_iterator(from->end()));
  from->clear();
}
}  // namespace

// The loss flag is handed over once: it is cleared here, so the next result speaks for the frames
// after this call.
bool SpectroEditFftObj2::TakeGeneratedData(std::vector<BASE_TypedBuf<double>>* magns,
                                           std::vector<BASE_TypedBuf<double>>* phases) {
  MoveLines(&mGeneratedMagns, magns);
  MoveLines(&mGeneratedPhases, phases);
  bool whole = !mLinesLost;
  mLinesLost = false;
  return whole;
}

void SpectroEditFftObj2::GiveSpareLines(std::vector<BASE_TypedBuf<double>>* lines) { MoveLines(lines, &mSpareLines); }

BASE_TypedBuf<double> SpectroEditFftObj2::NewLine() {
  if (mSpareLines.empty()) return BASE_TypedBuf<double>();
  // Taken from the back, so the other spares need not shift. The line keeps its old values and
  // size, so the caller has to overwrite it entirely.
  BASE_TypedBuf<double> line = std::move(mSpareLines.back());
  mSpareLines.pop_back();
  return line;
}

bool SpectroEditFftObj2::SetReplaceData(const std::vector<BASE_TypedBuf<double>>& magns,
                                        const std::vector<BASE_TypedBuf<double>>& phases) {
  std::vector<BASE_TypedBuf<double>> m, p;
  // Both copies exist before either store is touched, so magnitudes and phases cannot end up from
  // different calls.
  if (!utilsimpl::CopyColumns(magns, &m) || !utilsimpl::CopyColumns(phases, &p)) return false;
  SetReplaceData(std::move(m), std::move(p));
  return true;
}

void SpectroEditFftObj2::SetReplaceData(std::vector<BASE_TypedBuf<double>>&& magns,
                                        std::vector<BASE_TypedBuf<double>>&& phases) {
  mReplaceMagns = std::move(magns);
  mReplacePhases = std::move(phases);
  mReplaceNext = 0;
}

void SpectroEditFftObj2::ClearReplaceData() {
  mReplaceMagns.clear();
  mReplacePhases.clear();
  mReplaceNext = 0;
}

void SpectroEditFftObj2::TakeReplaceData(std::vector<BASE_TypedBuf<double>>* magns,
                                         std::vector<BASE_TypedBuf<double>>* phases) {
  MoveLines(&mReplaceMagns, magns);
  MoveLines(&mReplacePhases, phases);
  mReplaceNext = 0;
}

// A line number stands for a sample position only under one buffer size and overlapping, so the
// count restarts at 0. The stored selection is not rescaled to the new settings.
void SpectroEditFftObj2::Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) {
  ProcessObj::Reset(bufferSize, overlapping, freqRes, sampleRate);
  mLineCount = 0;
  mSelectionEnabled = false;
  mPlayFinished = false;
}

// Frames are read from the stored channel. A frame that straddles either end
// of the samples is read where it overlaps them and zero-padded elsewhere, so
// edits and playback touching the ends of the document keep their samples.
void SpectroEditFftObj2::PreProcessSamplesBuffer(BASE_TypedBuf<double>* frame,
                                                 const BASE_TypedBuf<double>* /*scFrame*/) {
  // In BYPASS and REPLACE_DATA the frame stays as the engine delivered it.
  if (mMode != PLAY && mMode != PLAY_RENDER && mMode != GEN_DATA) return;
  // PLAY_RENDER keeps the incoming frame for now: it remains in place when there are no samples or
  // the position lies wholly outside them.
  if (mMode != PLAY_RENDER) Utils::FillAllZero(frame);
  if (!mSamples) return;
  int n = mBufferSize;
  if (!Utils::ResizeFillZeros(frame, n)) return;  // the engine's frame has n values: cannot fail
  int64_t p = LineCountToSampleId(mLineCount);
  int64_t size = mSamples->GetSize();
  // With 5000 samples and n 2048, p 4096 copies 904 samples to the frame's start; p -512 copies
  // 1536 samples to offset 512.
  int64_t from = std::max<int64_t>(p, 0);
  int64_t to = std::min<int64_t>(p + n, size);
  if (from >= to) return;
  // PLAY_RENDER skipped the clearing above, so a partly covered frame would otherwise mix stored
  // samples with incoming ones. A fully covered frame is overwritten anyway.
  if (mMode == PLAY_RENDER && (from > p || to < p + n)) Utils::FillAllZero(frame);
  std::memcpy(frame->Get() + (from - p), mSamples->Get() + from, sizeof(double) * size_t(to - from));
}

// Works on the half spectrum (bins 0..N/2-1) and hands on its conjugate
// mirror with a zero Nyquist bin. Bins that keep their value pass unchanged
// instead of through a magnitude and phase round trip.
void SpectroEditFftObj2::ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                                          const BASE_TypedBuf<BASE_FFT_COMPLEX>* /*scSpectrum*/) {
  // Taken before the spectrum is halved, since RestoreFullSpectrum needs the original size.
  int fullSize = spectrum->GetSize();
  Utils::TakeHalf(spectrum);

  bool inSpan = mLineCount >= mSelection[0] && mLineCount < mSelection[2];
  switch (mMode) {
    case BYPASS: Utils::FillAllZero(spectrum); break;
    case PLAY:
    case PLAY_RENDER:
      if (mSamples) {
        // Tested before the mask, so the frame that finds the end is already treated as finished.
        // With a selection, the line equal to its end still plays.
        if (mSelectionEnabled ? mLineCount > mSelection[2] : LineCountToSampleId(mLineCount) >= mSamples->GetSize())
          mPlayFinished = true;
        if (!mPlayFinished)
          ApplyMask(spectrum->Get(), spectrum->GetSize());
        else if (mMode == PLAY)
          Utils::FillAllZero(spectrum);
      } else if (mMode == PLAY) {
        Utils::FillAllZero(spectrum);
      }
      break;
    case GEN_DATA: {
      // Frames outside the span are recorded as zeros, so the recording keeps one line per frame.
      BASE_TypedBuf<double> magns = NewLine(), phases = NewLine();
      int n = spectrum->GetSize();
      bool made = inSpan ? Utils::ComplexToMagnPhase(&magns, &phases, *spectrum)
                         : utilsimpl::SetValues<double>(&magns, nullptr, n) &&
                               utilsimpl::SetValues<double>(&phases, nullptr, n);
      // Neither half is stored, which keeps both vectors the same length; the line count still
      // advances below.
      if (!made) {
        mLinesLost = true;  // reported by TakeGeneratedData
        break;
      }
      mGeneratedMagns.push_back(std::move(magns));
      mGeneratedPhases.push_back(std::move(phases));
      break;
    }
    case REPLACE_DATA:
      // The index moves only on frames inside the span. Once the lines run out, further frames
      // pass unchanged.
      if (inSpan && mReplaceNext < std::min(mReplaceMagns.size(), mReplacePhases.size())) {
        Utils::MagnPhaseToComplex(spectrum, mReplaceMagns[mReplaceNext], mReplacePhases[mReplaceNext]);
        mReplaceNext++;
      }
      break;
  }
  // Advanced after the mode's work, because the mask and the span test refer to the line whose
  // samples were loaded. BYPASS holds the position.
  if (mMode != BYPASS) mLineCount++;
  Utils::RestoreFullSpectrum(spectrum, fullSize);
}

// For 1024 bins and a selection from bin 10.5 to 20.2, lo is 11 and hi is 20, so bins 11 to 19
// pass. A band too narrow to hold such a bin returns false.
bool SpectroEditFftObj2::PassBand(int size, int* lo, int* hi) const {
  *lo = 0;
  *hi = size;
  if (!mSelectionEnabled) return true;
  // The lower bound of 1 keeps the division defined when the buffer size is 0.
  bool outside = mLineCount < mSelection[0] || mLineCount > mSelection[2] || !mSamples ||
                 mLineCount >= (int64_t)mSamples->GetSize() * mOverlapping / std::max(mBufferSize, 1);
  if (outside || size <= 0) return false;
  double y0 = std::max(mSelection[1], 0.0);
  if (y0 >= size) y0 = size - 1;
  double y1 = mSelection[3];
  if (y1 >= size) y1 = size - 1;
  *lo = (int)std::floor(y0) + 1;
  *hi = y1 < 0 ? 0 : (int)std::floor(y1);
  return *lo < *hi;
}

// Serves both spectra and lines of doubles, so GetData shows what playback does. Zeroing
// everything below lo and from hi up leaves the passed bins untouched; without a selection both
// lengths are 0.
template <class T>
void SpectroEditFftObj2::ApplyMask(T* values, int size) const {
  int lo, hi;
  if (size <= 0) return;
  if (!PassBand(size, &lo, &hi)) {
    std::memset(static_cast<void*>(values), 0, sizeof(T) * size_t(size));
    return;
  }
  std::memset(static_cast<void*>(values), 0, sizeof(T) * size_t(lo));
  std::memset(static_cast<void*>(values + hi), 0, sizeof(T) * size_t(size - hi));
}

// Uses the current line count without advancing it, so the caller sets the line it wants masked
// first.
void SpectroEditFftObj2::GetData(const BASE_TypedBuf<double>& line, BASE_TypedBuf<double>* out) const {
  *out = line;
  ApplyMask(out->Get(), out->GetSize());
}
