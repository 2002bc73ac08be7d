// Utils: spectral, phase, window, envelope and frequency-axis operations
// beyond the engine's working set.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/value.h"
#include "dsp/histograms.h"
#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

using namespace utilsimpl;

namespace {

using Buf = BASE_TypedBuf<double>;
using Spectrum = BASE_TypedBuf<BASE_FFT_COMPLEX>;

constexpr double kPi = kTwoPi / 2;

// Phase step from a to b raised by whole turns into [0, 2 pi); 0 when
// either is not finite.
double PhaseStep(double a, double b) {
  // fmod keeps the sign of b - a, so a negative remainder needs one more turn: a step of -pi/2
  // becomes 3 pi/2.
  double d = std::fmod(b - a, kTwoPi);
  if (!std::isfinite(d)) return 0.0;
  return d < 0 ? d + kTwoPi : d;
}

// Sample position 0 .. n (not reached) that bin i's phase step stands for.
double SamplePosition(const Buf& phases, int i) {
  if (i == 0) return 0.0;
  int n = phases.GetSize();
  // A step of pi/2 with n = 8 gives position 2. The cap matters when a tiny negative step plus a
  // whole turn rounds to 2 pi: the position would then be n, one past the last valid index.
  return std::min(PhaseStep(phases.Get()[i - 1], phases.Get()[i]) * n / kTwoPi, std::nextafter(double(n), 0.0));
}

// A position on an axis of h + 1 rows: negative or undefined positions
// become 0, positions above h - 1 become h.
double AxisPos(double pos, int h) {
  if (!(pos > 0)) return 0.0;
  // With h = 512, a position of 511.5 becomes 512, so a table indexed by the result needs h + 1
  // rows.
  return pos > h - 1 ? h : pos;
}

int AxisId(double pos, int h) { return static_cast<int>(AxisPos(pos, h)); }

// In the sample order of the bins' positions: forward permutation, f, back.
template <class F>
bool InSampleOrder(Buf* magns, const Buf& phases, F f) {
  BASE_TypedBuf<int> ids;
  // Failure is reported before magns is touched. The same ids serve both permutations below, so f
  // must not change the length of magns.
  if (!Utils::FftIdsToSamplesIds(phases, &ids)) return false;
  Utils::Permute(magns, ids, true);
  f();
  Utils::Permute(magns, ids, false);
  return true;
}

// Runs of missing values become lines between their defined neighbours; a
// leading run starts at startValue (extend: the last defined value), a
// trailing run heads for endValue (extend: holds the last defined value).
// Without any defined value everything becomes startValue.
void FillGaps(double* v, int n, double undefined, double startValue, bool extend, double endValue) {
  // A value counts as defined only when it is greater than the marker, so the marker must lie
  // below all real data.
  int first = -1, last = -1;
  for (int i = 0; i < n; i++) {
    if (v[i] > undefined) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) {
    for (int i = 0; i < n; i++) v[i] = startValue;
    return;
  }
  double s = extend ? v[last] : startValue;
  // With s = 0 and v[2] = 4 as the first defined value, rows 0 and 1 become 0 and 2. When the
  // first value is defined the loop does not run, so there is no division by zero.
  for (int i = 0; i < first; i++) v[i] = s + (v[first] - s) * i / first;
  double e = extend ? v[last] : endValue;
  // The last row lands exactly on e: with n = 5, v[2] = 4 and e = 0, rows 3 and 4 become 2 and 0.
  for (int i = last + 1; i < n; i++) v[i] = v[last] + (e - v[last]) * (i - last) / (n - 1 - last);
  // Each round joins two neighbouring defined values, so 1 and 4 three rows apart get 2 and 3
  // between them. The inner search needs no bound because v[last] is defined and stops it.
  for (int a = first, b; a < last; a = b) {
    b = a + 1;
    while (v[b] <= undefined) b++;
    for (int i = a + 1; i < b; i++) v[i] = v[a] + (v[b] - v[a]) * (i - a) / (b - a);
  }
}

// *out = |samples| smoothed over n factor values (as they are when that
// window is too small or too large); false (out as it was) without memory.
bool SmoothedMagnitudes(const Buf& samples, double smoothFactor, Buf* out) {
  Buf a, smooth;
  if (!CopyInto(&a, samples)) return false;
  Utils::ComputeAbs(&a);
  // The window length is truncated: 1000 samples with a factor of 0.01 give 10 values, and 50
  // samples give 0, which leaves the magnitudes unsmoothed.
  int n = a.GetSize(), window = static_cast<int>(n * smoothFactor);
  if (window >= 2 && window <= n && !CMA2Smoother::ProcessOne(a, &smooth, window)) return false;
  *out = window >= 2 && window <= n ? std::move(smooth) : std::move(a);
  return true;
}

// Running extreme over width values from width / 2 before each position.
template <class F>
bool RunningExtreme(Buf* buf, int width, double init, F better) {
  int n = buf->GetSize();
  Buf old;
  if (width <= 0) return true;
  // The search reads a copy, because results already written to buf would otherwise feed into the
  // windows of later positions.
  if (!CopyInto(&old, *buf)) return false;
  for (int i = 0; i < n; i++) {
    double m = init;
    // Width 3 at i = 5 covers 4 to 6, and width 4 covers 3 to 6, so an even width reaches one
    // further back than forward. At the ends the range shrinks but still contains i.
    int from = std::max(0, i - width / 2), to = std::min(n, i - width / 2 + width);
    for (int j = from; j < to; j++) m = better(old.Get()[j], m) ? old.Get()[j] : m;
    buf->Get()[i] = m;
  }
  return true;
}

// out: fill except at strict local extrema (outside neighbours count as edge).
template <class F>
bool KeepExtrema(const Buf& in, Buf* out, double edge, double fill, F beats) {
  Buf src;  // out may be in
  if (!CopyInto(&src, in)) return false;
  int n = src.GetSize();
  return Generate(out, n, [&](int i) {
    // Neighbours are read from the copy, so out may be the same buffer. On a plateau neither of
    // two equal values beats the other, so both become fill.
    double l = i > 0 ? src.Get()[i - 1] : edge, r = i < n - 1 ? src.Get()[i + 1] : edge, v = src.Get()[i];
    return beats(v, l) && beats(v, r) ? v : fill;
  });
}

// Sorts (x, y) pairs by ascending x; ys may be empty.
bool SortPairs(Buf* xs, Buf* ys) {
  int n = xs->GetSize();
  // A ys of another length is left as it was, while xs is still sorted.
  bool withY = ys && ys->GetSize() == n;
  Buf x, y;
  if (!CopyInto(&x, *xs) || (withY && !CopyInto(&y, *ys))) return false;
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices instead of values lets one order move both lists together, and the stable sort
  // keeps pairs with equal x in their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Value::IsGreater(Value{x.Get()[a]}, Value{x.Get()[b]}); });
  for (int i = 0; i < n; i++) {
    xs->Get()[i] = x.Get()[order[i]];
    if (withY) ys->Get()[i] = y.Get()[order[i]];
  }
  return true;
}

// Values of `in` at the positions pos(i) of n rows, fill where pos lies
// outside 0..n-1 (or is not a number).
template <class F>
bool Resample(Buf* out, const Buf& in, double fill, F pos) {
  Buf src;  // out may be in
  if (!CopyInto(&src, in)) return false;
  int n = src.GetSize();
  return Generate(out, n, [&](int i) {
    double p = pos(i);
    return p >= 0 && p <= n - 1 ? InterpAt(src.Get(), n, p) : fill;
  });
}

}  // namespace

