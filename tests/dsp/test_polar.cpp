// The spectrum's polar conversions against long-double references: every
// angle, sine and cosine within 2 units in the last place, magnitudes exact,
// and atan2's answers for zeros of either sign, the axes and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/polar.h"

namespace {

// |a - ref| in units in the last place of ref (of the smallest normal near 0).
double Ulps(double a, long double ref) {
  long double unit = std::ldexp(1.0L, std::max(std::ilogb(static_cast<double>(ref)), -1022) - 52);
  return static_cast<double>(std::fabs(static_cast<long double>(a) - ref) / unit);
}

TEST(Polar, AnglesAndMagnitudesOfBinsOfEveryScale) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-40.0, 40.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<BASE_FFT_COMPLEX> bins = {{0.0, 0.0},  {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {1.0, 0.0},
                                        {-1.0, 0.0}, {0.0, 1.0},  {0.0, -1.0}, {1.0, 1.0},   {-1.0, -1.0},
                                        {inf, 1.0},  {1.0, -inf}, {-inf, inf}, {3.0, 4.0},   {-2.0, 1.0}};
  for (int i = 0; i < 5000; i++) {
    double scale = std::exp(exponent(random));
    // Some pairs of similar size, where the angle's reduction changes interval.
    double other = i % 3 == 0 ? scale : scale * std::exp(exponent(random) / 4);
    bins.push_back({unit(random) * scale, unit(random) * other});
  }
  std::vector<double> magns(bins.size()), phases(bins.size());
  Polar::FromComplex(bins.data(), magns.data(), phases.data(), static_cast<int>(bins.size()));
  for (size_t i = 0; i < bins.size(); i++) {
    double re = bins[i].re, im = bins[i].im;
    SCOPED_TRACE(testing::Message() << "bin " << i << " = " << re << ", " << im);
    EXPECT_EQ(magns[i], std::sqrt(re * re + im * im));
    long double ref = std::atan2(static_cast<long double>(im), static_cast<long double>(re));
    EXPECT_LE(Ulps(phases[i], ref), 2.0);
    EXPECT_EQ(std::signbit(phases[i]), std::signbit(static_cast<double>(ref)));
  }
}

TEST(Polar, SinesAndCosinesOfPhasesNearAndFarFromTheAxes) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> phases = {0.0, -0.0, 1e-300, M_PI / 4, -M_PI / 4, 3 * M_PI / 4, M_PI, -M_PI, 1e5 + 0.5, 3e7};
  for (int k = -50; k <= 50; k++) phases.push_back(k * M_PI / 2);
  for (int i = 0; i < 5000; i++) phases.push_back(unit(random) * (i % 2 ? 4.0 : 2000.0));
  std::vector<double> magns(phases.size(), 1.0);
  magns[3] = 0.25;
  std::vector<BASE_FFT_COMPLEX> bins(phases.size());
  Polar::ToComplex(magns.data(), phases.data(), bins.data(), static_cast<int>(phases.size()));
  for (size_t i = 0; i < phases.size(); i++) {
    SCOPED_TRACE(testing::Message() << "phase " << phases[i]);
    long double p = phases[i];
    // Absolute errors on the scale of the magnitude: near an axis one of the
    // two is tiny and its own last place says nothing of the phase's.
    long double unit = std::ldexp(static_cast<long double>(magns[i]), -52);
    EXPECT_LE(std::fabs(bins[i].re - magns[i] * std::cos(p)) / unit, 2.0);
    EXPECT_LE(std::fabs(bins[i].im - magns[i] * std::sin(p)) / unit, 2.0);
  }
}

}  // namespace
