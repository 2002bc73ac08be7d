/*
 * Stateless numeric helpers for sample, magnitude, phase and spectrum buffers: statistics,
 * resizing and shifting, polar conversion, decimation, fades, logarithmic axes and phase
 * unwrapping. Helpers that need memory for a result or a working copy report failure by returning
 * false, except RestoreFullSpectrum, which zeroes the spectrum instead. The in-place decimations
 * copy their input and call the two-buffer forms, the fades between two signals share FadeToward,
 * and both unwrapping functions rest on TurnsToReach.
 */
#include "dsp/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "dsp/polar.h"
#include "dsp/utilsimpl.h"

using namespace utilsimpl;

namespace {
// Turns of 2 pi that bring v to ref or above; 0 when ref <= v or when either
// is not finite (or the distance is beyond any phase).
double TurnsToReach(double v, double ref) {
  // Written as !(ref > v) so that a NaN on either side also ends here.
  if (!(ref > v) || !std::isfinite(v) || !std::isfinite(ref)) return 0.0;
  double turns = std::ceil((ref - v) / kTwoPi);
  // Beyond about 9e15 adding 1 to a double no longer changes it, and the correcting loop below
  // might not end; the cap stays well under that.
  if (turns > 1e15) return 0.0;
  if (turns < 1.0) turns = 1.0;
  while (v + turns * kTwoPi < ref) turns += 1.0;  // rounding of the division
  return turns;
}
}  // namespace