// ---- FFT bins and frequencies.

double Utils::FftBinToFreq(int bin, int numBins, double sampleRate) {
  // Here numBins is the full transform length: bin 256 of 1024 at 48000 Hz is 12000 Hz. Bins above
  // the half give -1.
  return bin > numBins / 2 ? -1.0 : bin * sampleRate / numBins;
}

double Utils::FftBinToFreq2(int bin, int numBins, double sampleRate) {
  // Here numBins counts only the bins up to Nyquist: bin 256 of 512 at 48000 Hz is 12000 Hz.
  return bin > numBins ? -1.0 : bin * sampleRate / (2.0 * numBins);
}

int Utils::FreqToFftBin(double freq, int numBins, double sampleRate, double* t) {
  // Rounding to ten decimals keeps a frequency that lies on a bin from being truncated to the bin
  // below when the division comes out a hair too small.
  double q = std::round(numBins * freq / sampleRate * 1e10) * 1e-10;
  // The negated test also catches NaN and infinity, whose conversion to int would be undefined.
  if (!(std::fabs(q) < INT_MAX)) q = 0;  // no bin for that frequency
  int bin = static_cast<int>(q);
  // t is the distance past the bin in bin widths: with 10 bins at 1000 Hz, 250 Hz gives bin 2 and
  // t = 0.5. It uses the unrounded frequency, so it can be slightly negative just below a bin.
  if (t) *t = (freq - bin * sampleRate / numBins) / (sampleRate / numBins);
  return bin;
}

bool Utils::FftFreqs(Buf* freqs, int numBins, double sampleRate) {
  // The list starts at 0 Hz and ends one step short of Nyquist: 4 bins at 8000 Hz give 0, 1000,
  // 2000 and 3000.
  return Generate(freqs, numBins, [&](int i) { return i * sampleRate / (2.0 * numBins); });
}

// The lowest frequency is that of bin 2, the highest that of the last bin
// below Nyquist.
void Utils::MinMaxFftBinFreq(double* minFreq, double* maxFreq, int numBins, double sampleRate) {
  *minFreq = sampleRate / (numBins / 2);
  *maxFreq = (numBins / 2 - 1) * sampleRate / numBins;
}

// ---- Single values and whole spectra.

void Utils::ComplexToMagnPhase(BASE_FFT_COMPLEX c, double* magn, double* phase) {
  *magn = std::sqrt(c.re * c.re + c.im * c.im);
  *phase = std::atan2(c.im, c.re);
}

void Utils::MagnPhaseToComplex(BASE_FFT_COMPLEX* c, double magn, double phase) {
  *c = BASE_FFT_COMPLEX{magn * std::cos(phase), magn * std::sin(phase)};
}

bool Utils::ComplexToMagn(Buf* magns, const Spectrum& spectrum) {
  // The conversion yields both parts at once, so the phases go to a local buffer and are dropped.
  Buf phases;
  return ComplexToMagnPhase(magns, &phases, spectrum);
}

bool Utils::ComplexToPhase(Buf* phases, const Spectrum& spectrum) {
  Buf magns;
  return ComplexToMagnPhase(&magns, phases, spectrum);
}

