#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp/utils.h"

namespace {

BASE_TypedBuf<double> Buf(std::initializer_list<double> v) {
  BASE_TypedBuf<double> b;
  b.Set(v.begin(), static_cast<int>(v.size()));
  return b;
}

BASE_TypedBuf<double> Ramp(int n, double scale = 1.0) {
  BASE_TypedBuf<double> b;
  b.Resize(n);
  for (int i = 0; i < n; i++) b.Get()[i] = i * scale;
  return b;
}

std::vector<double> Vec(const BASE_TypedBuf<double>& b) { return std::vector<double>(b.Get(), b.Get() + b.GetSize()); }

TEST(BufOps, BufferSizeForTheSampleRate) {
  struct Case {
    double rate;
    int size;
  } cases[] = {{22050, 2048}, {44100, 2048}, {48000, 2048}, {88200, 4096}, {96000, 4096}, {176400, 8192}, {192000, 8192}};
  for (const Case& c : cases) EXPECT_EQ(Utils::PlugComputeBufferSize(2048, c.rate), c.size) << c.rate;
}

TEST(BufOps, RmsAndDecibels) {
  EXPECT_DOUBLE_EQ(Utils::ComputeRMSAvg(Buf({3, 4})), std::sqrt(12.5));
  EXPECT_EQ(Utils::ComputeRMSAvg(BASE_TypedBuf<double>()), 0.0) << "an empty buffer averages to 0";
  EXPECT_EQ(Utils::ComputeRMSAvg(nullptr, 0), 0.0);

  struct Case {
    double a, dB;
  } cases[] = {{0.1, -20}, {1, 0}, {-10, 20}, {0.5, 20 * std::log10(0.5)}, {0, -120}, {1e-20, -120}};
  for (const Case& c : cases) EXPECT_NEAR(Utils::AmpToDB(c.a, 1e-15, -120), c.dB, 1e-12) << c.a;
  for (double dB : {-120.0, -60.0, -6.0, 0.0}) {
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
  Utils::AmpToDB(&out, Buf({0}));
  EXPECT_TRUE(std::isinf(out.Get()[0]) && out.Get()[0] < 0) << "no floor: minus infinity";
}

TEST(BufOps, FurtherDecimations) {
  BASE_TypedBuf<double> in, out;
  in.Resize(1000);
  for (int i = 0; i < 1000; i++) in.Get()[i] = std::sin(i * 0.05) * (i % 7 == 0 ? 1.0 : 0.5);
  Utils::DecimateSamples2(&out, in, 0.1);
  ASSERT_EQ(out.GetSize(), 100);
  EXPECT_NEAR(Utils::ComputeMaxAbs(out), 1.0, 0.01) << "peaks survive the stages";
  EXPECT_NE(out.Get()[99], 0.0) << "the last point is written";
  for (int n : {7, 125, 333, 4097}) {
    for (double f : {0.01, 0.13, 0.5, 0.77}) {
      Utils::DecimateSamples2(&out, Ramp(n, 1.0 / n), f);
      EXPECT_EQ(out.GetSize(), static_cast<int>(n * f)) << n << " " << f;
    }
  }
  Utils::DecimateSamples2(&out, Buf({1, 2}), 1.0);
  EXPECT_EQ(Vec(out), (std::vector<double>{1, 2}));

  Utils::DecimateValuesDb(&out, Buf({-90, -30, -200, -200, -10, -50}), 0.5, -120);
  EXPECT_EQ(Vec(out), (std::vector<double>{-30, -120, -10})) << "maximum of each span, from the floor";
  BASE_TypedBuf<double> same = Buf({-5, -1, -7, -3});
  Utils::DecimateValuesDb(&same, same, 0.5, -120);
  EXPECT_EQ(Vec(same), (std::vector<double>{-1, -3}));
}

TEST(BufOps, DecibelAxisResampling) {
  int n = 512;
  BASE_TypedBuf<double> out, in = Ramp(n);
  Utils::FreqsToDbNorm(&out, in, 44100, 20, 22050);
  ASSERT_EQ(out.GetSize(), n);
  EXPECT_NEAR(out.Get()[0], 0.0, 1e-9) << "the first value stays first";
  for (int i = 1; i < n; i++) ASSERT_GE(out.Get()[i], out.Get()[i - 1]) << "order kept at " << i;
  EXPECT_LE(out.Get()[n - 1], n - 1);
  EXPECT_GT(out.Get()[n - 1], n - 1 - 0.02 * n) << "the top row lies near the last value";
  // Row i shows the linear position that the decibel axis puts at i / n.
  for (int i : {64, 256, 400}) {
    double x = Utils::NormalizedXTodBInv(double(i) / n, 20, 22050);
    EXPECT_NEAR(out.Get()[i], x * n, 1e-9) << i;
    EXPECT_NEAR(Utils::NormalizedXTodB(x, 20, 22050), double(i) / n, 1e-12);
  }
}

TEST(BufOps, NextPowerOfTwoNeverLoops) {
  struct Case {
    int n, p;
  } cases[] = {{-5, 1}, {3, 4}, {(1 << 29) + 1, 1 << 30}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 1 << 30}, {INT_MAX, 1 << 30}};
  for (const Case& c : cases) EXPECT_EQ(Utils::NextPowerOfTwo(c.n), c.p) << c.n;
}

}  // namespace