double Utils::ComputeAvg(const double* values, int n) {
  if (!values || n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += values[i];
  return sum / n;
}

double Utils::ComputeAbsAvg(const BASE_TypedBuf<double>& buf) {
  int n = buf.GetSize();
  if (n <= 0) return 0.0;
  const double* v = buf.Get();
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += std::fabs(v[i]);
  return sum / n;
}

double Utils::ComputeMaxAbs(const BASE_TypedBuf<double>& buf) {
  double m = 0.0;
  const double* v = buf.Get();
  for (int i = 0; i < buf.GetSize(); i++) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Values up to kZero in size pass as zero, and an empty buffer counts as all zero.
bool Utils::IsAllZero(const BASE_TypedBuf<double>& buf) {
  const double* v = buf.Get();
  for (int i = 0; i < buf.GetSize(); i++) {
    if (std::fabs(v[i]) > kZero) return false;
  }
  return true;
}

bool Utils::IsAllZero(const BASE_TypedBuf<BASE_FFT_COMPLEX>& buf) {
  const BASE_FFT_COMPLEX* v = buf.Get();
  for (int i = 0; i < buf.GetSize(); i++) {
    if (std::fabs(v[i].re) > kZero || std::fabs(v[i].im) > kZero) return false;
  }
  return true;
}

void Utils::FillAllZero(BASE_TypedBuf<double>* buf) { FillAllValue(buf, 0.0); }

void Utils::FillAllZero(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf) {
  if (buf->GetSize() > 0) memset(static_cast<void*>(buf->Get()), 0, sizeof(BASE_FFT_COMPLEX) * buf->GetSize());
}

void Utils::FillAllValue(BASE_TypedBuf<double>* buf, double v) {
  double* d = buf->Get();
  int n = buf->GetSize();
  for (int i = 0; i < n; i++) d[i] = v;
}

// Appends n values from src, or zeros for a null src; nothing for n <= 0.
template <class T>
static bool Append(BASE_TypedBuf<T>* buf, const T* src, int n) {
  return n <= 0 || buf->Add(src, n) != nullptr;
}

// Growing appends just the missing zeros and can fail; shrinking truncates and reports success,
// with a negative n taken as 0.
template <class T>
static bool ResizeZeroed(BASE_TypedBuf<T>* buf, int n) {
  int old = buf->GetSize();
  if (n > old) return Append(buf, static_cast<const T*>(nullptr), n - old);
  buf->Truncate(std::max(0, n));
  return true;
}

bool Utils::ResizeFillZeros(BASE_TypedBuf<double>* buf, int n) { return ResizeZeroed(buf, n); }
bool Utils::ResizeFillZeros(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf, int n) { return ResizeZeroed(buf, n); }

bool Utils::AppendValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& values) {
  return Append(buf, values.Get(), values.GetSize());
}

void Utils::ConsumeLeft(BASE_TypedBuf<double>* buf, int n) {
  if (n <= 0) return;
  int remain = buf->GetSize() - n;
  if (remain < 1) {
    buf->Clear();
    return;
  }
  // The two ranges may overlap, hence memmove: dropping 2 of 5 values moves the last 3 to the
  // front.
  memmove(buf->Get(), buf->Get() + n, sizeof(double) * remain);
  buf->Truncate(remain);
}

void Utils::ConsumeRight(BASE_TypedBuf<double>* buf, int n) {
  if (n > 0) buf->Truncate(std::max(0, buf->GetSize() - n));
}

void Utils::ConsumeLeft(std::vector<BASE_TypedBuf<double>>* bufs) {
  if (!bufs->empty()) bufs->erase(bufs->begin());
}

bool Utils::PadZerosLeft(BASE_TypedBuf<double>* buf, int n) {
  if (n <= 0) return true;
  int old = buf->GetSize();
  // The buffer grows at its end first, and its pointer is fetched afterwards because growing may
  // move the block. The old values then shift right by n and the front is cleared.
  if (!buf->Add(nullptr, n)) return false;
  double* d = buf->Get();
  memmove(d + n, d, sizeof(double) * old);
  memset(d, 0, sizeof(double) * n);
  return true;
}

bool Utils::PadZerosRight(BASE_TypedBuf<double>* buf, int n) { return Append<double>(buf, nullptr, n); }

// Overwrites without growing the buffer: 4 values put at index 6 of 8 lose their last 2, and an
// index past the end copies nothing.
void Utils::Replace(BASE_TypedBuf<double>* buf, int index, const BASE_TypedBuf<double>& values) {
  if (index < 0) return;
  int n = std::min(values.GetSize(), buf->GetSize() - index);
  if (n > 0) memmove(buf->Get() + index, values.Get(), sizeof(double) * n);
}

void Utils::AddValues(BASE_TypedBuf<double>* buf, double v) {
  double* d = buf->Get();
  for (int i = 0; i < buf->GetSize(); i++) d[i] += v;
}

void Utils::MultValues(BASE_TypedBuf<double>* buf, double v) {
  double* d = buf->Get();
  for (int i = 0; i < buf->GetSize(); i++) d[i] *= v;
}

void Utils::ClipMinMax(BASE_TypedBuf<double>* buf, double min, double max) {
  double* d = buf->Get();
  for (int i = 0; i < buf->GetSize(); i++) d[i] = std::min(max, std::max(min, d[i]));
}

// Rounds up, so 1000 gives 1024, and anything up to 1 gives 1. Doubling stops at 2^30 to avoid int
// overflow, so a larger n gets a result below itself.
int Utils::NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p <= INT_MAX / 2) p *= 2;
  return p;
}

bool Utils::ComplexToMagnPhase(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases,
                               const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum) {
  int n = spectrum.GetSize();
  if (!SizeBothTo(magns, phases, n)) return false;
  Polar::FromComplex(spectrum.Get(), magns->Get(), phases->Get(), n);
  return true;
}

bool Utils::MagnPhaseToComplex(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<double>& magns,
                               const BASE_TypedBuf<double>& phases) {
  int n = magns.GetSize();
  // True means that no allocation failed, not that anything was converted: with unequal lengths
  // the spectrum stays as it was.
  if (phases.GetSize() != n) return true;
  if (!SizeTo(spectrum, n)) return false;
  Polar::ToComplex(magns.Get(), phases.Get(), spectrum->Get(), n);
  return true;
}

// Keeps the allocation: the frame processors restore the full length right after.
void Utils::TakeHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum) { spectrum->Truncate(spectrum->GetSize() / 2, false); }