// Adds two spectra as complex numbers, since magnitudes alone do not add: two bins of magnitude 1
// with phases 0 and pi cancel to about 0. The sum replaces magns and phases, and differing lengths
// leave them unchanged.
void Utils::ComplexSum(Buf* magns, Buf* phases, const Buf& magns2, Buf& phases2) {
  int n = magns->GetSize();
  if (phases->GetSize() != n || magns2.GetSize() != n || phases2.GetSize() != n) return;
  for (int i = 0; i < n; i++) {
    BASE_FFT_COMPLEX a, b;
    MagnPhaseToComplex(&a, magns->Get()[i], phases->Get()[i]);
    MagnPhaseToComplex(&b, magns2.Get()[i], phases2.Get()[i]);
    ComplexToMagnPhase(BASE_FFT_COMPLEX{a.re + b.re, a.im + b.im}, &magns->Get()[i], &phases->Get()[i]);
  }
}

void Utils::TakeHalf(Buf* buf) { buf->Truncate(buf->GetSize() / 2); }

bool Utils::TakeHalf(Spectrum* out, const Spectrum& in) { return SetValues(out, in.Get(), in.GetSize() / 2); }

void Utils::FillSecondFftHalf(Buf* buf) {
  int n = buf->GetSize();
  // Shorter buffers have no bin between 0 and the middle that could be mirrored usefully, so they
  // stay as they are.
  if (n < 4) return;
  int h = n / 2;
  double* d = buf->Get();
  // With n = 8, values 3, 2 and 1 are copied to 5, 6 and 7. The middle value 4 has no partner and
  // is zeroed below, and value 0 is kept.
  for (int k = 1; k < h; k++) d[h + k] = d[h - k];
  d[h] = 0.0;
}

void Utils::NormalizeFftValues(Buf* buf) {
  int n = buf->GetSize();
  if (n < 2) return;
  // The mean leaves out the first value but includes the last one, which is read before both are
  // overwritten.
  double mean = ComputeAvg(buf->Get() + 1, n - 1);
  buf->Get()[0] = buf->Get()[n - 1] = mean;
}

bool Utils::ComputeDiff(Spectrum* out, const Spectrum& a, const Spectrum& b) {
  // A shorter b counts as success and leaves out untouched, so true does not prove that out was
  // written. Surplus values of a longer b are ignored.
  if (b.GetSize() < a.GetSize()) return true;
  return Generate(out, a.GetSize(), [&](int i) {
    return BASE_FFT_COMPLEX{b.Get()[i].re - a.Get()[i].re, b.Get()[i].im - a.Get()[i].im};
  });
}

bool Utils::ComputeDiff(Spectrum* out, const std::vector<BASE_FFT_COMPLEX>& a, const std::vector<BASE_FFT_COMPLEX>& b) {
  if (b.size() < a.size()) return true;
  return Generate(out, int(a.size()), [&](int i) { return BASE_FFT_COMPLEX{b[i].re - a[i].re, b[i].im - a[i].im}; });
}

bool Utils::Interp(Spectrum* out, const Spectrum* a, const Spectrum* b, double t) {
  // Null inputs and a shorter b are treated as nothing to do: the result is true and out keeps its
  // content.
  if (!a || !b || b->GetSize() < a->GetSize()) return true;
  return Generate(out, a->GetSize(), [&](int i) {
    BASE_FFT_COMPLEX x = a->Get()[i], y = b->Get()[i];
    return BASE_FFT_COMPLEX{Interp(x.re, y.re, t), Interp(x.im, y.im, t)};
  });
}

// ---- Phases.

double Utils::DomainAtan2(double y, double x) {
  // A zero y gives 0 for negative x too, where atan2 would give pi or -pi.
  if (y == 0) return 0.0;
  if (x == 0) return y > 0 ? kPi / 2 : -kPi / 2;
  return std::atan2(y, x);
}

double Utils::MapToPi(double phase) {
  // fmod leaves less than one turn either way, so a single correction is enough. The result lies
  // above -pi and up to pi: 3 pi/2 becomes -pi/2, and -pi becomes pi.
  double p = std::fmod(phase, kTwoPi);
  if (p <= -kPi) p += kTwoPi;
  if (p > kPi) p -= kTwoPi;
  return p;
}

void Utils::MapToPi(Buf* phases) {
  for (int i = 0; i < phases->GetSize(); i++) phases->Get()[i] = MapToPi(phases->Get()[i]);
}

bool Utils::FftIdsToSamplesIds(const Buf& phases, BASE_TypedBuf<int>* ids) {
  // Truncation can send several bins to the same sample, so the ids need not all differ.
  return Generate(ids, phases.GetSize(), [&](int i) { return static_cast<int>(SamplePosition(phases, i)); });
}

bool Utils::FftIdsToSamplesIdsFloat(const Buf& phases, Buf* ids) {
  return Generate(ids, phases.GetSize(), [&](int i) { return SamplePosition(phases, i); });
}

bool Utils::FftIdsToSamplesIdsSym(const Buf& phases, BASE_TypedBuf<int>* ids) {
  int n = phases.GetSize();
  // The doubled position wraps around at n: with n = 8, position 5 becomes 10 and then 2. Doubling
  // comes before truncation, so 2.5 gives 5 and not 4.
  return Generate(ids, n, [&](int i) { return static_cast<int>(SamplePosition(phases, i) * 2) % n; });
}

