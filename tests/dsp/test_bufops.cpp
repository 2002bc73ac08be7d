/*
 * Checks the buffer and scalar helpers of Utils against values worked out by hand. Buf builds an
 * input from a list, Vec turns a result back into a vector for comparison, and Ramp supplies
 * inputs in which a value reveals its own index. Many tests hold a table of cases and one loop
 * that runs it, with the case name or input streamed into the failure message. Tests share no
 * buffers, so they can run in any order; within a test, some steps feed the result of one call
 * into the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dsp/support_engine.h"
#include "dsp/utils.h"

namespace {

using enginetest::Buf;
using enginetest::Vec;

// Value i is i * scale, so an output shows which input position it came from. A size of 0 is
// accepted whatever Resize returns for it.
BASE_TypedBuf<double> Ramp(int n, double scale = 1.0) {
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n) || n == 0);
  for (int i = 0; i < n; i++) b.Get()[i] = i * scale;
  return b;
}

// An operation on a buffer in place, and the values it must leave.
struct OpCase {
  const char* what;
  // A plain function pointer, so the lambdas in the tables must capture nothing.
  void (*op)(BASE_TypedBuf<double>*);
  // Its length matters too: it is the size the buffer must have after the operation.
  std::vector<double> expect;
};

TEST(BufOps, BufferSizeForTheSampleRate) {
  // The size given for 2048 grows with the rate in powers of two: 88200 doubles it to 4096 and
  // 176400 makes it 8192. At 22050 it is not halved, and 48000 still counts as the base rate.
  struct Case {
    double rate;
    int size;
  } cases[] = {{22050, 2048}, {44100, 2048},  {48000, 2048}, {88200, 4096},
               {96000, 4096}, {176400, 8192}, {192000, 8192}};
  for (const Case& c : cases) EXPECT_EQ(Utils::PlugComputeBufferSize(2048, c.rate), c.size) << c.rate;
}

TEST(BufOps, RmsAndDecibels) {
  // (9 + 16) / 2 = 12.5, so the mean is taken before the root.
  EXPECT_DOUBLE_EQ(Utils::ComputeRMSAvg(Buf({3, 4})), std::sqrt(12.5));
  EXPECT_EQ(Utils::ComputeRMSAvg(BASE_TypedBuf<double>()), 0.0) << "an empty buffer averages to 0";
  EXPECT_EQ(Utils::ComputeRMSAvg(nullptr, 0), 0.0);

  // The sign of the amplitude is dropped, so -10 gives 20 dB. 1e-20 would be -400 dB, but it lies
  // under the 1e-15 threshold and gives the floor of -120, as 0 does.
  struct Case {
    double a, dB;
  } cases[] = {{0.1, -20}, {1, 0}, {-10, 20}, {0.5, 20 * std::log10(0.5)}, {0, -120}, {1e-20, -120}};
  for (const Case& c : cases) EXPECT_NEAR(Utils::AmpToDB(c.a, 1e-15, -120), c.dB, 1e-12) << c.a;
  for (double dB : {-120.0, -60.0, -6.0, 0.0}) {
    // Both directions work on amplitudes: the decibel value is turned into one first, and the
    // inverse returns one, hence the logarithm in the check.
    double y = Utils::NormalizedYTodB(std::pow(10.0, dB / 20), -120, 0);
    EXPECT_NEAR(20 * std::log10(Utils::NormalizedYTodBInv(y, -120, 0)), dB, 1e-9) << dB;
  }
  for (double x : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    EXPECT_NEAR(Utils::NormalizedXTodBInv(Utils::NormalizedXTodB(x, 20, 20000), 20, 20000), x, 1e-12) << x;
  }
  BASE_TypedBuf<double> b = Buf({1, 0.01, 0});
  Utils::AmpToDB(&b, 1e-15, -200);
  EXPECT_EQ(Vec(b), (std::vector<double>{0, -40, -200}));
  BASE_TypedBuf<double> out;
  // Called without a threshold and a floor, the conversion lets the logarithm of 0 through.
  Utils::AmpToDB(&out, Buf({0}));
  EXPECT_TRUE(std::isinf(out.Get()[0]) && out.Get()[0] < 0) << "no floor: minus infinity";
}

TEST(BufOps, FurtherDecimations) {
  BASE_TypedBuf<double> in, out;
  ASSERT_TRUE(in.Resize(1000));
  // Every seventh sample carries the full sine and the others half of it. Averaging ten neighbours
  // could not get beyond about 0.6, so a maximum near 1 shows that peaks are picked.
  for (int i = 0; i < 1000; i++) in.Get()[i] = std::sin(i * 0.05) * (i % 7 == 0 ? 1.0 : 0.5);
  Utils::DecimateSamples2(&out, in, 0.1);
  ASSERT_EQ(out.GetSize(), 100);
  EXPECT_NEAR(Utils::ComputeMaxAbs(out), 1.0, 0.01) << "peaks survive the stages";
  EXPECT_NE(out.Get()[99], 0.0) << "the last point is written";
  for (int n : {7, 125, 333, 4097}) {
    for (double f : {0.01, 0.13, 0.5, 0.77}) {
      Utils::DecimateSamples2(&out, Ramp(n, 1.0 / n), f);
      // The size is truncated, not rounded: 7 * 0.5 gives 3 values, and 7 * 0.01 gives none.
      EXPECT_EQ(out.GetSize(), static_cast<int>(n * f)) << n << " " << f;
    }
  }
  Utils::DecimateSamples2(&out, Buf({1, 2}), 1.0);
  EXPECT_EQ(Vec(out), (std::vector<double>{1, 2}));

  // Factor 0.5 makes spans of two: -90 and -30 give -30, the two -200 give the floor of -120, and
  // -10 and -50 give -10.
  Utils::DecimateValuesDb(&out, Buf({-90, -30, -200, -200, -10, -50}), 0.5, -120);
  EXPECT_EQ(Vec(out), (std::vector<double>{-30, -120, -10})) << "maximum of each span, from the floor";
  // Input and output are the same buffer here, so the input must not be lost when the output is
  // resized or written.
  BASE_TypedBuf<double> same = Buf({-5, -1, -7, -3});
  Utils::DecimateValuesDb(&same, same, 0.5, -120);
  EXPECT_EQ(Vec(same), (std::vector<double>{-1, -3}));
}

TEST(BufOps, DecibelAxisResampling) {
  int n = 512;
  // With a ramp as input, a resampled value equals the linear position it was read from, which
  // makes the mapping itself visible.
  BASE_TypedBuf<double> out, in = Ramp(n);
  Utils::FreqsToDbNorm(&out, in, 44100, 20, 22050);
  ASSERT_EQ(out.GetSize(), n);
  EXPECT_NEAR(out.Get()[0], 0.0, 1e-9) << "the first value stays first";
  for (int i = 1; i < n; i++) ASSERT_GE(out.Get()[i], out.Get()[i - 1]) << "order kept at " << i;
  EXPECT_LE(out.Get()[n - 1], n - 1);
  // For 512 values the margin is 10.24, so the last row must lie above 500.76. It need not reach
  // 511, because row 511 stands for 511 / 512 of the axis.
  EXPECT_GT(out.Get()[n - 1], n - 1 - 0.02 * n) << "the top row lies near the last value";
  // Row i shows the linear position that the decibel axis puts at i / n.
  for (int i : {64, 256, 400}) {
    double x = Utils::NormalizedXTodBInv(double(i) / n, 20, 22050);
    EXPECT_NEAR(out.Get()[i], x * n, 1e-9) << i;
    // Going back through the forward mapping must return the row, which ties the two functions to
    // each other as well as to the resampling.
    EXPECT_NEAR(Utils::NormalizedXTodB(x, 20, 22050), double(i) / n, 1e-12);
  }
}

TEST(BufOps, NextPowerOfTwoNeverLoops) {
  // The largest power of two an int can hold is 1 << 30, so larger inputs stop there instead of
  // doubling into overflow. A negative input gives 1.
  struct Case {
    int n, p;
  } cases[] = {{-5, 1},           {3, 4}, {(1 << 29) + 1, 1 << 30}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 1 << 30},
               {INT_MAX, 1 << 30}};
  for (const Case& c : cases) EXPECT_EQ(Utils::NextPowerOfTwo(c.n), c.p) << c.n;
}

TEST(BufOps, Statistics) {
  // The expected values below follow from these four numbers: sum 4, absolute sum 10, sum of
  // squares 30, mean 1.
  BASE_TypedBuf<double> b = Buf({1, -3, 2, 4}), empty;
  std::vector<double> v = {1, -3, 2, 4};
  // Some definitions differ from the usual ones. rms2 and avg square take the root before
  // dividing, sqrt(30) / 4, where ComputeRMSAvg divides first. sigma is the mean absolute
  // deviation: the distances from the mean 1 are 0, 4, 1 and 3, which average to 2, while a
  // standard deviation would be about 2.55. Ranges include both ends, so 1 to 2 averages -3 and 2
  // to -0.5, and they are clipped to the buffer. clip sum leaves out negative values: 1 + 2 + 4 =
  // 7.
  struct Case {
    const char* what;
    // The call runs while the table is built, so the loop below merely compares numbers.
    double got, expect;
  } cases[] = {
      {"rms2", Utils::ComputeRMSAvg2(b), std::sqrt(30.0) / 4},
      {"avg square", Utils::ComputeAvgSquare(b), std::sqrt(30.0) / 4},
      {"avg", Utils::ComputeAvg(b), 1},
      {"avg range", Utils::ComputeAvg(b, 1, 2), -0.5},
      {"avg range clipped", Utils::ComputeAvg(b, -5, 0), 1},
      {"avg range beyond", Utils::ComputeAvg(b, 3, 99), 4},
      {"avg reversed range", Utils::ComputeAvg(b, 5, 2), 0},
      {"abs avg", Utils::ComputeAbsAvg(b.Get(), 4), 2.5},
      {"abs avg range", Utils::ComputeAbsAvg(b, 1, 1), 3},
      {"max", Utils::ComputeMax(b), 4},
      {"max empty", Utils::ComputeMax(empty), -1e16},
      {"max abs", Utils::ComputeMaxAbs(b.Get(), 4), 4},
      {"max abs none", Utils::ComputeMaxAbs(nullptr, 0), 0},
      {"min", Utils::ComputeMin(b), -3},
      {"min empty", Utils::ComputeMin(empty), 0},
      {"sum", Utils::ComputeSum(b), 4},
      {"abs sum", Utils::ComputeAbsSum(b), 10},
      {"clip sum", Utils::ComputeClipSum(b), 7},
      {"mean", Utils::ComputeMean(v), 1},
      {"mean empty", Utils::ComputeMean(std::vector<double>()), 0},
      {"sigma", Utils::ComputeSigma(b), 2},
      {"sigma vector", Utils::ComputeSigma(v), 2},
      {"sigma empty", Utils::ComputeSigma(empty), 0},
      {"max value", Utils::FindMaxValue(Buf({-1e20})), -1e15},
      {"rms2 empty", Utils::ComputeRMSAvg2(empty), 0},
      {"curves equal", Utils::ComputeCurveMatchCoeff(b.Get(), b.Get(), 4), 1},
      {"curves apart", Utils::ComputeCurveMatchCoeff(Buf({0, 0}).Get(), Buf({2, 3}).Get(), 2), 0},
      {"curves close", Utils::ComputeCurveMatchCoeff(Buf({0, 0}).Get(), Buf({0.5, 0.5}).Get(), 2), 0.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expect, 1e-12) << c.what;

  BASE_TypedBuf<double> out;
  // The average is taken position by position across the buffers: (1 + 3 + 5) / 3 = 3 and (2 + 4 +
  // 9) / 3 = 5.
  Utils::ComputeAvg(&out, std::vector<BASE_TypedBuf<double>>{Buf({1, 2}), Buf({3, 4}), Buf({5, 9})});
  EXPECT_EQ(Vec(out), (std::vector<double>{3, 5}));
  // Growing buf to other's size compares only the values buf held.
  BASE_TypedBuf<double> m = Buf({5, -1});
  // If the grown tail were filled with zeros and then compared, -7 and -8 would come out as 0.
  Utils::ComputeMax(&m, Buf({1, 2, -7, -8}));
  EXPECT_EQ(Vec(m), (std::vector<double>{5, 2, -7, -8}));
  // A shorter second buffer shrinks the first one to its size, and the values past it are dropped.
  Utils::ComputeMax(&m, Buf({0}));
  EXPECT_EQ(Vec(m), (std::vector<double>{5}));
}

TEST(BufOps, ArithmeticClippingComparisons) {
  // Each case starts from {-2, 0.5, 0, 3}. The ramp gains are 1, 2/3, 1/3 and 0, so 0.5 becomes
  // 1/3. sqrt leaves the negative value as it is. anticlip bounds the upper side alone, whereas
  // samples anticlip also lifts -2 to -1. The relative threshold is a share of the maximum: 0.5 *
  // 3 = 1.5 removes 0.5. replace matches within a tolerance, since 0.5 + 1e-16 is stored as a
  // slightly larger number than 0.5.
  const OpCase cases[] = {
      {"square", [](BASE_TypedBuf<double>* b) { Utils::ComputeSquare(b); }, {4, 0.25, 0, 9}},
      {"ramp", [](BASE_TypedBuf<double>* b) { Utils::MultValuesRamp(b, 1, 0); }, {-2, 1.0 / 3, 0, 0}},
      {"pow", [](BASE_TypedBuf<double>* b) { Utils::ApplyPow(b, 2); }, {4, 0.25, 0, 9}},
      {"sqrt", [](BASE_TypedBuf<double>* b) { Utils::ApplySqrt(b); }, {-2, std::sqrt(0.5), 0, std::sqrt(3)}},
      {"abs", [](BASE_TypedBuf<double>* b) { Utils::ComputeAbs(b); }, {2, 0.5, 0, 3}},
      {"clip min", [](BASE_TypedBuf<double>* b) { Utils::ClipMin(b, 0.1); }, {0.1, 0.5, 0.1, 3}},
      {"clip max", [](BASE_TypedBuf<double>* b) { Utils::ClipMax(b, 0.1); }, {-2, 0.1, 0, 0.1}},
      {"anticlip", [](BASE_TypedBuf<double>* b) { Utils::AntiClipping(b, 1); }, {-2, 0.5, 0, 1}},
      {"samples anticlip", [](BASE_TypedBuf<double>* b) { Utils::SamplesAntiClipping(b, 1); }, {-1, 0.5, 0, 1}},
      {"threshold", [](BASE_TypedBuf<double>* b) { Utils::ThresholdMin(b, 0.4); }, {0, 0.5, 0, 3}},
      {"threshold rel", [](BASE_TypedBuf<double>* b) { Utils::ThresholdMinRel(b, 0.5); }, {0, 0, 0, 3}},
      {"replace", [](BASE_TypedBuf<double>* b) { Utils::ReplaceValue(b, 0.5 + 1e-16, 7); }, {-2, 7, 0, 3}},
      {"add array",
       [](BASE_TypedBuf<double>* b) {
         // The temporary buffer lives until the end of this statement, so its pointer stays valid
         // during the call.
         Utils::AddValues(b, Buf({1, 1, 1, 1}).Get());
       },
       {-1, 1.5, 1, 4}},
      {"max array",
       [](BASE_TypedBuf<double>* b) {
         Utils::ComputeMax(b, Buf({0, 0, 0, 0}).Get());
       },
       {0, 0.5, 0, 3}},
      {"add over shorter",
       [](BASE_TypedBuf<double>* b) {
         // Adding in place covers the two shared positions and keeps the rest, unlike
         // SubstractValues and MultValues, which must change nothing when the second buffer is
         // shorter.
         Utils::AddValues(b, Buf({1, 1}));
       },
       {-1, 1.5, 0, 3}},
      {"subtract",
       [](BASE_TypedBuf<double>* b) {
         Utils::SubstractValues(b, Buf({1, 1, 1, 1}));
       },
       {-3, -0.5, -1, 2}},
      {"mult",
       [](BASE_TypedBuf<double>* b) {
         Utils::MultValues(b, Buf({2, 2, 2, 0}));
       },
       {-4, 1, 0, 0}},
      {"apply diff",
       [](BASE_TypedBuf<double>* b) {
         // The difference is added to the buffer: -2 + 2 and 3 - 3 both give 0.
         Utils::ApplyDiff(b, Buf({2, 0, 0, -3}));
       },
       {0, 0.5, 0, 0}},
  };
  for (const OpCase& c : cases) {
    // A fresh buffer for each case, as the operations overwrite it.
    BASE_TypedBuf<double> b = Buf({-2, 0.5, 0, 3});
    c.op(&b);
    // Must stop the test on a mismatch, because the loop below indexes expect by the size of the
    // buffer.
    ASSERT_EQ(b.GetSize(), int(c.expect.size())) << c.what;
    for (int i = 0; i < b.GetSize(); i++) EXPECT_NEAR(b.Get()[i], c.expect[i], 1e-12) << c.what << " " << i;
  }
  BASE_TypedBuf<double> one = Buf({4});
  // A ramp over one value has no steps to divide by, so the end gain 9 is ignored and 4 * 0.5 = 2
  // remains.
  Utils::MultValuesRamp(&one, 0.5, 9);
  EXPECT_EQ(one.Get()[0], 2) << "one value takes the start gain";
  BASE_TypedBuf<double> out;
  // The first input is subtracted from the second: 4 - 1 and 4 - 2.
  Utils::ComputeDiff(&out, Buf({1, 2}), Buf({4, 4}));
  EXPECT_EQ(Vec(out), (std::vector<double>{3, 2}));
  double v = 5;
  Utils::ClipMinMax(&v, -1, 1);
  EXPECT_EQ(v, 1);

  // A null pointer counts as all zero even with a length of 4, so it must be tested before any
  // read.
  EXPECT_TRUE(Utils::IsAllZero(static_cast<const double*>(nullptr), 4));
  EXPECT_FALSE(Utils::IsAllZero(Buf({0, 1e-15}).Get(), 2));
  // The bound itself still passes, and the sign is ignored.
  EXPECT_TRUE(Utils::IsAllSmallerEps(Buf({0.1, -0.1}), 0.1));
  EXPECT_FALSE(Utils::IsAllSmallerEps(Buf({0.1, -0.11}), 0.1));
  EXPECT_TRUE(Utils::IsEqual(Buf({1, 2}), Buf({1 + 1e-16, 2})));
  EXPECT_FALSE(Utils::IsEqual(Buf({1, 2}), Buf({1, 2, 3})));
  // Channels count as mono while they differ by no more than the tolerance: 0.05 passes at 0.1 and
  // 0.2 does not.
  EXPECT_TRUE(Utils::IsMono(Buf({1, 2}), Buf({1.05, 2}), 0.1));
  EXPECT_FALSE(Utils::IsMono(Buf({1, 2}), Buf({1.2, 2}), 0.1));
  EXPECT_TRUE(Utils::ChannelAllZero({Buf({0}), Buf({0, 0})}));
  EXPECT_FALSE(Utils::ChannelAllZero({Buf({0}), Buf({0, 1})}));
}

// Two-buffer operations meet a shorter second buffer: the output stays as it
// was and nothing past the shorter buffer is read (the sanitizer run checks).
TEST(BufOps, SizeMismatchLeavesOutputsAlone) {
  using Op = void (*)(BASE_TypedBuf<double> * out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b);
  // The operations take their arguments in different orders, so each lambda adapts one of them to
  // the common order of output, long input, short input.
  struct Case {
    const char* what;
    Op op;
  } cases[] = {
      {"sum", [](auto* o, auto& a, auto& b) { Utils::ComputeSum(a, b, o); }},
      {"product", [](auto* o, auto& a, auto& b) { Utils::ComputeProduct(a, b, o); }},
      {"avg", [](auto* o, auto& a, auto& b) { Utils::ComputeAvg(o, a, b); }},
      {"avg set",
       [](auto* o, auto& a, auto& b) {
         Utils::ComputeAvg(o, std::vector<BASE_TypedBuf<double>>{a, b});
       }},
      {"add", [](auto* o, auto& a, auto& b) { Utils::AddValues(o, a, b); }},
      {"diff", [](auto* o, auto& a, auto& b) { Utils::ComputeDiff(o, a, b); }},
      {"diff b", [](auto* o, auto& a, auto& b) { Utils::Diff(o, b, a); }},  // over its second buffer
      {"interp", [](auto* o, auto& a, auto& b) { Utils::Interp(o, &a, &b, 0.5); }},
      {"interp2d",
       [](auto* o, auto& a, auto& b) {
         // Three corners have the full size and just the last is short, so checking some of the
         // corners is not enough.
         BASE_TypedBuf<double> corners[2][2] = {{a, a}, {a, b}};
         Utils::Interp2D(o, corners, 0.5, 0.5);
       }},
      {"stereo", [](auto* o, auto& a, auto& b) { Utils::StereoToMono(o, a, b); }},
      {"stereo set",
       [](auto* o, auto& a, auto& b) {
         Utils::StereoToMono(o, std::vector<BASE_TypedBuf<double>>{a, b});
       }},
      {"fade", [](auto* o, auto& a, auto& b) { Utils::Fade(a, b, o->Get(), 0, 1); }},
      {"fade range", [](auto* o, auto& a, auto& b) { Utils::Fade(a, b, o->Get(), 0, 1, 0, 1); }},
      {"in place: subtract", [](auto* o, auto&, auto& b) { Utils::SubstractValues(o, b); }},
      {"in place: mult", [](auto* o, auto&, auto& b) { Utils::MultValues(o, b); }},
      {"in place: apply diff", [](auto* o, auto&, auto& b) { Utils::ApplyDiff(o, b); }},
      {"in place: double fade", [](auto* o, auto&, auto& b) { Utils::DoubleFade(o, b, 0, 0.5); }},
      {"in place: crossfade", [](auto* o, auto&, auto& b) { Utils::Fade(o, b, 0, 1, true, 0, 1); }},
  };
  for (const Case& c : cases) {
    // Heap buffers of exact size, so that a read past b is caught.
    BASE_TypedBuf<double> a = Ramp(64, 0.5), b = Ramp(3, 2.0), out = Ramp(64, -1.0);
    // The output holds distinct values and is as long as a, so a partial write or a resize shows
    // up in the comparison.
    std::vector<double> before = Vec(out);
    c.op(&out, a, b);
    EXPECT_EQ(Vec(out), before) << c.what;
  }
  // The set is both input and output here; with unequal channels, neither may be resized.
  std::vector<BASE_TypedBuf<double>> stereo = {Ramp(8), Ramp(3)};
  Utils::StereoToMono(&stereo);
  EXPECT_EQ(stereo[0].GetSize(), 8);
  EXPECT_EQ(stereo[1].GetSize(), 3);
  BASE_TypedBuf<double> x = Ramp(4);
  BASE_TypedBuf<int> ids;
  ASSERT_TRUE(ids.Resize(3));
  // Three ids cannot describe an order of four values, so the buffer must keep its order.
  Utils::Permute(&x, ids, true);
  EXPECT_EQ(Vec(x), Vec(Ramp(4)));
}

TEST(BufOps, EditingAndResizing) {
  // Each case starts from {1, 2, 3, 4}. remove cyclic keeps 4 - 1 = 3 values, read from index 3
  // and wrapping: 4, 1, 2. remove cyclic 2 removes around its index, starting half the count
  // before it: index 0 with count 2 takes the last and the first value. A shift of -5 wraps to -1.
  // resize linear steps by (4 - 1) / 6 = 0.5 and so ends at 3.5, short of the last value. fade out
  // falls from gain 1 at its start to 0 at its end, so 3 becomes 1.5, and values beyond the end
  // are kept.
  const OpCase cases[] = {
      {"add zeros", [](auto* b) { Utils::AddZeros(b, 2); }, {1, 2, 3, 4, 0, 0}},
      {"grow", [](auto* b) { Utils::GrowFillZeros(b, 1); }, {1, 2, 3, 4, 0}},
      {"fill value", [](auto* b) { Utils::ResizeFillValue(b, 2, 7); }, {7, 7}},
      {"fill value 2", [](auto* b) { Utils::ResizeFillValue2(b, 6, 7); }, {1, 2, 3, 4, 7, 7}},
      {"fill value 2 shrink", [](auto* b) { Utils::ResizeFillValue2(b, 2, 7); }, {1, 2}},
      {"insert zeros", [](auto* b) { Utils::InsertZeros(b, 1, 2); }, {1, 0, 0, 2, 3, 4}},
      {"insert zeros beyond the end keeps the values",
       [](auto* b) { Utils::InsertZeros(b, 9, 2); },
       {1, 2, 3, 4, 0, 0}},
      {"insert values", [](auto* b) { Utils::InsertValues(b, 4, 1, 9); }, {1, 2, 3, 4, 9}},
      {"remove cyclic", [](auto* b) { Utils::RemoveValuesCyclic(b, 3, 1); }, {4, 1, 2}},
      {"remove cyclic all", [](auto* b) { Utils::RemoveValuesCyclic(b, 1, 4); }, {}},
      {"remove cyclic 2", [](auto* b) { Utils::RemoveValuesCyclic2(b, 2, 2); }, {1, 4}},
      {"remove cyclic 2 wrapping", [](auto* b) { Utils::RemoveValuesCyclic2(b, 0, 2); }, {2, 3}},
      {"shift", [](auto* b) { Utils::ShiftSamples(b, 1); }, {4, 1, 2, 3}},
      {"shift back", [](auto* b) { Utils::ShiftSamples(b, -5); }, {2, 3, 4, 1}},
      {"reverse", [](auto* b) { Utils::Reverse(b); }, {4, 3, 2, 1}},
      {"symmetry", [](auto* b) { Utils::MakeSymmetry(b, *b); }, {1, 2, 3, 4, 4, 3, 2, 1}},
      {"copy common",
       [](auto* b) {
         // Given a buffer, the copy covers the common part and keeps the size; the array form in
         // the next case resizes to the given count.
         Utils::CopyBuf(b, Buf({9, 8}));
       },
       {9, 8, 3, 4}},
      {"copy array",
       [](auto* b) {
         Utils::CopyBuf(b, Buf({9, 8}).Get(), 2);
       },
       {9, 8}},
      {"scale nearest", [](auto* b) { Utils::ScaleNearest(b, 2); }, {1, 1, 2, 2, 3, 3, 4, 4}},
      {"resize linear", [](auto* b) { Utils::ResizeLinear(b, 6); }, {1, 1.5, 2, 2.5, 3, 3.5}},
      {"resize linear 2", [](auto* b) { Utils::ResizeLinear2(b, 3); }, {1, 2, 4}},
      {"stereo of a set",
       [](auto* b) {
         Utils::StereoToMono(b, std::vector<BASE_TypedBuf<double>>{Buf({2, 4})});
       },
       {2, 4}},
      {"stereo arrays",
       [](auto* b) {
         // Each output is the mean of the two arrays: (2 + 0) / 2 = 1 and (4 + 2) / 2 = 3. The
         // next cases pass null for one array or both.
         Utils::StereoToMono(b, Buf({2, 4}).Get(), Buf({0, 2}).Get(), 2);
       },
       {1, 3}},
      {"stereo one array", [](auto* b) { Utils::StereoToMono(b, nullptr, Buf({5}).Get(), 1); }, {5}},
      {"stereo none", [](auto* b) { Utils::StereoToMono(b, nullptr, nullptr, 1); }, {1, 2, 3, 4}},
      {"fade out", [](auto* b) { Utils::FadeOut(b, 1, 3); }, {1, 2, 1.5, 0}},
      {"fade out clamped", [](auto* b) { Utils::FadeOut(b, -4, 1); }, {1, 0, 3, 4}},
      {"fade out nothing", [](auto* b) { Utils::FadeOut(b, 3, 3); }, {1, 2, 3, 4}},
  };
  for (const OpCase& c : cases) {
    BASE_TypedBuf<double> b = Buf({1, 2, 3, 4});
    c.op(&b);
    // Compares size and values exactly, which works because these small results are exact in
    // binary.
    EXPECT_EQ(Vec(b), c.expect) << c.what;
  }
  BASE_TypedBuf<double> one = Buf({3});
  Utils::ResizeLinear(&one, 4);
  EXPECT_EQ(Vec(one), (std::vector<double>{3, 3, 3, 3})) << "one value is repeated";
  BASE_TypedBuf<double> half = Buf({-1, 2, -3, 4, -5});
  // A negative value is replaced by the last positive one before it. The leading -1 has none
  // before it and stays.
  Utils::CutHalfSamples(&half, true);
  EXPECT_EQ(Vec(half), (std::vector<double>{-1, 2, 2, 4, 4}));
  BASE_TypedBuf<double> noise;
  Utils::ResizeFillRandom(&noise, 100, 2.0);
  EXPECT_EQ(noise.GetSize(), 100);
  EXPECT_GE(Utils::ComputeMin(noise), 0.0);
  EXPECT_LE(Utils::ComputeMax(noise), 2.0);
  // Rules out a constant fill, which would also meet the two bounds above.
  EXPECT_GT(Utils::ComputeSigma(noise), 0.1);
  BASE_TypedBuf<double> perm = Buf({10, 20, 30});
  BASE_TypedBuf<int> ids;
  ASSERT_TRUE(ids.Resize(3));
  // With true, value i moves to position ids[i]: 10 goes to 2, 20 to 0 and 30 to 1. With false,
  // position i takes the value at ids[i], which undoes the first call.
  ids.Get()[0] = 2, ids.Get()[1] = 0, ids.Get()[2] = 1;
  Utils::Permute(&perm, ids, true);
  EXPECT_EQ(Vec(perm), (std::vector<double>{20, 30, 10}));
  Utils::Permute(&perm, ids, false);
  EXPECT_EQ(Vec(perm), (std::vector<double>{10, 20, 30}));
  std::vector<std::vector<int>> items = {{1}, {2, 2}, {3}};
  ids.Get()[2] = 7;  // stops at the first id out of range
  Utils::Permute(&items, ids, false);
  // Positions 0 and 1 were filled from items 2 and 0 before the id 7 ended the work; position 2
  // keeps what it held.
  EXPECT_EQ(items, (std::vector<std::vector<int>>{{3}, {1}, {3}}));
  std::vector<BASE_TypedBuf<double>> mono = {Buf({1, 3})};
  // A single channel is doubled, so the set grows to two. With two channels, both become their
  // average.
  Utils::StereoToMono(&mono);
  ASSERT_EQ(mono.size(), 2u);
  EXPECT_EQ(Vec(mono[1]), (std::vector<double>{1, 3}));
  std::vector<BASE_TypedBuf<double>> stereo = {Buf({1, 3}), Buf({3, 5})};
  Utils::StereoToMono(&stereo);
  EXPECT_EQ(Vec(stereo[0]), (std::vector<double>{2, 4}));
  EXPECT_EQ(Vec(stereo[1]), (std::vector<double>{2, 4}));
}

TEST(BufOps, Fades) {
  BASE_TypedBuf<double> a = Buf({0, 0, 0, 0, 0}), b = Buf({4, 4, 4, 4, 4});
  // The value -9 cannot result from fading between 0 and 4, so it marks positions that were not
  // written.
  double out[5] = {-9, -9, -9, -9, -9};
  Utils::Fade(a, b, out, 0, 1);
  EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{0, 1, 2, 3, -9}))
      << "the ramp over size - 1; the last position is left alone";
  Utils::Fade(a, b, out, 0, 1, 0.5, 1);  // the ramp over the whole size, rescaled to 0.5..1
  // The factor at i is 0.5 + 0.5 * i / 5, so i = 1 gives 0.6 * 4 = 2.4. Here the last position is
  // written too.
  const double ranged[5] = {2, 2.4, 2.8, 3.2, 3.6};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(out[i], ranged[i], 1e-12) << i;
  double x[3] = {1, 1, 1}, y[3] = {3, 3, 3}, m[3];
  // The factor is the share of the second input: 1 + 0.25 * (3 - 1) = 1.5.
  Utils::Mix(m, x, y, 3, 0.25);
  EXPECT_EQ(m[2], 1.5);
  BASE_TypedBuf<double> d = Buf({1, 1, 1, 1, 1});
  // The buffer fades to b at the middle and back to itself at the end, so both ends keep 1 and the
  // centre is 4.
  Utils::DoubleFade(&d, b, 0, 0.5);
  EXPECT_EQ(d.Get()[0], 1);
  EXPECT_EQ(d.Get()[2], 4);
  EXPECT_EQ(d.Get()[4], 1);
}

TEST(BufOps, DecibelConversions) {
  for (double a : {1e-6, 1e-3, 0.3, 1.0}) {
    // The tolerance scales with the amplitude; a fixed one would be far too loose for 1e-6 or too
    // tight for 1.
    EXPECT_NEAR(Utils::DBToAmpNorm(Utils::AmpToDBNorm(a, 1e-15, -120), 1e-15, -120), a, a * 1e-12) << a;
    EXPECT_NEAR(Utils::AverageYDB(a, a, -120, 0), a, a * 1e-12);
  }
  EXPECT_NEAR(Utils::AverageYDB(1, 0.01, -120, 0), 0.1, 1e-12) << "0 dB and -40 dB average to -20 dB";
  // A normalized 0 stands for the minimum: -120 dB is the amplitude 1e-6.
  EXPECT_NEAR(Utils::DBToAmpNorm(0.0, 0.0, -120.0), 1e-6, 1e-18);
  EXPECT_EQ(Utils::AmpToDBClip(1e-9, 0, -100), -100);
  EXPECT_EQ(Utils::AmpToDBClip(1e-7, 0, -100), -100) << "at least minDB";
  EXPECT_NEAR(Utils::AmpToDBClip(1e-7, 0, -200), -140, 1e-9);
  // 0.1 is -20 dB, halfway between -40 and 0.
  EXPECT_NEAR(Utils::NormalizedYTodB2(0.1, -40, 0), 0.5, 1e-12);
  EXPECT_EQ(Utils::NormalizedYTodB3(0.5, 20, 20000), Utils::NormalizedXTodB(0.5, 20, 20000));
  BASE_TypedBuf<double> b = Buf({-20, 0});
  // The next conversions run on the same buffer in turn: -20 dB becomes 0.1, then (-20 + 120) /
  // 120, then 0.1 again.
  Utils::DBToAmp(&b);
  EXPECT_NEAR(b.Get()[0], 0.1, 1e-15);
  Utils::AmpToDBNorm(&b, 1e-15, -120);
  EXPECT_NEAR(b.Get()[0], 100.0 / 120, 1e-12);
  Utils::DBToAmpNorm(&b, 0, -120);
  EXPECT_NEAR(b.Get()[0], 0.1, 1e-12);

  BASE_TypedBuf<double> out;
  // Ten values at 0.3 leave three, and output i reads input i / 0.3 rounded down: 0, 3, 6.
  Utils::DecimateSamplesFast(&out, Ramp(10), 0.3);
  EXPECT_EQ(Vec(out), (std::vector<double>{0, 3, 6}));
  Utils::DecimateSamplesFast(&out, Ramp(3), 2.0);
  EXPECT_EQ(Vec(out), (std::vector<double>{0, 1, 2})) << "a factor of 1 or more copies";
  BASE_TypedBuf<double> in = Ramp(9);
  // 9 * 0.5 is cut to 4 values, so the one at index 8 is not reached.
  Utils::DecimateSamplesFast(&in, 0.5);
  EXPECT_EQ(Vec(in), (std::vector<double>{0, 2, 4, 6}));
}

TEST(BufOps, ScalarMathematics) {
  // A double root is counted once. With a = 0 the equation is linear, 2x - 4 = 0 giving 2, and
  // with b = 0 as well there is no root. The order of the roots matters: a negative a puts the
  // larger one first.
  struct Case {
    double a, b, c;
    std::vector<double> roots;
  } cases[] = {
      {1, -3, 2, {1, 2}}, {1, 2, 1, {-1}}, {1, 0, 1, {}}, {0, 2, -4, {2}}, {0, 0, 3, {}}, {-1, 0, 4, {2, -2}},
  };
  for (const Case& c : cases) {
    // NaN fails any comparison, so a root that is counted but not written is caught.
    double roots[2] = {NAN, NAN};
    int n = Utils::SecondOrderEqSolve(c.a, c.b, c.c, roots);
    ASSERT_EQ(n, int(c.roots.size())) << c.a << " " << c.b << " " << c.c;
    for (int i = 0; i < n; i++) EXPECT_NEAR(roots[i], c.roots[i], 1e-12);
  }
  EXPECT_NEAR(Utils::gcd(1.5, 0.5), 0.5, 1e-12);
  EXPECT_NEAR(Utils::gcd(0.5, 1.5), 0.5, 1e-12);
  EXPECT_NEAR(Utils::gcd(std::vector<double>{300, 450, 750}), 150, 1e-9);
  EXPECT_TRUE(std::isnan(Utils::gcd(INFINITY, 2))) << "no endless reduction";
  // The ratio is rounded to the nearest whole multiple, halves upwards: 250 / 100 = 2.5 gives 300,
  // and 10.49 gives 1000.
  struct Harmonic {
    double f, fundamental, expect;
  } harmonics[] = {{250, 100, 300}, {240, 100, 200}, {50, 100, 100}, {100, 100, 100}, {1049, 100, 1000}};
  for (const Harmonic& h : harmonics) EXPECT_EQ(Utils::FindNearestHarmonic(h.f, h.fundamental), h.expect) << h.f;
  double ga, gb;
  // One coefficient stays at 1 while the other drops by the size of the parameter; the sign
  // chooses which.
  Utils::MixParamToCoeffs(-0.25, &ga, &gb);
  EXPECT_EQ(ga, 1);
  EXPECT_EQ(gb, 0.75);
  Utils::MixParamToCoeffs(0.25, &ga, &gb);
  EXPECT_EQ(ga, 0.75);
  EXPECT_EQ(gb, 1);
  EXPECT_NEAR(Utils::Round(3.14159, 2), 3.14, 1e-12);
  EXPECT_NEAR(Utils::FactorToDivFactor(3, 2), 8, 1e-12);
  double p[2] = {0, 0}, q[2] = {3, 4};
  EXPECT_EQ(Utils::ComputeDist(p, q), 5);
  // The exponent is the inverse of the shape: 0.25 to the power 1 / 0.5 is 0.0625. The waveform
  // form below applies it to the magnitude and keeps the sign.
  EXPECT_NEAR(Utils::ApplyParamShape(0.25, 0.5), 0.0625, 1e-12);
  BASE_TypedBuf<double> w = Buf({-0.25, 0.25});
  Utils::ApplyParamShapeWaveform(&w, 0.5);
  EXPECT_EQ(Vec(w), (std::vector<double>{-0.0625, 0.0625}));
  // The range spans 48 dB and 0 lies 12 above its bottom, a quarter of the way, so 0.5 to the
  // power shape must be 0.25 and the shape is 2.
  double shape = Utils::ComputeShapeForCenter0(-12, 36);
  EXPECT_NEAR(std::pow(0.5, shape) * 48 - 12, 0, 1e-12) << "0 dB at the middle of the travel";
}

TEST(BufOps, ValueFiles) {
  // A writable array, because mkdtemp replaces the trailing X characters in place.
  char dir[] = "/tmp/zqvaluesXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string text = std::string(dir) + "/v.txt", bin = std::string(dir) + "/v.bin";
  Utils::AppendValuesFile(text.c_str(), Buf({1, 2.5}), ',');
  BASE_TypedBuf<float> f;
  float fv[2] = {3, -4};
  ASSERT_TRUE(f.Set(fv, 2));
  Utils::AppendValuesFile(text.c_str(), f, ',');
  FILE* file = fopen(text.c_str(), "r");
  ASSERT_TRUE(file);
  char line[64] = {};
  ASSERT_TRUE(fgets(line, sizeof line, file));
  fclose(file);
  // The second append goes on in the same line with a separator between the calls, and neither a
  // separator nor a newline ends the text.
  EXPECT_STREQ(line, "1,2.5,3,-4");
  Utils::AppendValuesFileBin(bin.c_str(), Buf({1.5}));
  Utils::AppendValuesFileBin(bin.c_str(), f);
  Utils::AppendValuesFileBinFloat(bin.c_str(), Buf({0.25}));
  file = fopen(bin.c_str(), "rb");
  ASSERT_TRUE(file);
  unsigned char raw[64];
  size_t n = fread(raw, 1, sizeof raw, file);
  fclose(file);
  // One double, two floats from the float buffer, and one double narrowed to a float by the last
  // call, with no header or padding between them.
  ASSERT_EQ(n, 8u + 8u + 4u);
  double d;
  float g[3];
  // Copied out by bytes, since raw has no guaranteed alignment for double or float.
  memcpy(&d, raw, 8);
  memcpy(g, raw + 8, 12);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(g[1], -4);
  EXPECT_EQ(g[2], 0.25);
  Utils::AppendValuesFile((std::string(dir) + "/no/such/dir").c_str(), Buf({1}), ',');  // silently nothing
  remove(text.c_str());
  remove(bin.c_str());
  // Comes after both removals, because rmdir fails on a directory that still holds files.
  rmdir(dir);
}

}  // namespace