void Utils::RestoreFullSpectrum(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, int fullSize) {
  // Without memory for the full length, what is there is silenced, so no half spectrum is passed
  // on as valid data.
  if (!ResizeFillZeros(spectrum, fullSize)) return FillAllZero(spectrum);
  FillSecondFftHalf(spectrum);
}

void Utils::FillSecondFftHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum) {
  int n = spectrum->GetSize();
  if (n < 4) return;
  int h = n / 2;
  BASE_FFT_COMPLEX* s = spectrum->Get();
  // With n = 8, bins 5, 6 and 7 become the conjugates of bins 3, 2 and 1. This is the symmetry
  // that the spectrum of a real signal has; bin 0 has no partner and is left alone.
  for (int k = 1; k < h; k++) s[h + k] = BASE_FFT_COMPLEX{s[h - k].re, -s[h - k].im};
  s[h] = BASE_FFT_COMPLEX{0.0, 0.0};
}

// Maps minDB..0 dB to 0..1, so minDB must be negative: with -120, a level of -60 dB gives 60 / 120
// = 0.5. Amplitudes above 1 are not clamped and come out above 1.
double Utils::AmpToDBNorm(double a, double eps, double minDB) {
  double dB = std::fabs(a) > eps ? std::log(std::fabs(a)) * kLnToDB : minDB;
  return (std::max(minDB, dB) - minDB) / -minDB;
}

bool Utils::AmpToDBNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB) {
  return Generate(out, in.GetSize(), [&](int i) { return AmpToDBNorm(in.Get()[i], eps, minDB); });
}

bool Utils::DecimateValues(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor) {
  int n = in.GetSize();
  if (n == 0) return true;
  if (&in == out) return DecimateValues(out, factor);
  // PrepareDecimation may settle the call by itself: kFinished is then success, and any other
  // answer except kDecimate is failure.
  Decimation step = PrepareDecimation(out, in, factor);
  if (step != Decimation::kDecimate) return step == Decimation::kFinished;
  // The value farthest from zero, the first of equals.
  DecimateKeeping(out, in, factor, 0.0,
                  [](double kept, double v) { return std::fabs(v) > std::fabs(kept) ? v : kept; });
  return true;
}

// The copy keeps the input intact while buf is rewritten, and being a separate object it takes the
// two-buffer form past its aliasing test.
bool Utils::DecimateValues(BASE_TypedBuf<double>* buf, double factor) {
  BASE_TypedBuf<double> copy;
  return CopyInto(&copy, *buf) && DecimateValues(buf, copy, factor);
}

// Reduces a waveform to its outline: each finished span writes either the lowest or the highest
// value gathered. With factor 0.5, the samples 1, 3, -2, -4 give 1 and then -4, the sign change
// having sent the second point to the low side.
bool Utils::DecimateSamples(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor) {
  int n = in.GetSize();
  if (n == 0) return true;
  if (&in == out) return DecimateSamples(out, factor);
  Decimation step = PrepareDecimation(out, in, factor);
  if (step != Decimation::kDecimate) return step == Decimation::kFinished;
  int size = out->GetSize(), written = 0;
  const double* v = in.Get();
  double prev = v[0], lo = v[0], hi = v[0], last = 0.0, acc = 0.0;
  bool crossed = true;
  for (int i = 0; i < n && written < size; i++) {
    double x = v[i];
    if ((x > 0 && prev < 0) || (x < 0 && prev > 0)) crossed = true;
    acc += factor;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    if (DecimationSpanDone(acc)) {
      // After a sign change the outline swings to the other side.
      bool takeLow = crossed ? last >= 0 : last < 0;
      double point = takeLow ? lo : hi;
      // Just the extreme that was written restarts from the current sample; the other one carries
      // on into the next span.
      if (takeLow) {
        lo = x;
      } else {
        hi = x;
      }
      out->Get()[written++] = point;
      last = point;
      crossed = false;
      acc -= 1.0;
    }
    prev = x;
  }
  return true;
}