bool Utils::SamplesIdsToFftIds(const Buf& phases, BASE_TypedBuf<int>* ids) {
  BASE_TypedBuf<int> positions;
  if (!FftIdsToSamplesIds(phases, &positions) || !SetValues<int>(ids, nullptr, phases.GetSize())) return false;
  // Bin 0 and bins at position 0 are skipped. When several bins fall on one sample the highest bin
  // wins, because later writes replace earlier ones.
  for (int i = 1; i < positions.GetSize(); i++) {
    int p = positions.Get()[i];
    if (p > 0) ids->Get()[p] = i;
  }
  return true;
}

bool Utils::ComputeTimeDelays(Buf* delays, const Buf& phasesA, const Buf& phasesB, double sampleRate) {
  if (phasesA.GetSize() != phasesB.GetSize()) return true;
  Buf a, b;
  // A delay is positive when B lies later than A: positions 2 and 5 at 48000 Hz give 3 / 48000 s.
  // The fractional positions are used so that delays below one sample survive.
  return FftIdsToSamplesIdsFloat(phasesA, &a) && FftIdsToSamplesIdsFloat(phasesB, &b) &&
         Zip(delays, a, b, [sampleRate](double x, double y) { return (y - x) / sampleRate; });
}

bool Utils::PolarToCartesian(const Buf& magns, const Buf& phases, Buf* x, Buf* y) {
  int n = phases.GetSize();
  // Surplus magnitudes are ignored, but too few mean nothing is done, and the call still returns
  // true.
  if (magns.GetSize() < n) return true;
  Buf m, p;  // x or y may be an input
  if (!CopyInto(&m, magns) || !CopyInto(&p, phases) || !SizeBothTo(x, y, n)) return false;
  for (int i = 0; i < n; i++) {
    x->Get()[i] = m.Get()[i] * std::cos(p.Get()[i]);
    y->Get()[i] = m.Get()[i] * std::sin(p.Get()[i]);
  }
  return true;
}

bool Utils::PhasesPolarToCartesian(const Buf& phases, const Buf* magns, Buf* x, Buf* y) {
  Buf p, m;
  if (!CopyInto(&p, phases)) return false;
  MapToPi(&p);
  // Without magnitudes, or with an empty list, a magnitude of 1 is used, which puts the points on
  // the unit circle.
  bool given = magns && magns->GetSize() > 0;
  if (!(given ? CopyInto(&m, *magns) : ResizeFillValue(&m, p.GetSize(), 1.0))) return false;
  return PolarToCartesian(m, p, x, y);
}

// Both results come from the old values.
void Utils::CartesianToPolarFlat(Buf* x, Buf* y) {
  if (x->GetSize() != y->GetSize()) return;
  for (int i = 0; i < x->GetSize(); i++) {
    double a = x->Get()[i], b = y->Get()[i];
    // The angles 0, pi/2 and pi become -1, 0 and 1, so the upper half plane fills -1 to 1. Points
    // below the x axis go under -1: an angle of -pi/2 gives -2.
    x->Get()[i] = (std::atan2(b, a) / kPi - 0.5) * 2.0;
    y->Get()[i] = std::sqrt(a * a + b * b);
  }
}

void Utils::PolarToCartesianFlat(Buf* x, Buf* y) {
  if (x->GetSize() != y->GetSize()) return;
  for (int i = 0; i < x->GetSize(); i++) {
    // This undoes the mapping of CartesianToPolarFlat: -1, 0 and 1 become 0, pi/2 and pi. Angle
    // and radius are both read before x and y are overwritten.
    double angle = (x->Get()[i] + 1.0) * 0.5 * kPi, r = y->Get()[i];
    x->Get()[i] = r * std::cos(angle);
    y->Get()[i] = r * std::sin(angle);
  }
}

// ---- Windows.

void Utils::ApplyWindow(Buf* buf, const Buf& window) {
  if (window.GetSize() == buf->GetSize()) MultValues(buf, window);
}

void Utils::ApplyWindowRescale(Buf* buf, const Buf& window) {
  int n = buf->GetSize(), w = window.GetSize();
  if (w == 0) return;
  for (int i = 0; i < n; i++) {
    // The window is stretched by taking the entry at or before the scaled position: 4 entries over
    // 8 values give entry 2 for i = 5. The cap guards against rounding up to w.
    int j = std::min(w - 1, static_cast<int>(double(w) / n * i));
    buf->Get()[i] *= window.Get()[j];
  }
}

bool Utils::ApplyWindowFft(Buf* magns, const Buf& phases, const Buf& window) {
  int n = magns->GetSize();
  if (phases.GetSize() != n || window.GetSize() != n) return true;
  // The window applies to time, so the magnitudes are first put into the sample order derived from
  // the phases, multiplied, and then put back.
  if (!InSampleOrder(magns, phases, [&] { ApplyWindow(magns, window); })) return false;
  // The gain of 2 is fixed and does not depend on the window passed in.
  MultValues(magns, 2.0);
  return true;
}

