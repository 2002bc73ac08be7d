/*
 * Checks the spectral and envelope helpers of Utils on inputs small enough to work out by hand,
 * from bin and phase arithmetic to windows, envelopes, smoothing and frequency axes. Buf builds an
 * input buffer from a list and Vec turns a result back into a vector. Results are compared exactly
 * where the arithmetic allows it, else within a tolerance. The tests share no state, but inside a
 * test many helpers work in place and buffers are used again, so the order of the calls matters: a
 * later expectation often starts from what the call before it left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp/support_engine.h"
#include "dsp/utils.h"

namespace {

const double kPi = M_PI;

using enginetest::Buf;
using enginetest::Vec;

// The size is asserted first because the loop indexes both sides by the buffer's size. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void ExpectNear(const BASE_TypedBuf<double>& b, const std::vector<double>& expect, const char* what) {
  ASSERT_EQ(b.GetSize(), int(expect.size())) << what;
  for (int i = 0; i < b.GetSize(); i++) EXPECT_NEAR(b.Get()[i], expect[i], 1e-9) << what << " at " << i;
}

TEST(SpecOps, BinsAndFrequencies) {
  // The first pair of helpers takes the full FFT size, the one with a 2 half of it, so 2048 and
  // 1024 describe the same transform and bin 10 is about 215.3 Hz in both. Bins past 1024 give -1.
  struct Case {
    const char* what;
    double got, expect;
  } cases[] = {
      {"bin to freq", Utils::FftBinToFreq(10, 2048, 44100), 10 * 44100.0 / 2048},
      {"bin above half", Utils::FftBinToFreq(1025, 2048, 44100), -1},
      {"half-spectrum bin", Utils::FftBinToFreq2(10, 1024, 44100), 10 * 44100.0 / 2048},
      {"half-spectrum beyond", Utils::FftBinToFreq2(1025, 1024, 44100), -1},
      {"freq to bin", double(Utils::FreqToFftBin(10 * 44100.0 / 2048, 2048, 44100, nullptr)), 10},
      {"freq between bins", double(Utils::FreqToFftBin(10.25 * 44100.0 / 2048, 2048, 44100, nullptr)), 10},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expect, 1e-9) << c.what;
  double t = -1;
  Utils::FreqToFftBin(10.25 * 44100.0 / 2048, 2048, 44100, &t);
  // The optional last argument receives how far the frequency lies past the returned bin: 10.25
  // gives bin 10 and 0.25.
  EXPECT_NEAR(t, 0.25, 1e-9);
  double lo, hi;
  Utils::MinMaxFftBinFreq(&lo, &hi, 2048, 44100);
  EXPECT_EQ(lo, 2 * 44100.0 / 2048) << "the lowest frequency is that of bin 2";
  EXPECT_EQ(hi, 1023 * 44100.0 / 2048);
  BASE_TypedBuf<double> freqs;
  // The size here counts bins of the half spectrum: 4 bins at a rate of 800 lie 800 / (2 * 4) =
  // 100 Hz apart.
  Utils::FftFreqs(&freqs, 4, 800);
  EXPECT_EQ(Vec(freqs), (std::vector<double>{0, 100, 200, 300}));
}

TEST(SpecOps, SpectraAndPhases) {
  struct MapCase {
    double phase, expect;
  } maps[] = {{1.5 * kPi, -0.5 * kPi}, {-kPi, kPi}, {kPi, kPi}, {5 * kPi, kPi}, {0.25, 0.25}, {-2.5 * kPi, -0.5 * kPi}};
  // The range is open at -pi and closed at pi, so -pi comes back as pi. Whole turns are dropped: 5
  // pi becomes pi, and -2.5 pi becomes -0.5 pi.
  for (const MapCase& c : maps) EXPECT_NEAR(Utils::MapToPi(c.phase), c.expect, 1e-12) << c.phase;
  // This differs from std::atan2, which gives pi for y = 0 and x = -1. The other cases agree with
  // it, the first argument being y.
  EXPECT_EQ(Utils::DomainAtan2(0, -1), 0.0);
  EXPECT_NEAR(Utils::DomainAtan2(-2, 0), -kPi / 2, 1e-15);
  EXPECT_NEAR(Utils::DomainAtan2(2, 0), kPi / 2, 1e-15);
  EXPECT_NEAR(Utils::DomainAtan2(1, -1), 0.75 * kPi, 1e-15);

  BASE_FFT_COMPLEX c;
  Utils::MagnPhaseToComplex(&c, 2, kPi / 2);
  double m, p;
  Utils::ComplexToMagnPhase(c, &m, &p);
  EXPECT_NEAR(m, 2, 1e-15);
  EXPECT_NEAR(p, kPi / 2, 1e-15);
  BASE_TypedBuf<double> magns = Buf({1, 1}), phases = Buf({0, 0});
  BASE_TypedBuf<double> zeroPhases = Buf({0, 0});
  Utils::ComplexSum(&magns, &phases, Buf({1, 1}), zeroPhases);
  EXPECT_NEAR(magns.Get()[0], 2, 1e-15);
  magns = Buf({1});
  phases = Buf({0});
  BASE_TypedBuf<double> p2 = Buf({kPi});
  Utils::ComplexSum(&magns, &phases, Buf({1}), p2);
  EXPECT_NEAR(magns.Get()[0], 0, 1e-15) << "opposite phases cancel";

  BASE_TypedBuf<double> half = Buf({1, 2, 3, 4, 5, 6, 7, 8});
  // The upper half is overwritten with the mirror of the lower one: index 5 takes index 3, 6 takes
  // 2 and 7 takes 1. Index 4 has no partner and becomes 0.
  Utils::FillSecondFftHalf(&half);
  EXPECT_EQ(Vec(half), (std::vector<double>{1, 2, 3, 4, 0, 4, 3, 2}));
  Utils::TakeHalf(&half);
  EXPECT_EQ(Vec(half), (std::vector<double>{1, 2, 3, 4}));
  // Only the two end bins change, 1 and 4 both becoming 3; the bins between them stay.
  Utils::NormalizeFftValues(&half);
  EXPECT_EQ(Vec(half), (std::vector<double>{3, 2, 3, 3}));

  BASE_TypedBuf<BASE_FFT_COMPLEX> a, b, d;
  ASSERT_TRUE(a.Resize(2));
  ASSERT_TRUE(b.Resize(2));
  a.Get()[0] = {1, 1}, a.Get()[1] = {2, 0};
  b.Get()[0] = {3, -1}, b.Get()[1] = {2, 4};
  // The difference is the second input minus the first: 3 - 1 = 2 for the real part of bin 0 and 4
  // - 0 = 4 for the imaginary part of bin 1. Swapped inputs would turn the signs.
  Utils::ComputeDiff(&d, a, b);
  EXPECT_EQ(d.Get()[0].re, 2);
  EXPECT_EQ(d.Get()[1].im, 4);
  Utils::Interp(&d, &a, &b, 0.5);
  EXPECT_EQ(d.Get()[0].re, 2);
  EXPECT_EQ(d.Get()[1].im, 2);
  BASE_TypedBuf<BASE_FFT_COMPLEX> halfSpectrum;
  Utils::TakeHalf(&halfSpectrum, b);
  EXPECT_EQ(halfSpectrum.GetSize(), 1);
  BASE_TypedBuf<double> onlyMagns, onlyPhases;
  Utils::ComplexToMagn(&onlyMagns, b);
  Utils::ComplexToPhase(&onlyPhases, b);
  EXPECT_NEAR(onlyMagns.Get()[1], std::sqrt(20.0), 1e-12);
  EXPECT_NEAR(onlyPhases.Get()[0], std::atan2(-1, 3), 1e-12);
}

// Bin phases that step by 2 pi p / n stand for sample position p.
TEST(SpecOps, PhaseStepsToSamplePositions) {
  int n = 8;
  std::vector<int> positions = {0, 3, 5, 1, 7, 0, 2, 6};
  BASE_TypedBuf<double> phases;
  ASSERT_TRUE(phases.Resize(n));
  phases.Get()[0] = 0.3;
  // Each phase is the one before it plus the step for its position, so only differences carry the
  // positions and the start of 0.3 does not matter. The extra 0.25 keeps the steps off whole
  // positions, where rounding could drop to the one below, and shows up again in the float version
  // as 3.25.
  for (int i = 1; i < n; i++)
    phases.Get()[i] = Utils::MapToPi(phases.Get()[i - 1] + 2 * kPi * (positions[i] + 0.25) / n);
  BASE_TypedBuf<int> ids;
  Utils::FftIdsToSamplesIds(phases, &ids);
  EXPECT_EQ(std::vector<int>(ids.Get(), ids.Get() + n), positions);
  BASE_TypedBuf<double> exact;
  Utils::FftIdsToSamplesIdsFloat(phases, &exact);
  EXPECT_NEAR(exact.Get()[1], 3.25, 1e-9);
  Utils::FftIdsToSamplesIdsSym(phases, &ids);
  EXPECT_EQ(ids.Get()[1], 6);
  EXPECT_EQ(ids.Get()[2], 2) << "doubled modulo n";
  // This is the reverse lookup, from sample position to bin: bin 1 names position 3 and bin 7
  // names position 6. No bin names position 4, so its entry is 0.
  Utils::SamplesIdsToFftIds(phases, &ids);
  EXPECT_EQ(ids.Get()[3], 1);
  EXPECT_EQ(ids.Get()[6], 7);
  EXPECT_EQ(ids.Get()[4], 0);

  // A phase far outside -pi..pi still names a position inside the frame.
  BASE_TypedBuf<double> wild = Buf({0, 1e6, -1e9, NAN, 3});
  Utils::FftIdsToSamplesIds(wild, &ids);
  for (int i = 0; i < ids.GetSize(); i++) EXPECT_TRUE(ids.Get()[i] >= 0 && ids.Get()[i] < 5) << i;
  BASE_TypedBuf<double> window = Buf({1, 1, 1, 1, 1}), magns = Buf({1, 1, 1, 1, 1});
  // The same wild phases now choose entries of the window, so the positions drawn from them have
  // to stay within its five values.
  Utils::ApplyInverseWindow(&magns, wild, window, &window);

  BASE_TypedBuf<double> delays;
  BASE_TypedBuf<double> shifted = phases;
  // At the last bin the added phase is 2 pi * 7 / 8 * 0.5 = 0.875 pi. That is still below pi, so
  // no bin's difference wraps. Half a sample at a rate of 100 is the 0.005 s expected below.
  for (int i = 1; i < n; i++) shifted.Get()[i] += 2 * kPi * i / n * 0.5;  // half a sample further
  Utils::ComputeTimeDelays(&delays, phases, shifted, 100);
  ASSERT_EQ(delays.GetSize(), n);
  EXPECT_EQ(delays.Get()[0], 0);
  for (int i = 1; i < n; i++) EXPECT_NEAR(delays.Get()[i], 0.005, 1e-12) << i;
  Utils::ComputeTimeDelays(&delays, phases, Buf({1}), 100);
  EXPECT_EQ(delays.GetSize(), n) << "size mismatch: nothing";
}

TEST(SpecOps, PolarAndCartesian) {
  BASE_TypedBuf<double> x, y;
  Utils::PolarToCartesian(Buf({2, 1}), Buf({0, kPi / 2}), &x, &y);
  ExpectNear(x, {2, 0}, "x");
  ExpectNear(y, {0, 1}, "y");
  // Without magnitudes the radius is 1, and the extra whole turn in the phase has no effect.
  Utils::PhasesPolarToCartesian(Buf({2 * kPi + kPi / 2}), nullptr, &x, &y);
  ExpectNear(x, {0}, "unit x");
  ExpectNear(y, {1}, "unit y");
  // In place, both results from the old values, and back.
  x = Buf({0, -1, 3});
  y = Buf({2, 0, 4});
  // The angle is rescaled to (atan2(y, x) / pi - 0.5) * 2, so straight up is 0 and the negative x
  // axis is 1. Each pair needs both old values before either buffer is written.
  Utils::CartesianToPolarFlat(&x, &y);
  ExpectNear(x, {0, 1, (std::atan2(4, 3) / kPi - 0.5) * 2}, "angle");
  ExpectNear(y, {2, 1, 5}, "radius");
  Utils::PolarToCartesianFlat(&x, &y);
  ExpectNear(x, {0, -1, 3}, "x back");
  ExpectNear(y, {2, 0, 4}, "y back");
}

TEST(SpecOps, Windows) {
  BASE_TypedBuf<double> b = Buf({1, 1, 1, 1, 1, 1});
  Utils::ApplyWindowRescale(&b, Buf({0, 1, 2}));
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 0, 1, 1, 2, 2})) << "window positions in floating point";
  b = Buf({2, 2, 2, 2});
  // Value i reads the window at i * 10 / 4 rounded down, which is 0, 2, 5 and 7. The factors are
  // therefore 1, 3, 6 and 8. Stepping by a whole 10 / 4 = 2 would read 0, 2, 4 and 6 instead.
  Utils::ApplyWindowRescale(&b, Buf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Vec(b), (std::vector<double>{2, 6, 12, 16}));
  b = Buf({1, 2, 3});
  // A window of another size leaves the values as they are; it is not stretched as in the
  // rescaling version.
  Utils::ApplyWindow(&b, Buf({2}));
  EXPECT_EQ(Vec(b), (std::vector<double>{1, 2, 3}));

  // A windowed frame divided again: the middle comes back, the edges take the
  // nearest divided value, and the peak is kept.
  BASE_TypedBuf<double> w = Buf({0, 0.5, 1, 1, 0.5, 0}), frame = Buf({0, 1, 2, 2, 1, 0});
  Utils::UnapplyWindow(&frame, w, 0);
  ExpectNear(frame, {2, 2, 2, 2, 2, 2}, "unapplied");
  BASE_TypedBuf<double> deep = Buf({1, 1, 1, 1}), zeroWindow = Buf({0, 0, 0, 0});
  Utils::UnapplyWindow(&deep, zeroWindow, 0);
  EXPECT_EQ(Vec(deep), (std::vector<double>{1, 1, 1, 1})) << "edge zone reaching the middle: left alone";

  BASE_TypedBuf<double> m = Buf({5, 1, 4, 2, 8, 0});
  // A width of 3 looks one value to each side, cut short at the ends: index 3 sees 4, 2, 8 and
  // takes 8. The width of 2 further down looks at the value and the one before it, so index 2
  // takes the smaller of 1 and 4.
  Utils::ApplyWindowMax(&m, 3);
  EXPECT_EQ(Vec(m), (std::vector<double>{5, 5, 4, 8, 8, 8}));
  m = Buf({5, 1, 4, 2, 8, 0});
  Utils::ApplyWindowMin(&m, 2);
  EXPECT_EQ(Vec(m), (std::vector<double>{5, 1, 1, 2, 2, 0}));

  // Bins whose phase steps name positions 0..3 in order: the window applies
  // as it is, then doubles.
  BASE_TypedBuf<double> phases;
  ASSERT_TRUE(phases.Resize(4));
  // The products i * (i + 1) / 2 are 0, 1, 3, 6, so the steps between them are 1, 2, 3. The added
  // 0.1 per bin keeps each step just above its whole position.
  for (int i = 0; i < 4; i++) phases.Get()[i] = Utils::MapToPi(2 * kPi * (i * (i + 1) / 2 + 0.1 * i) / 4);
  BASE_TypedBuf<double> magns = Buf({1, 1, 1, 1});
  Utils::ApplyWindowFft(&magns, phases, Buf({0.5, 1, 0.25, 1}));
  EXPECT_EQ(Vec(magns), (std::vector<double>{1, 2, 0.5, 2}));
  magns = Buf({1, 1e-7, 1, 1});
  // Dividing does not undo the doubling above: 1 / 0.5 = 2. Where the window is only 0.0001 the
  // result is 0, not 10000.
  Utils::ApplyInverseWindow(&magns, phases, Buf({0.5, 1, 0.0001, 1}), nullptr);
  EXPECT_EQ(Vec(magns), (std::vector<double>{2, 1e-7, 0, 1}));
}

TEST(SpecOps, EnvelopesAndGaps) {
  BASE_TypedBuf<double> env;
  Utils::ComputeEnvelope(Buf({0.5, -1, 0.5, 2, -0.5, 1, -0.1, 0.2}), &env, false);
  // Support points 1 (at 1), 2 (at 3), 1 (at 5); 0 at both ends.
  ExpectNear(env, {0, 1, 1.5, 2, 1.5, 1, 0.5, 0}, "envelope");
  // Extending holds the nearest support value out to the ends, so index 6 is 1 here and not 0.5,
  // halfway down to 0.
  Utils::ComputeEnvelope(Buf({0.5, -1, 0.5, 2, -0.5, 1, -0.1, 0.2}), &env, true);
  ExpectNear(env, {1, 1, 1.5, 2, 1.5, 1, 1, 1}, "extended");
  Utils::ComputeEnvelope(Buf({1, 2, 3}), &env, false);
  ExpectNear(env, {0, 0, 0}, "no sign change, no support");

  // In these cases -1 marks an undefined value and gaps are filled along straight lines. The first
  // function starts an open beginning from 0, so {-1, -1, 3, 4} gets 1.5 at index 1. The second
  // keeps the marker there as an ordinary number, so {-1, -1, 3} gets (-1 + 3) / 2 = 1. With
  // nothing defined, the first gives zeros and the second leaves the markers.
  struct Case {
    const char* what;
    std::vector<double> in;
    bool extend, second;
    std::vector<double> expect;
  } cases[] = {
      {"middle run", {1, -1, -1, 4}, false, false, {1, 2, 3, 4}},
      {"start from 0", {-1, -1, 3, 4}, false, false, {0, 1.5, 3, 4}},
      {"start extended", {-1, 2, 4, -1}, true, false, {4, 2, 4, 4}},
      {"end to the last value", {2, -1, -1, -1}, false, false, {2, 1, 0, -1}},
      {"start from undefined", {-1, -1, 3}, false, true, {-1, 1, 3}},
      {"nothing defined", {-1, -1}, false, false, {0, 0}},
      {"nothing defined 2", {-1, -1}, true, true, {-1, -1}},
  };
  for (const Case& c : cases) {
    BASE_TypedBuf<double> b;
    ASSERT_TRUE(b.Set(c.in.data(), int(c.in.size())));
    if (c.second) {
      Utils::FillMissingValues2(&b, c.extend, -1);
    } else {
      Utils::FillMissingValues(&b, c.extend, -1);
    }
    ExpectNear(b, c.expect, c.what);
  }
  BASE_TypedBuf<double> s = Buf({0.5, -0.5, 2});
  Utils::CorrectEnvelope(&s, Buf({2, 1, 1}), Buf({1, 0, 1}));
  EXPECT_EQ(Vec(s), (std::vector<double>{1, 0, 1})) << "multiplied as written, clamped";
  EXPECT_EQ(Utils::GetEnvelopeShift(Buf({0, 5, 0, 0, 0, 0}), Buf({0, 0, 0, 0, 0, 5}), 1), 4);
  // The last argument sets how coarse the answer is: peaks at 1 and 5 lie 4 apart, which comes out
  // as 3 here.
  EXPECT_EQ(Utils::GetEnvelopeShift(Buf({0, 5, 0, 0, 0, 0}), Buf({0, 0, 0, 0, 0, 5}), 3), 3);
  BASE_TypedBuf<double> zb = Buf({1, 2, 3});
  Utils::ZeroBoundEnvelope(&zb);
  EXPECT_EQ(Vec(zb), (std::vector<double>{0, 2, 0}));

  // A sine burst: the smoothed envelopes follow its amplitude.
  BASE_TypedBuf<double> sine;
  ASSERT_TRUE(sine.Resize(400));
  for (int i = 0; i < 400; i++) sine.Get()[i] = 0.8 * std::sin(i * 0.3);
  Utils::ComputeEnvelopeSmooth2(sine, &env, 0.05);
  EXPECT_NEAR(Utils::ComputeMax(env), Utils::ComputeMaxAbs(sine), 1e-12);
  Utils::ComputeEnvelope(sine, &env, true);
  // At 0.3 radians per sample some sample lies within 0.15 of each crest, so the support points
  // are at least 0.8 * cos(0.15), about 0.791. That is why 0.01 is enough room.
  EXPECT_NEAR(env.Get()[200], 0.8, 0.01);
  Utils::ComputeEnvelopeSmooth(sine, &env, 0.01, true);
  EXPECT_EQ(env.GetSize(), 400);
  EXPECT_GT(env.Get()[200], 0.3);
}

TEST(SpecOps, SmoothingAndPeaks) {
  BASE_TypedBuf<double> out;
  Utils::SmoothDataWin(&out, Buf({0, 0, 3, 0, 0}), Buf({1, 1, 1}));
  ExpectNear(out, {0, 1, 1, 1, 0}, "moving average");
  // The sum is divided by the weights that fell inside the data: at either end two of the three
  // count, giving (3 + 0) / 2 = 1.5.
  Utils::SmoothDataWin(&out, Buf({3, 0}), Buf({1, 1, 1}));
  ExpectNear(out, {1.5, 1.5}, "weights at the edges");
  Utils::SmoothDataWin(&out, Buf({3, 0}), BASE_TypedBuf<double>());
  ExpectNear(out, {0, 0}, "empty window");
  // The pair means 2, 6, 10 and 14 land on the second index of their pairs, and the values between
  // are joined by straight lines. The first value is 0.
  Utils::SmoothDataPyramid(&out, Buf({1, 3, 5, 7, 9, 11, 13, 15}), 2);
  ExpectNear(out, {0, 2, 4, 6, 8, 10, 12, 14}, "pairs averaged then joined");

  BASE_TypedBuf<double> buf = Buf({1, 2}), prev;
  // The result is coeff * prev + (1 - coeff) * buf and is also stored in prev, so each call below
  // depends on the one before it. An empty prev is filled from buf.
  Utils::Smooth(&buf, &prev, 0.5);
  EXPECT_EQ(Vec(buf), (std::vector<double>{1, 2})) << "first call starts from buf";
  buf = Buf({3, 4});
  Utils::Smooth(&buf, &prev, 0.0);
  EXPECT_EQ(Vec(buf), (std::vector<double>{3, 4}));
  EXPECT_EQ(Vec(prev), (std::vector<double>{3, 4}));
  buf = Buf({5, 6});
  Utils::Smooth(&buf, &prev, 1.0);
  EXPECT_EQ(Vec(buf), (std::vector<double>{3, 4})) << "coeff 1 gives the previous";
  buf = Buf({1, 9});
  // Here prev is still {3, 4}. The falling value is smoothed, 0.5 * 3 + 0.5 * 1 = 2, while the
  // rising one keeps 9 where plain smoothing would give 6.5.
  Utils::SmoothMax(&buf, &prev, 0.5);
  EXPECT_EQ(Vec(buf), (std::vector<double>{2, 9}));
  std::vector<BASE_TypedBuf<double>> bufs = {Buf({1}), Buf({2})}, prevs = {Buf({3}), Buf({4})};
  Utils::Smooth(&bufs, &prevs, 0.5);
  EXPECT_EQ(bufs[1].Get()[0], 3);
  EXPECT_EQ(prevs[0].Get()[0], 2);

  // An end value needs to beat only its one neighbour, so 5 counts. The equal pair 2, 2 gives no
  // maximum.
  Utils::FindMaxima(Buf({1, 3, 2, 2, 5}), &out);
  EXPECT_EQ(Vec(out), (std::vector<double>{0, 3, 0, 0, 5}));
  Utils::FindMinima(Buf({3, 1, 2, 2, 0}), &out, 9);
  EXPECT_EQ(Vec(out), (std::vector<double>{9, 1, 9, 9, 0})) << "outside neighbours count as fill";
  BASE_TypedBuf<double> d = Buf({1, 4, 9});
  // Done in place, each difference still uses the old neighbour: 9 - 4 = 5, not 9 - 3. The first
  // value has no predecessor and becomes 0.
  Utils::ComputeDerivative(&d);
  EXPECT_EQ(Vec(d), (std::vector<double>{0, 3, 5}));
  EXPECT_EQ(Utils::FindMaxIndex(Buf({1, 7, 7, 2})), 1);
  EXPECT_EQ(Utils::FindMaxIndex(BASE_TypedBuf<double>()), -1);
}

TEST(SpecOps, MatchingValues) {
  double t = -1;
  // The index is that of the value just below, and t the way to the next one: 2.5 lies halfway
  // between 2 and 3. Past the last value the index is -1.
  EXPECT_EQ(Utils::FindValueIndex(2.5, Buf({1, 2, 3}), &t), 1);
  EXPECT_EQ(t, 0.5);
  EXPECT_EQ(Utils::FindValueIndex(5, Buf({1, 2, 3}), &t), -1);
  EXPECT_EQ(Utils::FindValueIndex(0, Buf({1, 2, 3}), &t), 0) << "below every value";
  EXPECT_EQ(t, 0);
  struct Case {
    double x, y;
  } cases[] = {{0, 30}, {1, 30}, {1.5, 25}, {2.5, 15}, {3, 10}, {99, 10}};
  // The x values come unsorted and keep their pairing with y: (1, 30), (2, 20), (3, 10). So 1.5
  // gives 25, and anything outside 1..3 takes the nearest end's y.
  for (const Case& c : cases) {
    EXPECT_NEAR(Utils::FindMatchingValue(c.x, Buf({3, 1, 2}), Buf({10, 30, 20})), c.y, 1e-12) << c.x;
  }
  BASE_TypedBuf<double> xs = Buf({3, NAN, 1}), ys = Buf({10, 99, 30});
  // NaN has no place in an ordering, so only the size is checked here. The second list is
  // optional.
  Utils::PrepareMatchingValueSorted(&xs, nullptr);
  EXPECT_EQ(xs.GetSize(), 3);
  xs = Buf({3, 1, 2});
  Utils::PrepareMatchingValueSorted(&xs, &ys);
  EXPECT_EQ(Vec(xs), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Utils::FindMatchingValueSorted(1.5, xs, Buf({1, 2, 4})), 1.5);
}

TEST(SpecOps, FrequencyAxes) {
  EXPECT_NEAR(Utils::FreqToMel(700), 2595 * std::log10(2.0), 1e-9);
  EXPECT_NEAR(Utils::FreqToMel(700), 781.17, 0.01);
  // The tolerance grows with the frequency, and the added 1 keeps it above zero at 0 Hz.
  for (double f : {0.0, 20.0, 440.0, 8000.0, 22050.0})
    EXPECT_NEAR(Utils::MelToFreq(Utils::FreqToMel(f)), f, 1e-9 * (1 + f));
  EXPECT_NEAR(Utils::LogScale(0.5, 3.5), Utils::LogScaleNorm(0.5, 1, 3.5), 1e-15);

  double hz = 44100.0 / 2048;
  // Ids outside the spectrum are clamped to 0 or 1024, and 1024 itself is a possible result. The
  // log axis stretches the low end strongly: bin 1 already lands at 314.
  struct IdCase {
    const char* what;
    int got, expect;
  } ids[] = {
      {"log bin 0", Utils::FreqIdToLogNormId(0, hz, 2048), 0},
      {"log bin -3", Utils::FreqIdToLogNormId(-3, hz, 2048), 0},
      {"log bin 1", Utils::FreqIdToLogNormId(1, hz, 2048), 314},
      {"log top bins fold into h", Utils::FreqIdToLogNormId(1023, hz, 2048), 1024},
      {"log beyond", Utils::FreqIdToLogNormId(5000, hz, 2048), 1024},
      {"mel bin 0", Utils::FreqIdToMelNormId(0, hz, 2048), 0},
      {"mel top", Utils::FreqIdToMelNormId(1024, hz, 2048), 1024},
      {"mel of a negative frequency", Utils::FreqToMelNormId(-5000, hz, 2048), 0},
  };
  for (const IdCase& c : ids) EXPECT_EQ(c.got, c.expect) << c.what;
  EXPECT_EQ(Utils::LogNormToFreq(0, hz, 1024), 0.0);
  EXPECT_NEAR(Utils::MelNormIdToFreq(1024, hz, 2048), 22050, 1e-6);
  EXPECT_NEAR(Utils::FreqToMelNorm(22050, hz, 2048), 1, 1e-12);
  // The fractional id is the bin's share of the top mel value: 11025 Hz lies about 0.81 of the way
  // up, near 829 of 1024.
  EXPECT_NEAR(Utils::FreqIdToMelNormIdF(512, hz, 2048), Utils::FreqToMel(512 * hz) / Utils::FreqToMel(22050) * 1024,
              1e-9);

  // Columns onto the log and mel axes and back keep a smooth column.
  int n = 256;
  BASE_TypedBuf<double> col, there, back;
  ASSERT_TRUE(col.Resize(n));
  for (int i = 0; i < n; i++) col.Get()[i] = std::sqrt(double(i));
  Utils::FreqsToMelNorm(&there, col, hz, -1);
  Utils::MelToFreqsNorm(&back, there, hz, -1);
  // The round trip interpolates twice, so it is held to 0.05 and only away from both ends of the
  // column.
  for (int i = 40; i < n - 4; i++) EXPECT_NEAR(back.Get()[i], col.Get()[i], 0.05) << i;
  Utils::FreqsToLogNorm(&there, col, hz);
  // The square root column rises throughout, so its resampled form may not fall anywhere in this
  // range.
  for (int i = 1; i < n - 1; i++) ASSERT_GE(there.Get()[i], there.Get()[i - 1]);
  Utils::LogToFreqsNorm(&back, there, hz);
  EXPECT_EQ(back.Get()[0], there.Get()[0]) << "row 0 reads position 0";
  for (int i = 0; i < n; i++) ASSERT_TRUE(std::isfinite(back.Get()[i]));
  Utils::LogToFreqsNorm(&back, col, 0.01);  // positions below 0 read the first value
  // The first value of col is sqrt(0), hence 0.
  EXPECT_EQ(back.Get()[1], 0);
}

}  // namespace
