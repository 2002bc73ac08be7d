/*
 * Checks the fast Fourier transforms against a slow direct sum, NaiveBin, on repeatable noise. The
 * complex transform works in place and unscaled: forward leaves bin k at index BASE_fft_permute(n,
 * k), and the inverse expects that order and returns the samples in natural order, multiplied by
 * n. The real transforms have layouts and scales of their own, which their tests spell out.
 * Tolerances grow with n, as the unscaled results do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/fft.h"

namespace {

using C = BASE_FFT_COMPLEX;

std::vector<C> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<C> x(n);
  // Braces evaluate from left to right, so the real part is drawn first and a seed gives the same
  // noise each time.
  for (C& c : x) c = C{u(rng), u(rng)};
  return x;
}

// Bin k of the unscaled DFT, exponent sign -1 (forward) or +1.
C NaiveBin(const std::vector<C>& x, int k, int sign) {
  const int n = static_cast<int>(x.size());
  long double re = 0, im = 0;
  for (int i = 0; i < n; i++) {
    // Whole turns change nothing, so the product is reduced modulo n first, which keeps the angle
    // small and precise. For n = 8, k = 3, i = 5 it is 15 % 8 = 7, seven eighths of a turn.
    long double th = sign * 2.0L * M_PI * (static_cast<long long>(k) * i % n) / n;
    long double c = cosl(th), s = sinl(th);
    re += x[i].re * c - x[i].im * s;
    im += x[i].re * s + x[i].im * c;
  }
  return C{static_cast<double>(re), static_cast<double>(im)};
}

double Dist(C a, C b) { return std::hypot(a.re - b.re, a.im - b.im); }

TEST(Fft, EverySizeMatchesTheDftAndRoundTrips) {
  for (int n = 2; n <= 32768; n *= 2) {
    std::vector<C> x = Noise(n, n), y = x;
    BASE_fft(y.data(), n, 0);
    const double tol = 1e-12 * n;
    std::vector<int> bins;
    if (n <= 1024) {
      for (int k = 0; k < n; k++) bins.push_back(k);
    } else {
      // The direct sum costs n steps per bin, so large sizes are sampled: both ends, the
      // neighbours of n / 8, and a few bins between.
      for (int k : {0, 1, 2, 3, n / 8 - 1, n / 8, n / 8 + 1, n / 4, n / 3, n / 2, n - 1}) bins.push_back(k);
    }
    for (int k : bins) {
      ASSERT_LT(Dist(y[BASE_fft_permute(n, k)], NaiveBin(x, k, -1)), tol) << "N=" << n << " bin " << k;
    }
    // No step divides by n, so forward and then inverse returns each sample n times as large.
    BASE_fft(y.data(), n, 1);
    for (int i = 0; i < n; i++) {
      ASSERT_LT(Dist(y[i], C{x[i].re * n, x[i].im * n}), tol) << "round trip N=" << n << " at " << i;
    }
  }
}

TEST(Fft, InverseMatchesTheDftWithPositiveExponent) {
  for (int n : {8, 64, 2048}) {
    std::vector<C> spectrum = Noise(n, 7), arranged(n);
    // The inverse reads its input in the order the forward transform writes, so a spectrum in
    // natural order has to be rearranged first.
    for (int k = 0; k < n; k++) arranged[BASE_fft_permute(n, k)] = spectrum[k];
    BASE_fft(arranged.data(), n, 1);
    // The step for large sizes is odd, so both even and odd positions are sampled.
    for (int i = 0; i < n; i += (n > 64 ? 37 : 1)) {
      ASSERT_LT(Dist(arranged[i], NaiveBin(spectrum, i, +1)), 1e-12 * n) << n << " " << i;
    }
  }
}

TEST(Fft, PermutationOfSmallSizes) {
  EXPECT_EQ(BASE_fft_permute(2, 1), 1);
  // Entry k is the index where bin k lands: with four points, bin 1 is at 3 and bin 2 at 1. This
  // is not plain bit reversal, which would give 0, 2, 1, 3.
  const int four[] = {0, 3, 1, 2};
  for (int k = 0; k < 4; k++) EXPECT_EQ(BASE_fft_permute(4, k), four[k]);
  const int eight[] = {0, 6, 3, 5, 1, 7, 2, 4};
  for (int k = 0; k < 8; k++) EXPECT_EQ(BASE_fft_permute(8, k), eight[k]);
  EXPECT_EQ(BASE_fft_permute_tab(8)[5], 7);
  EXPECT_EQ(BASE_fft_permute_tab(6), nullptr);
}

TEST(Fft, ImpulseConstantAndTone) {
  const int n = 4096;
  std::vector<C> x(n, C{0, 0});
  x[0].re = 1;
  BASE_fft(x.data(), n, 0);
  // A single 1 at time zero has the same value, 1, in every bin, so the order of the bins does not
  // matter here.
  for (const C& c : x) ASSERT_LT(Dist(c, C{1, 0}), 1e-12);

  std::vector<C> ones(n, C{1, 0});
  BASE_fft(ones.data(), n, 0);
  for (int i = 0; i < n; i++) ASSERT_LT(Dist(ones[i], C{i == 0 ? double(n) : 0.0, 0}), 1e-9);

  std::vector<C> tone(n);
  // One full turn over the buffer with a positive exponent puts all the energy, n, into bin 1,
  // which is then looked for at its permuted index.
  for (int i = 0; i < n; i++) tone[i] = C{cos(2 * M_PI * i / n), sin(2 * M_PI * i / n)};
  BASE_fft(tone.data(), n, 0);
  int at = BASE_fft_permute(n, 1);
  for (int i = 0; i < n; i++) ASSERT_LT(Dist(tone[i], C{i == at ? double(n) : 0.0, 0}), 1e-9) << i;
}

TEST(Fft, UnsupportedSizesLeaveTheBufferUntouched) {
  // 65536 is a power of two but lies above 32768, the largest size tested as working; the rest are
  // too small or no power of two.
  for (int n : {-4, 0, 1, 3, 6, 12, 65536}) {
    // A size of 0 or less still gets a buffer of 4 values, so a stray write would show.
    std::vector<C> x = Noise(n > 0 ? n : 4, 3), before = x;
    BASE_fft(x.data(), n, 0);
    BASE_fft(x.data(), n, 1);
    for (size_t i = 0; i < x.size(); i++) {
      ASSERT_EQ(x[i].re, before[i].re) << n;
      ASSERT_EQ(x[i].im, before[i].im) << n;
    }
  }
}

TEST(Fft, RealTransformPacksDoubledBins) {
  for (int n : {2, 4, 16, 2048}) {
    std::vector<C> packed = Noise(n / 2, 11), full(n);
    // The n real samples travel as n / 2 complex values, even positions in re and odd ones in im.
    for (int i = 0; i < n / 2; i++) {
      full[2 * i] = C{packed[i].re, 0};
      full[2 * i + 1] = C{packed[i].im, 0};
    }
    std::vector<C> y = packed;
    BASE_real_fft(y.data(), n, 0);
    // For real input, bins 0 and n / 2 have no imaginary part, so they share the first element:
    // bin 0 in re, bin n / 2 in im. The other bins follow at their own index k, unpermuted.
    EXPECT_NEAR(y[0].re, 2 * NaiveBin(full, 0, -1).re, 1e-11 * n);
    EXPECT_NEAR(y[0].im, 2 * NaiveBin(full, n / 2, -1).re, 1e-11 * n);
    for (int k = 1; k < n / 2; k++) {
      C want = NaiveBin(full, k, -1);
      ASSERT_LT(Dist(y[k], C{2 * want.re, 2 * want.im}), 1e-11 * n) << n << " " << k;
    }
    BASE_real_fft(y.data(), n, 1);
    for (int i = 0; i < n / 2; i++) {
      // The doubling of the forward pass stays in, so the round trip multiplies by 2n: with n =
      // 16, a sample of 0.5 comes back as 16.
      ASSERT_LT(Dist(y[i], C{packed[i].re * 2 * n, packed[i].im * 2 * n}), 1e-11 * n) << n << " " << i;
    }
  }
}

TEST(Fft, RealFrameTransformsMatchTheDft) {
  for (int n : {8, 16, 64, 2048, 32768}) {
    std::vector<C> noise = Noise(n, 21), full(n), bins(n), work(n / 2);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; i++) x[i] = noise[i].re, full[i] = C{x[i], 0};
    ASSERT_TRUE(BASE_fft_real_forward(x.data(), n, 0.25, bins.data(), work.data()));
    std::vector<int> ks;
    for (int k = 0; k < n; k += (n > 64 ? n / 13 : 1)) ks.push_back(k);
    // Bins above n / 2 are included because the forward call fills the whole spectrum, not just
    // the half that real input needs.
    for (int k : {n / 4, n / 2, n / 2 + 1, 3 * n / 4, n - 1}) ks.push_back(k);
    for (int k : ks) {
      C want = NaiveBin(full, k, -1);
      ASSERT_LT(Dist(bins[k], C{0.25 * want.re, 0.25 * want.im}), 1e-12 * n) << n << " bin " << k;
    }
    // The inverse keeps only the real part, so a spectrum without symmetry
    // must give the real part of its full inverse.
    ASSERT_TRUE(BASE_fft_real_inverse(noise.data(), n, 0.5, y.data(), work.data()));
    for (int i : ks) ASSERT_NEAR(y[i], 0.5 * NaiveBin(noise, i, +1).re, 1e-12 * n) << n << " at " << i;
  }
  std::vector<double> x(4, 1.0);
  std::vector<C> bins(4, C{7, 7}), work(2);
  // Size 4 is refused here although the complex transform takes it, and so is 12, no power of two.
  // The buffers hold only 4 values, so the refusal must come before they are touched.
  EXPECT_FALSE(BASE_fft_real_forward(x.data(), 4, 1.0, bins.data(), work.data()));
  EXPECT_FALSE(BASE_fft_real_inverse(bins.data(), 12, 1.0, x.data(), work.data()));
  EXPECT_EQ(bins[0].re, 7);
  EXPECT_EQ(x[0], 1.0);
}

TEST(Fft, ComplexMultiplies) {
  std::vector<C> a = {{1, 2}, {3, -1}}, b = {{0, 1}, {2, 2}}, d(2, C{1, 1});
  BASE_fft_complexmul2(d.data(), a.data(), b.data(), 2);
  // (1 + 2i) * i = -2 + i, and (3 - i) * (2 + 2i) = 8 + 4i.
  EXPECT_EQ(d[0].re, -2);
  EXPECT_EQ(d[0].im, 1);
  EXPECT_EQ(d[1].re, 8);
  EXPECT_EQ(d[1].im, 4);
  BASE_fft_complexmul3(d.data(), a.data(), b.data(), 2);
  // This variant adds the product to what d holds, so 8 becomes 16 and d[0] becomes -4 + 2i.
  EXPECT_EQ(d[1].re, 16);
  BASE_fft_complexmul(d.data(), b.data(), 1);  // odd count: nothing
  EXPECT_EQ(d[0].re, -4);
  BASE_fft_complexmul(d.data(), b.data(), 2);
  // Multiplies in place: (-4 + 2i) * i = -2 - 4i.
  EXPECT_EQ(d[0].re, -2);
  EXPECT_EQ(d[0].im, -4);
}

}  // namespace