void Utils::UnapplyWindow(Buf* buf, const Buf& window, int first) {
  int n = buf->GetSize();
  if (window.GetSize() != n || n == 0) return;
  first = std::max(0, first);
  // The peak is taken before the division so that the result can be scaled back to the same level
  // at the end.
  double peak = ComputeMaxAbs(*buf);
  int edge = first;  // length of each edge zone
  for (int i = first; i <= n - first - 1; i++) {
    if (window.Get()[i] > 1e-6) {
      buf->Get()[i] /= window.Get()[i];
    } else {
      // A window value too small to divide by widens both edge zones until they cover it: i = 3 in
      // a long buffer makes edge at least 4. Counting from the nearer end keeps the zones
      // symmetric.
      edge = std::max(edge, std::min(i, n - 1 - i) + 1);
    }
  }
  // When the edge zones would meet, the method stops here: the divisions already made stay, but no
  // edge is filled and the peak is not restored.
  if (edge >= n / 2) return;
  for (int i = 0; i < edge; i++) {
    // Each edge zone takes the nearest value inside it, which was divided by a usable window
    // value. This holds the level flat where the window was close to 0.
    buf->Get()[i] = buf->Get()[edge];
    buf->Get()[n - 1 - i] = buf->Get()[n - 1 - edge];
  }
  double now = ComputeMaxAbs(*buf);
  // After scaling, the largest absolute value equals the one before the division. A silent buffer
  // is left alone, as there is no peak to divide by.
  if (now > 0) MultValues(buf, peak / now);
}

bool Utils::UnapplyWindowFft(Buf* magns, const Buf& phases, const Buf& window, int first) {
  int n = magns->GetSize();
  if (phases.GetSize() != n || window.GetSize() != n) return true;
  if (!InSampleOrder(magns, phases, [&] { UnapplyWindow(magns, window, first); })) return false;
  MultValues(magns, 8.0);
  return true;
}

bool Utils::ApplyInverseWindow(Buf* magns, const Buf& phases, const Buf& window, const Buf* windowFft) {
  int n = magns->GetSize();
  if (phases.GetSize() != n || window.GetSize() != n || (windowFft && windowFft->GetSize() != n)) return true;
  BASE_TypedBuf<int> ids;
  if (!FftIdsToSamplesIds(phases, &ids)) return false;
  for (int i = 0; i < n; i++) {
    // The bins stay in place and only look up the window at their sample position, which
    // SamplePosition keeps below n.
    int p = ids.Get()[i];
    double w = window.Get()[p];
    // Window values up to 0.001 mute the bin instead of dividing, which keeps the inverse below
    // 1000.
    double gain = w > 0.001 ? 1.0 / w : 0.0;
    if (windowFft) gain *= std::fabs(windowFft->Get()[p]);
    // Magnitudes up to 1e-6 are left as they are, even where the gain is 0, so numeric noise is
    // not raised.
    if (magns->Get()[i] > 1e-6) magns->Get()[i] *= gain;
  }
  return true;
}

// The spectrum keeps its size: writing it back cannot fail.
bool Utils::ApplyInverseWindow(Spectrum* spectrum, const Buf& window, const Buf* windowFft) {
  Buf magns, phases;
  // The steps run in order and stop at the first failure, so the spectrum is written only after
  // the inverse window has been applied to its magnitudes.
  return ComplexToMagnPhase(&magns, &phases, *spectrum) && ApplyInverseWindow(&magns, phases, window, windowFft) &&
         MagnPhaseToComplex(spectrum, magns, phases);
}

bool Utils::ApplyWindowMin(Buf* buf, int width) {
  // The start value lies above ordinary samples, so the first one in the window replaces it; the
  // maximum below mirrors this with -1e16.
  return RunningExtreme(buf, width, 1e16, [](double v, double m) { return v < m; });
}

bool Utils::ApplyWindowMax(Buf* buf, int width) {
  return RunningExtreme(buf, width, -1e16, [](double v, double m) { return v > m; });
}

// ---- Envelopes, smoothing and peaks.

bool Utils::ComputeEnvelope(const Buf& samples, Buf* env, bool extendBounds) {
  Buf s;  // env may be samples
  if (!CopyInto(&s, samples)) return false;
  int n = s.GetSize();
  const double* v = s.Get();
  int firstCross = -1, lastCross = -1;
  for (int i = 1; i < n; i++) {
    if ((v[i] > 0 && v[i - 1] < 0) || (v[i] < 0 && v[i - 1] > 0)) {
      if (firstCross < 0) firstCross = i;
      lastCross = i;
    }
  }
  // Magnitudes cannot be negative, so -1 can mark the places without a peak until FillGaps
  // replaces them.
  if (!ResizeFillValue(env, n, -1.0)) return false;
  // Peaks are searched only between the first and the last sign change, which also keeps i - 1 and
  // i + 1 inside the buffer. Without a sign change no peak is set and the whole envelope becomes
  // 0.
  for (int i = std::max(1, firstCross); firstCross >= 0 && i < lastCross; i++) {
    double a = std::fabs(v[i]);
    if (a >= std::fabs(v[i - 1]) && a >= std::fabs(v[i + 1])) env->Get()[i] = a;
  }
  FillGaps(env->Get(), n, -1.0, 0.0, extendBounds, 0.0);
  return true;
}

bool Utils::ComputeEnvelopeSmooth(const Buf& samples, Buf* env, double smoothFactor, bool extendBounds) {
  Buf smooth;
  if (!SmoothedMagnitudes(samples, smoothFactor, &smooth)) return false;
  for (int i = 0; i < smooth.GetSize(); i++) {
    // The smoothed magnitudes get the signs of the samples back, because ComputeEnvelope looks for
    // sign changes and would find none in absolute values.
    if (samples.Get()[i] < 0) smooth.Get()[i] = -smooth.Get()[i];
  }
  return ComputeEnvelope(smooth, env, extendBounds);
}