bool Utils::DecimateSamples(BASE_TypedBuf<double>* buf, double factor) {
  BASE_TypedBuf<double> copy;
  return CopyInto(&copy, *buf) && DecimateSamples(buf, copy, factor);
}

void Utils::DecimateStep(BASE_TypedBuf<double>* buf, int step) {
  if (step < 1) return;
  int n = buf->GetSize() / step;
  double* d = buf->Get();
  // Reading at k * step is never behind writing at k, so the front-to-back pass is correct in
  // place. Ten values at step 4 keep those at 0 and 4; the incomplete last group is dropped.
  for (int k = 0; k < n; k++) d[k] = d[k * step];
  buf->Truncate(n);
}

void Utils::Fade(BASE_TypedBuf<double>* buf, double start, double end, bool fadeIn) {
  Fade(buf->Get(), buf->GetSize(), start, end, fadeIn);
}

void Utils::Fade(double* values, int n, double start, double end, bool fadeIn) {
  if (!values) return;
  for (int i = 0; i < n; i++) {
    double t = Ramp(i, n - 1, start, end);
    values[i] *= fadeIn ? t : 1.0 - t;
  }
}

namespace {
// Cross-fades a toward b over the part from .. to (fractions of n) of a.
void FadeToward(double* a, const double* b, int n, double start, double end, bool fadeIn, double from, double to) {
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  for (int i = static_cast<int>(from * n); i < static_cast<int>(to * n); i++) {
    double t = utilsimpl::Ramp(i, n - 1, start, end);
    a[i] = fadeIn ? a[i] * (1.0 - t) + b[i] * t : a[i] * t + b[i] * (1.0 - t);
  }
}
}  // namespace

void Utils::Fade(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other, double start, double end, bool fadeIn,
                 double from, double to) {
  int n = buf->GetSize();
  // A shorter other would be read past its end, so buf is then left unchanged.
  if (other.GetSize() < n) return;
  FadeToward(buf->Get(), other.Get(), n, start, end, fadeIn, from, to);
}

void Utils::DoubleFade(double* values, const double* other, int n, double start, double end) {
  if (!values || !other || n <= 0) return;
  if (values == other) return;
  // The first half blends toward other and the second, with the mirrored ramp, back to values:
  // 0.1..0.4 is answered by 0.6..0.9. Both halves truncate 0.5 * n alike, so no sample is blended
  // twice or missed.
  FadeToward(values, other, n, start, end, true, 0.0, 0.5);
  FadeToward(values, other, n, 1.0 - end, 1.0 - start, false, 0.5, 1.0);
}

// Keeps 0 and max in place and bends what lies between: with max 1 and k 3.5, 0.5 becomes about
// 0.148. LogScaleNormInv solves the same equation for x and takes 0.148 back to 0.5. k must not be
// 0.
double Utils::LogScaleNorm(double x, double max, double k) {
  return (std::exp(x / max * k) - 1.0) / (std::exp(k) - 1.0) * max;
}

double Utils::LogScaleNormInv(double y, double max, double k) {
  return std::log(y / max * (std::exp(k) - 1.0) + 1.0) / k * max;
}

namespace {
// Index of the old axis that row i of n shows on the warped axis.
int LogScaleIndex(int i, int n, double k) {
  double pos = (std::exp(i * k / n) - 1.0) * (n / (std::exp(k) - 1.0));
  // Converting a NaN or infinity to int is undefined, so such positions fall back to index 0.
  return std::isfinite(pos) ? static_cast<int>(std::clamp(pos, 0.0, double(n - 1))) : 0;
}
}  // namespace

bool Utils::LogScaleX(BASE_TypedBuf<double>* buf, double k) {
  int n = buf->GetSize();
  BASE_TypedBuf<double> copy;
  // Rows read from other positions, which may already have been overwritten in buf, so the old
  // values come from a copy.
  if (!CopyInto(&copy, *buf)) return false;
  for (int i = 0; i < n; i++) buf->Get()[i] = copy.Get()[LogScaleIndex(i, n, k)];
  return true;
}

