/*
 * Checks the Utils helpers on small buffers whose results can be worked out by hand. Most inputs
 * are built from a list with Buf and read back with Vec, so a whole result is compared at once.
 * Many helpers edit the buffer in place, and several tests keep using the same one, so an expected
 * value often depends on the calls above it. Exact comparison is used where the result needs no
 * rounding, a tolerance where logarithms, phases or trigonometry come in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp/support_engine.h"
#include "dsp/utils.h"

namespace {

using enginetest::Buf;
using enginetest::Vec;

TEST(Utils, ResizeConsumePadReplace) {
  BASE_TypedBuf<double> b = Buf({1, 2, 3});
  Utils::ResizeFillZeros(&b, 5);
  EXPECT_EQ(Vec(b), (std::vector<double>{1, 2, 3, 0, 0}));
  Utils::ResizeFillZeros(&b, 2);
  EXPECT_EQ(Vec(b), (std::vector<double>{1, 2}));
  Utils::PadZerosLeft(&b, 2);
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 0, 1, 2}));
  Utils::Replace(&b, 3, Buf({7, 8, 9}));
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 0, 1, 7})) << "Replace never grows";
  // Source and destination are one buffer, so growing it must not lose the four values still to be
  // copied.
  Utils::AppendValues(&b, b);
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 0, 1, 7, 0, 0, 1, 7})) << "appending a buffer to itself";
  Utils::ConsumeLeft(&b, 3);
  EXPECT_EQ(Vec(b), (std::vector<double>{7, 0, 0, 1, 7}));
  Utils::ConsumeRight(&b, 2);
  EXPECT_EQ(Vec(b), (std::vector<double>{7, 0, 0}));
  Utils::ConsumeLeft(&b, 3);
  EXPECT_EQ(b.GetSize(), 0);
  b = Buf({1, 2});
  Utils::ConsumeRight(&b, 5);
  EXPECT_EQ(b.GetSize(), 0);
  // Seven values at step 3 give 7 / 3 = 2 results, at indices 0 and 3; the incomplete last group,
  // value 6, yields nothing.
  Utils::DecimateStep(&(b = Buf({0, 1, 2, 3, 4, 5, 6})), 3);
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 3}));
  b = Buf({-2, 0.5, 3});
  Utils::ClipMinMax(&b, -1, 1);
  EXPECT_EQ(Vec(b), (std::vector<double>{-1, 0.5, 1}));
  Utils::ClipMinMax(&b, 2, 1);
  EXPECT_EQ(Vec(b), (std::vector<double>{1, 1, 1})) << "min above max gives max";
  EXPECT_EQ(Utils::NextPowerOfTwo(0), 1);
  EXPECT_EQ(Utils::NextPowerOfTwo(1025), 2048);
  EXPECT_EQ(Utils::NextPowerOfTwo(2048), 2048);
  std::vector<BASE_TypedBuf<double>> set = {Buf({1}), Buf({2})};
  Utils::ConsumeLeft(&set);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].Get()[0], 2);
}

TEST(Utils, StatisticsAndZeroTests) {
  BASE_TypedBuf<double> b = Buf({1, -3, 2});
  EXPECT_DOUBLE_EQ(Utils::ComputeAvg(b.Get(), 3), 0.0);
  EXPECT_DOUBLE_EQ(Utils::ComputeAbsAvg(b), 2.0);
  EXPECT_DOUBLE_EQ(Utils::ComputeMaxAbs(b), 3.0);
  EXPECT_EQ(Utils::ComputeAvg(b.Get(), 0), 0.0);
  // The zero test has a tolerance on the magnitude: 1e-16 still counts as zero, 2e-16 does not.
  EXPECT_TRUE(Utils::IsAllZero(Buf({0, 1e-17, -1e-16})));
  EXPECT_FALSE(Utils::IsAllZero(Buf({0, 2e-16})));
  EXPECT_TRUE(Utils::IsAllZero(BASE_TypedBuf<double>()));
}

TEST(Utils, HalfSpectrumRebuild) {
  BASE_TypedBuf<BASE_FFT_COMPLEX> s;
  ASSERT_TRUE(s.Resize(2048));
  for (int k = 0; k < 2048; k++) s.Get()[k] = BASE_FFT_COMPLEX{double(k), double(k) + 0.5};
  BASE_TypedBuf<BASE_FFT_COMPLEX> half = s;
  Utils::TakeHalf(&half);
  EXPECT_EQ(half.GetSize(), 1024);
  // Bin 1024 lies outside the kept half, so it is zeroed instead of mirrored. The bins above it
  // become conjugates of the lower ones: bin 2047 takes 1 - 1.5i from bin 1, which holds 1 + 1.5i.
  Utils::FillSecondFftHalf(&s);
  EXPECT_EQ(s.Get()[1024].re, 0);
  EXPECT_EQ(s.Get()[1024].im, 0);
  for (int k = 1; k < 1024; k++) {
    ASSERT_EQ(s.Get()[2048 - k].re, s.Get()[k].re);
    ASSERT_EQ(s.Get()[2048 - k].im, -s.Get()[k].im);
  }
  BASE_TypedBuf<BASE_FFT_COMPLEX> three;
  ASSERT_TRUE(three.Set(s.Get() + 1, 3));
  Utils::FillSecondFftHalf(&three);
  EXPECT_EQ(three.Get()[1].re, 2) << "fewer than four values: unchanged";

  BASE_TypedBuf<double> m = Buf({1, 2}), p = Buf({0, M_PI / 2}), m2, p2;
  Utils::MagnPhaseToComplex(&half, m, p);
  ASSERT_EQ(half.GetSize(), 2);
  EXPECT_NEAR(half.Get()[1].im, 2, 1e-15);
  Utils::ComplexToMagnPhase(&m2, &p2, half);
  EXPECT_NEAR(m2.Get()[1], 2, 1e-15);
  EXPECT_NEAR(p2.Get()[1], M_PI / 2, 1e-15);
  Utils::MagnPhaseToComplex(&half, m, Buf({0}));
  EXPECT_EQ(half.GetSize(), 2) << "size mismatch: untouched";
}

TEST(Utils, AmplitudeToNormalisedDecibels) {
  // The floor of -120 dB maps to 0 and 0 dB to 1: 0.001 is -60 dB, so (-60 + 120) / 120 = 0.5. The
  // sign is ignored, and +6 dB gives 126 / 120 = 1.05 because the top is not clamped.
  struct Case {
    double a, expect;
  } cases[] = {{1, 1}, {0.001, 0.5}, {1e-6, 0}, {0, 0}, {-1e-3, 0.5}, {std::pow(10.0, 6.0 / 20), 1.05}};
  for (const Case& c : cases) EXPECT_NEAR(Utils::AmpToDBNorm(c.a, 1e-15, -120), c.expect, 1e-12) << c.a;
  BASE_TypedBuf<double> out;
  Utils::AmpToDBNorm(&out, Buf({1, 0}), 1e-15, -120);
  EXPECT_EQ(Vec(out), (std::vector<double>{1, 0}));
}

TEST(Utils, Decimations) {
  BASE_TypedBuf<double> out;
  // From each pair the value of larger magnitude survives with its sign: 3 from (0, 3), -5 from
  // (-5, 1).
  Utils::DecimateValues(&out, Buf({0, 3, -5, 1}), 0.5);
  EXPECT_EQ(Vec(out), (std::vector<double>{3, -5}));
  // This is no pairwise pick by magnitude, which would give 0.5, 0.9, 0.4: a peak may fill two
  // slots, and in the next case 0.5 comes out after the -0.8 that follows it in the input.
  Utils::DecimateSamples(&out, Buf({0.1, 0.5, 0.2, 0.9, 0.3, 0.4}), 0.5);
  EXPECT_EQ(Vec(out), (std::vector<double>{0.1, 0.9, 0.9}));
  Utils::DecimateSamples(&out, Buf({0.5, -0.8, 0.3, -0.2}), 0.5);
  EXPECT_EQ(Vec(out), (std::vector<double>{-0.8, 0.5}));
  for (double f : {1.0, 2.5}) {
    Utils::DecimateSamples(&out, Buf({1, 2, 3}), f);
    EXPECT_EQ(Vec(out), (std::vector<double>{1, 2, 3}));
    Utils::DecimateValues(&out, Buf({1, 2, 3}), f);
    EXPECT_EQ(Vec(out), (std::vector<double>{1, 2, 3}));
  }
  BASE_TypedBuf<double> in = Buf({0, 3, -5, 1});
  Utils::DecimateValues(&in, in, 0.5);
  EXPECT_EQ(Vec(in), (std::vector<double>{3, -5})) << "input and output the same buffer";
  // NaN compares false with everything, so a plain "factor <= 0" test would let it through.
  for (double bad : {0.0, -1.0, std::nan("")}) {
    Utils::DecimateSamples(&out, Buf({1, 2, 3}), bad);
    EXPECT_EQ(out.GetSize(), 0) << "a factor that keeps nothing gives nothing";
  }
  out = Buf({9});
  Utils::DecimateValues(&out, BASE_TypedBuf<double>(), 0.5);
  EXPECT_EQ(Vec(out), (std::vector<double>{9})) << "empty input leaves out untouched";
}

TEST(Utils, LogarithmicAxes) {
  // Each value equals its index, so the result shows which source row is read. Row x of 8 reads 8
  // * (e^(3.5x/8) - 1) / (e^3.5 - 1), rounded down: row 5 gives 1.97 and reads 1, row 7 gives 5.08
  // and reads 5.
  BASE_TypedBuf<double> col = Buf({0, 1, 2, 3, 4, 5, 6, 7});
  Utils::LogScaleX(&col, 3.5);
  EXPECT_EQ(Vec(col), (std::vector<double>{0, 0, 0, 0, 1, 1, 3, 5}));
  EXPECT_NEAR(Utils::LogScaleNorm(0.5, 1, 3.5), 0.148, 5e-4);
  EXPECT_NEAR(Utils::LogScaleNormInv(0.5, 1, 3.5), 0.810, 5e-4);
  for (double x : {0.0, 17.0, 512.0, 1024.0}) {
    EXPECT_NEAR(Utils::LogScaleNormInv(Utils::LogScaleNorm(x, 1024, 3.5), 1024, 3.5), x, 1e-9);
  }
  // The middle of the linear axis is 10010 Hz, and log10(10010 / 20) / log10(20000 / 20) = 2.6994
  // / 3.
  EXPECT_NEAR(Utils::NormalizedXTodB(0.5, 20, 20000), 0.8998, 1e-4);
  EXPECT_NEAR(Utils::NormalizedXTodB(0, 20, 20000), 0, 1e-12);
  EXPECT_NEAR(Utils::NormalizedXTodB(1, 20, 20000), 1, 1e-12);
  EXPECT_EQ(Utils::NormalizedYTodB(0, -120, 0), 0);
  EXPECT_NEAR(Utils::NormalizedYTodB(2, -120, 0), 1.05, 1e-3) << "not clamped";
  double lo, hi;
  Utils::GetMinMaxFreqAxisValues(&lo, &hi, 2048, 44100);
  // The axis starts at the width of one bin, 44100 / 2048, since a logarithmic axis cannot start
  // at 0.
  EXPECT_EQ(lo, 21.533203125);
  EXPECT_EQ(hi, 22050);
}

TEST(Utils, PhaseUnwrapping) {
  // Whole turns are added until a phase is no longer below the one before it, the first being held
  // against 0. So -0.5 becomes 5.78, 3.0 becomes 9.28, and -3.0 needs two turns to reach 9.57.
  BASE_TypedBuf<double> p = Buf({-0.5, 3.0, -3.0});
  Utils::UnwrapPhases(&p);
  const double tp = 2 * M_PI;
  EXPECT_NEAR(p.Get()[0], tp - 0.5, 1e-12);
  EXPECT_NEAR(p.Get()[1], tp + 3.0, 1e-12);
  EXPECT_NEAR(p.Get()[2], 2 * tp - 3.0, 1e-12);
  double ph = 0.5;
  Utils::FindNextPhase(&ph, 0.2);
  EXPECT_EQ(ph, 0.5);
  // Three turns give only 19.35, still below 20, so a fourth is added.
  Utils::FindNextPhase(&ph, 20.0);
  EXPECT_NEAR(ph, 0.5 + 4 * tp, 1e-12);
}

// A non-finite or absurd phase (a corrupt spectrum) must not make the
// unwrapping spin forever adding turns that never reach it.
TEST(Utils, PhaseUnwrappingTerminatesOnNonFiniteValues) {
  BASE_TypedBuf<double> p = Buf({0.1, INFINITY, 0.2, NAN, 1e300, -0.3});
  Utils::UnwrapPhases(&p);
  EXPECT_EQ(p.Get()[0], 0.1);
  EXPECT_TRUE(std::isinf(p.Get()[1]));
  // The infinity before it must not become the value to catch up with, or 0.2 could never reach
  // it.
  EXPECT_EQ(p.Get()[2], 0.2);
  EXPECT_TRUE(std::isnan(p.Get()[3]));
  double ph = 0.0;
  Utils::FindNextPhase(&ph, INFINITY);
  EXPECT_EQ(ph, 0.0);
  // At this size one turn is far smaller than the gap between neighbouring doubles, so adding it
  // changes nothing.
  ph = -1e300;
  Utils::FindNextPhase(&ph, 1.0);
  EXPECT_EQ(ph, -1e300);
}

TEST(Utils, FadesAndCrossfades) {
  BASE_TypedBuf<double> b;
  Utils::FillAllValue(&(b = Buf({0, 0, 0, 0, 0})), 1.0);
  Utils::Fade(&b, 0.0, 1.0, true);
  EXPECT_EQ(Vec(b), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  Utils::FillAllValue(&b, 1.0);
  // Positions run from 0 to 1 over n - 1 steps, so the fade-out starts at index 2 and has halved
  // at index 3.
  Utils::Fade(&b, 0.5, 1.0, false);
  EXPECT_EQ(Vec(b), (std::vector<double>{1, 1, 1, 0.5, 0}));

  std::vector<double> values(101, 1.0), other(101, 3.0);
  // The first array is rewritten: it moves to the second over 0.2 of the length, 20 samples, and
  // returns the same way at the end. Index 10 is halfway, (1 + 3) / 2 = 2.
  Utils::DoubleFade(values.data(), other.data(), 101, 0.0, 0.2);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[100], 1.0);
  EXPECT_EQ(values[50], 3.0);
  EXPECT_NEAR(values[10], 2.0, 1e-12);
  EXPECT_NEAR(values[90], 2.0, 1e-12);
}

TEST(Utils, FileNames) {
  EXPECT_STREQ(Utils::GetFileExtension("/a/b/song.flac"), "flac");
  // The dot is searched for in the whole path, folder names included.
  EXPECT_STREQ(Utils::GetFileExtension("/a.d/song"), "d/song");
  EXPECT_EQ(Utils::GetFileExtension("/a/song"), nullptr);
  EXPECT_STREQ(Utils::GetFileName("/a/b/song.wav"), "song.wav");
  EXPECT_STREQ(Utils::GetFileName("song.wav"), "song.wav");
}

}  // namespace