// Scaled to the peak of the samples.
bool Utils::ComputeEnvelopeSmooth2(const Buf& samples, Buf* env, double smoothFactor) {
  double peak = ComputeMaxAbs(samples);
  Buf smooth;
  if (!SmoothedMagnitudes(samples, smoothFactor, &smooth)) return false;
  double max = ComputeMax(smooth);
  // Smoothing lowers the peak, and this scaling restores it. For a nearly silent input it is
  // skipped to avoid dividing by almost 0.
  if (max > 1e-15) MultValues(&smooth, peak / max);
  *env = std::move(smooth);
  return true;
}

void Utils::ZeroBoundEnvelope(Buf* env) {
  int n = env->GetSize();
  if (n > 0) env->Get()[0] = env->Get()[n - 1] = 0.0;
}

void Utils::CorrectEnvelope(Buf* samples, const Buf& env, const Buf& targetEnv) {
  int n = samples->GetSize();
  if (env.GetSize() != n || targetEnv.GetSize() != n) return;
  for (int i = 0; i < n; i++) {
    double e = env.Get()[i], t = targetEnv.Get()[i];
    double gain = e > 1e-15 && t > 1e-15 ? e / t : 0.0;
    samples->Get()[i] = std::clamp(samples->Get()[i] * gain, -1.0, 1.0);
  }
}

int Utils::GetEnvelopeShift(const Buf& env0, const Buf& env1, int precision) {
  int shift = FindMaxIndex(env1) - FindMaxIndex(env0);
  // The shift is rounded to the nearest multiple of precision: 7 with precision 4 is 1.75 steps,
  // which rounds to 2 and gives 8. A positive shift means the peak of env1 comes later.
  if (precision >= 2) shift = static_cast<int>(std::round(double(shift) / precision)) * precision;
  return shift;
}

void Utils::FillMissingValues(Buf* buf, bool extendBounds, double undefined) {
  int n = buf->GetSize();
  // The last value is read before any gap is filled. If it is missing itself, a trailing run heads
  // for whatever number marks it, unless extendBounds holds the last defined value.
  if (n > 0) FillGaps(buf->Get(), n, undefined, 0.0, extendBounds, buf->Get()[n - 1]);
}

void Utils::FillMissingValues2(Buf* buf, bool extendBounds, double undefined) {
  int n = buf->GetSize();
  // Unlike FillMissingValues, a leading run starts at the marker value instead of 0, and a buffer
  // with no defined value is filled with the marker.
  if (n > 0) FillGaps(buf->Get(), n, undefined, undefined, extendBounds, buf->Get()[n - 1]);
}

bool Utils::SmoothDataWin(Buf* out, const Buf& in, const Buf& window) {
  Buf src;  // out may be in
  if (!CopyInto(&src, in)) return false;
  int n = src.GetSize(), w = window.GetSize();
  return Generate(out, n, [&](int i) {
    double sum = 0.0, weights = 0.0;
    for (int j = 0; j < w; j++) {
      int k = i + j - w / 2;
      // The window is centred on i, and the part that hangs over an end is skipped.
      if (k < 0 || k >= n) continue;
      sum += window.Get()[j] * src.Get()[k];
      weights += window.Get()[j];
    }
    // Dividing by the weights really used keeps the ends from sagging: window 1, 2, 1 at i = 0
    // divides by 3, not 4. A total weight near 0 gives the plain sum.
    return weights > 0.001 ? sum / weights : sum;
  });
}

bool Utils::SmoothDataWin(Buf* buf, const Buf& window) { return SmoothDataWin(buf, *buf, window); }

bool Utils::SmoothDataPyramid(Buf* out, const Buf& in, int levels) {
  int n = in.GetSize();
  std::vector<double> xs(n), ys(in.Get(), in.Get() + n);
  std::iota(xs.begin(), xs.end(), 0.0);
  // Each level replaces neighbouring pairs by their averages, in position and value. An odd last
  // point is paired with itself, so five points move to 0.5, 2.5 and 4, then to 1.5 and 4. Level 1
  // changes nothing.
  for (int level = 1; level < levels && xs.size() > 1; level++) {
    size_t half = (xs.size() + 1) / 2;
    for (size_t i = 0; i < half; i++) {
      // Working in place is possible because the pair read for i starts at 2i, which is never
      // behind the place being written.
      size_t a = 2 * i, b = std::min(2 * i + 1, xs.size() - 1);
      xs[i] = (xs[a] + xs[b]) * 0.5;
      ys[i] = (ys[a] + ys[b]) * 0.5;
    }
    xs.resize(half);
    ys.resize(half);
  }
  Buf result;
  if (!SetValues<double>(&result, nullptr, n)) return false;
  for (size_t i = 0; i < xs.size(); i++) result.Get()[std::clamp(int(std::lround(xs[i])), 0, n - 1)] = ys[i];
  // The points left are joined by lines. Averages of 0 or less count as gaps here and are
  // interpolated over as well.
  FillMissingValues(&result, false, 0.0);
  *out = std::move(result);
  return true;
}

namespace {
// buf = f(buf, prev) value by value, then prev a copy of buf; an empty prev
// starts from buf. Nothing on a size mismatch; false (both as they were)
// when prev cannot grow.
template <class F>
bool SmoothWith(Buf* buf, Buf* prev, F f) {
  // On the first call prev equals buf, so Smooth and SmoothMax both return the values unchanged,
  // up to rounding, and later calls start from them.
  if (prev->GetSize() == 0 && !CopyInto(prev, *buf)) return false;
  if (prev->GetSize() != buf->GetSize()) return true;
  ZipInPlace(buf, *prev, f);
  return CopyInto(prev, *buf);  // the sizes agree: no growth
}
}  // namespace