bool Utils::LogScaleXMax(BASE_TypedBuf<double>* buf, double k) {
  int n = buf->GetSize();
  BASE_TypedBuf<double> copy;
  // LogScaleIndex needs at least one row, since its clamp runs from 0 to n - 1.
  if (n == 0) return true;
  if (!CopyInto(&copy, *buf)) return false;
  const double* v = copy.Get();
  int j = LogScaleIndex(0, n, k);
  for (int i = 0; i < n; i++) {
    int next = i + 1 < n ? LogScaleIndex(i + 1, n, k) : n;
    double m = v[j];
    // Takes in the old rows that plain index picking would skip, so narrow peaks survive. With n =
    // 100 and k = 3.5, row 98 covers old rows 93 to 95 and row 99 the rest.
    for (int q = j + 1; q < next; q++) m = std::max(m, v[q]);
    buf->Get()[i] = m;
    j = next < n ? next : n - 1;
  }
  return true;
}

// Places a linear position on a decibel axis with the same ends: between 20 and 20000, x = 0.5 is
// 10010 and lands at about 0.90. The limits must be nonzero and differ in size.
double Utils::NormalizedXTodB(double x, double minX, double maxX) {
  double v = minX + (maxX - minX) * x;
  if (v > 0) v = 20.0 * std::log10(v);
  double lo = 20.0 * std::log10(std::fabs(minX)), hi = 20.0 * std::log10(std::fabs(maxX));
  return (v - lo) / (hi - lo);
}

// Amplitudes under kZero sit at minDB, which gives 0 and avoids the logarithm of zero. Nothing is
// clamped, so levels outside the range leave 0..1.
double Utils::NormalizedYTodB(double y, double minDB, double maxDB) {
  double dB = std::fabs(y) < kZero ? minDB : 20.0 * std::log10(std::fabs(y));
  return (dB - minDB) / (maxDB - minDB);
}

void Utils::GetMinMaxFreqAxisValues(double* minFreq, double* maxFreq, int bufferSize, double sampleRate) {
  *minFreq = sampleRate / bufferSize;
  *maxFreq = (bufferSize / 2) * sampleRate / bufferSize;
}

// Makes the phases non-decreasing by adding whole turns, each correction carrying over to the
// later values through offset. 3, -3, 1 becomes 3, 3.283, 7.283: the second value needs one turn,
// and the third needs no more than that.
void Utils::UnwrapPhases(BASE_TypedBuf<double>* phases) {
  int n = phases->GetSize();
  if (n == 0) return;
  double* p = phases->Get();
  double ref = p[0];
  // A negative start is lifted by whole turns to 0 or above, so -1 begins at about 5.283.
  if (ref < 0) ref += TurnsToReach(ref, 0.0) * kTwoPi;
  double offset = 0.0;
  for (int i = 0; i < n; i++) {
    double v = p[i] + offset;
    // Values that are not finite stay in place and do not disturb the reference; if the first one
    // is such, the first finite value takes over as reference.
    if (!std::isfinite(v)) continue;
    if (!std::isfinite(ref)) ref = v;
    double turns = TurnsToReach(v, ref);
    v += turns * kTwoPi;
    offset += turns * kTwoPi;
    p[i] = v;
    ref = v;
  }
}

// A phase already at or above ref is unchanged; 0.5 with ref 10 gains two turns and becomes about
// 13.066.
void Utils::FindNextPhase(double* phase, double ref) { *phase += TurnsToReach(*phase, ref) * kTwoPi; }

// The result points into path and lives as long as it does. A path without a dot gives null, one
// ending in a dot an empty string.
const char* Utils::GetFileExtension(const char* path) {
  if (!path) return nullptr;
  const char* dot = strrchr(path, '.');
  return dot ? dot + 1 : nullptr;
}

// Also a pointer into path, which is returned whole when it has no slash.
const char* Utils::GetFileName(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}