bool Utils::Smooth(Buf* buf, Buf* prev, double coeff) {
  // coeff is the weight of the past: with 0.9, a previous 1 and a new 0 give 0.9.
  return SmoothWith(buf, prev, [coeff](double b, double p) { return b * (1.0 - coeff) + p * coeff; });
}

bool Utils::Smooth(std::vector<Buf>* bufs, std::vector<Buf>* prevs, double coeff) {
  if (bufs->size() != prevs->size()) return true;
  bool ok = true;
  // Smooth stands before ok in the condition so that the remaining buffers are still processed
  // after one has failed.
  for (size_t i = 0; i < bufs->size(); i++) ok = Smooth(&(*bufs)[i], &(*prevs)[i], coeff) && ok;
  return ok;
}

bool Utils::SmoothMax(Buf* buf, Buf* prev, double coeff) {
  // A rise passes at once, while a fall is slowed: with coeff 0.5, going from 0 to 1 gives 1, but
  // going from 1 to 0 gives 0.5.
  return SmoothWith(buf, prev, [coeff](double b, double p) { return std::max(b, p) * coeff + b * (1.0 - coeff); });
}

bool Utils::FindMaxima(const Buf& in, Buf* out) {
  // The neighbours outside the buffer count as 0, so a first or last value must be positive to be
  // kept as a maximum.
  return KeepExtrema(in, out, 0.0, 0.0, [](double v, double neighbour) { return v > neighbour; });
}

bool Utils::FindMaxima(Buf* buf) { return FindMaxima(*buf, buf); }

bool Utils::FindMinima(const Buf& in, Buf* out, double fill) {
  // fill also stands for the neighbours outside the buffer, so an end value is kept only when it
  // is below fill.
  return KeepExtrema(in, out, fill, fill, [](double v, double neighbour) { return v < neighbour; });
}

bool Utils::ComputeDerivative(const Buf& in, Buf* out) {
  Buf src;  // out may be in
  if (in.GetSize() == 0) return true;
  if (!CopyInto(&src, in)) return false;
  // The first value has no predecessor and gets 0, which keeps the output as long as the input.
  return Generate(out, src.GetSize(), [&](int i) { return i > 0 ? src.Get()[i] - src.Get()[i - 1] : 0.0; });
}

bool Utils::ComputeDerivative(Buf* buf) { return ComputeDerivative(*buf, buf); }

int Utils::FindMaxIndex(const Buf& buf) {
  int index = -1;
  double max = -1e15;
  for (int i = 0; i < buf.GetSize(); i++) {
    // The strict comparison keeps the first of several equal maxima. The index is set inside the
    // subscript, so index and max change together.
    if (buf.Get()[i] > max) max = buf.Get()[index = i];
  }
  // A buffer in which nothing exceeds -1e15 reports index 0, so -1 is returned only for an empty
  // one.
  return buf.GetSize() > 0 ? std::max(index, 0) : -1;
}

// ---- Interpolated look-up of matching values.

int Utils::FindValueIndex(double x, const Buf& sorted, double* t) {
  const double* v = sorted.Get();
  int n = sorted.GetSize(), k = 0;
  *t = 0.0;
  while (k < n && !(v[k] > x)) k++;
  // An x equal to the last value also ends here, since the search looks for the first value
  // greater than x.
  if (k == n) return -1;
  if (k == 0) return 0;  // below every value: nothing before the buffer
  // For values 1, 3, 7 and x = 4 the search stops at 7, so t is (4 - 3) / (7 - 3) = 0.25 and the
  // index returned is 1. Nearly equal neighbours leave t at 0 to avoid dividing by almost nothing.
  if (v[k] - v[k - 1] > kEqual) *t = (x - v[k - 1]) / (v[k] - v[k - 1]);
  return k - 1;
}

// 0, as for no pairs, when the sorted copies cannot be made.
double Utils::FindMatchingValue(double x, const Buf& xs, const Buf& ys) {
  Buf sx, sy;
  // The copies leave the caller's lists unsorted. For many look-ups in one table, preparing it
  // once and calling FindMatchingValueSorted avoids this copy and sort per call.
  if (!CopyInto(&sx, xs) || !CopyInto(&sy, ys) || !PrepareMatchingValueSorted(&sx, &sy)) return 0.0;
  return FindMatchingValueSorted(x, sx, sy);
}

bool Utils::PrepareMatchingValueSorted(Buf* xs, Buf* ys) { return SortPairs(xs, ys); }

// xs must be in ascending order, as PrepareMatchingValueSorted leaves it. An x below the first
// entry gives the first y, one at or beyond the last gives the last y, and between them the result
// is interpolated.
double Utils::FindMatchingValueSorted(double x, const Buf& xs, const Buf& ys) {
  int n = xs.GetSize();
  if (n == 0 || ys.GetSize() != n) return 0.0;
  double t;
  int i = FindValueIndex(x, xs, &t);
  if (i < 0) return ys.Get()[n - 1];  // beyond every x
  return i + 1 < n ? Interp(ys.Get()[i], ys.Get()[i + 1], t) : ys.Get()[i];
}

// ---- Frequency axes.

double Utils::LogScale(double x, double k) { return (std::exp(x * k) - 1.0) / (std::exp(k) - 1.0); }

bool Utils::FreqsToLogNorm(Buf* out, const Buf& in, double hzPerBin) {
  int n = in.GetSize();
  double F = (n - 1) * hzPerBin;
  if (n == 0 || F < 1e-15) return true;
  double L = std::log10(F);
  return Resample(out, in, 0.0, [&](int i) {
    // Row i stands for the frequency 10^(i L / n), so row 0 means 1 Hz, not 0. Dividing by F and
    // multiplying by n turns that frequency into a position in the source.
    double p = std::pow(10.0, i * L / n) / F * n;
    return p < n - 1 ? p : -1.0;  // rows that reach the last value stay 0
  });
}

bool Utils::LogToFreqsNorm(Buf* out, const Buf& in, double hzPerBin) {
  int n = in.GetSize();
  double F = (n - 1) * hzPerBin;
  if (n == 0 || F < 1e-15) return true;
  double L = std::log10(F);
  return Resample(out, in, 0.0, [&](int i) {
    // Row 0 is set apart because the logarithm of 0 is not finite. Frequencies below 1 Hz have a
    // negative logarithm, and the clamp moves them to position 0.
    double p = i > 0 ? std::log10(i * hzPerBin) / L * n : 0.0;
    return std::clamp(std::isfinite(p) ? p : 0.0, 0.0, n - 1.0);
  });
}

bool Utils::FreqsToDbNorm(Buf* out, const Buf& in, double, double minFreq, double maxFreq) {
  int n = in.GetSize();
  Buf src;  // out may be in
  if (n == 0) return true;
  if (!CopyInto(&src, in)) return false;
  return Generate(
      out, n, [&](int i) { return InterpAt(src.Get(), n, NormalizedXTodBInv(double(i) / n, minFreq, maxFreq) * n); });
}

double Utils::LogNormToFreq(int id, double hzPerBin, int n) {
  if (id <= 0) return 0.0;
  return n * std::log10(id * hzPerBin) / std::log10((n - 1) * hzPerBin) * hzPerBin;
}

int Utils::FreqIdToLogNormId(int bin, double hzPerBin, int fftSize) {
  int h = fftSize / 2;
  if (bin <= 0) return 0;
  // With h = 1000 and 1 Hz per bin, bin 10 gives 1 / 3 of the axis and so row 333. Bin 0 is
  // handled above because it has no logarithm.
  return AxisId(std::round(std::log10(bin * hzPerBin) / std::log10(h * hzPerBin) * h), h);
}

// The scale is nearly linear well below 700 Hz and logarithmic above; 700 Hz gives about 781 mel.
// MelToFreq is the exact inverse, which the axis methods below rely on.
double Utils::FreqToMel(double f) { return 2595.0 * std::log10(1.0 + f / 700.0); }
double Utils::MelToFreq(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

bool Utils::FreqsToMelNorm(Buf* out, const Buf& in, double hzPerBin, double fill) {
  int n = in.GetSize();
  double F = (n - 1) * hzPerBin;
  if (n == 0 || F < 1e-15) return true;
  double melMax = FreqToMel(F);
  // The rows are evenly spaced in mel. Because frequency grows faster than mel, the position read
  // lies at or below i, which spreads the low frequencies over more rows.
  return Resample(out, in, fill, [&](int i) { return MelToFreq(i * melMax / n) / F * n; });
}

bool Utils::MelToFreqsNorm(Buf* out, const Buf& in, double hzPerBin, double fill) {
  int n = in.GetSize();
  double F = (n - 1) * hzPerBin;
  if (n == 0 || F < 1e-15) return true;
  double melMax = FreqToMel(F);
  // The last row maps to about n, past the last source value at n - 1, so it normally gets fill,
  // and rows just below it may too.
  return Resample(out, in, fill, [&](int i) { return FreqToMel(i * hzPerBin) / melMax * n; });
}

double Utils::MelNormIdToFreq(double id, double hzPerBin, int fftSize) {
  int h = fftSize / 2;
  // Row 0 gives 0 Hz and row h gives h * hzPerBin, up to rounding. id may be fractional.
  return MelToFreq(id / h * FreqToMel(h * hzPerBin));
}

int Utils::FreqIdToMelNormId(int bin, double hzPerBin, int fftSize) {
  return FreqToMelNormId(bin * hzPerBin, hzPerBin, fftSize);
}

double Utils::FreqIdToMelNormIdF(double bin, double hzPerBin, int fftSize) {
  // The position is not rounded, so it can serve for interpolation between rows; FreqToMelNormId
  // rounds the same value to a whole row.
  return AxisPos(FreqToMelNorm(bin * hzPerBin, hzPerBin, fftSize) * (fftSize / 2), fftSize / 2);
}

int Utils::FreqToMelNormId(double freq, double hzPerBin, int fftSize) {
  // Rounding comes before the range limit, so the nearest row is chosen and the result stays
  // within 0 to h.
  return AxisId(std::round(FreqToMelNorm(freq, hzPerBin, fftSize) * (fftSize / 2)), fftSize / 2);
}

double Utils::FreqToMelNorm(double freq, double hzPerBin, int fftSize) {
  // The result is 0 at 0 Hz and 1 at half the transform length times hzPerBin. It is not limited
  // here, so higher frequencies give more than 1 and the callers that need a row clamp it
  // themselves.
  return FreqToMel(freq) / FreqToMel(fftSize / 2 * hzPerBin);
}
