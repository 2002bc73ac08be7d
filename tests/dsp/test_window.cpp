/*
 * Checks the window shapes, the level their overlapped copies add up to, and the FIFO that keeps
 * the latest values. CheckCOLA is the common yardstick: it returns that level, or -1 when the
 * window and overlap give no usable one, and the normalising and engine tests use it to prove a
 * sum of 1. Failing calls are checked to leave their buffer as it was, so some assertions rest on
 * what an earlier call put there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/fftprocessobj16.h"
#include "dsp/fifodecimator.h"
#include "dsp/window.h"

namespace {

TEST(Window, HannIsSymmetricWithZeroEnds) {
  BASE_TypedBuf<double> w, p;
  Window::MakeHanning(2048, &w);
  ASSERT_EQ(w.GetSize(), 2048);
  EXPECT_EQ(w.Get()[0], 0);
  EXPECT_NEAR(w.Get()[2047], 0, 1e-15);
  // The cosine spans n - 1 = 2047 steps, so the peak falls between the two middle samples and
  // neither reaches 1.
  EXPECT_LT(w.Get()[1023], 1.0);
  EXPECT_EQ(w.Get()[1023], w.Get()[1024]);
  Window::MakeHanningPow(2048, 1.0, &p);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(p.Get()[i], w.Get()[i]);
  Window::MakeHanning(1, &w);
  ASSERT_EQ(w.GetSize(), 1);
  EXPECT_TRUE(std::isfinite(w.Get()[0])) << "a one-value window is not 0/0";
  Window::MakeHanning(0, &w);
  EXPECT_EQ(w.GetSize(), 1) << "n <= 0 writes nothing";
}

TEST(Window, OverlapAddLevels) {
  BASE_TypedBuf<double> hann, hann2, ones;
  Window::MakeHanning(2048, &hann);
  Window::MakeHanningPow(2048, 2, &hann2);
  Window::MakeSquare(2048, 1, &ones);
  struct Case {
    const BASE_TypedBuf<double>* win;
    int overlap;
    double level;
  } cases[] = {
      {&hann, 2, 2047.0 / 2048},
      {&hann, 4, 2047.0 / 1024},
      {&hann2, 4, 1.499267578125},
      {&ones, 4, 4},
      {&hann, 1, -1},
      {&hann, 0, -1},
      {&hann, -3, -1},
      {&hann, 4096, -1},
  };
  for (const Case& c : cases) EXPECT_NEAR(Window::CheckCOLA(c.win, c.overlap), c.level, 1e-12) << c.overlap;
  BASE_TypedBuf<double> empty;
  EXPECT_EQ(Window::CheckCOLA(&empty, 2), -1);
}

TEST(Window, NormalizeOnlyWhenTheCheckSucceeds) {
  BASE_TypedBuf<double> w, before;
  Window::MakeHanningPow(1024, 2, &w);
  before = w;
  Window::NormalizeWindow(&w, 1);  // fails: left as it was, never divided by -1
  for (int i = 0; i < 1024; i++) ASSERT_EQ(w.Get()[i], before.Get()[i]);
  Window::NormalizeWindow(&w, 4);
  EXPECT_NEAR(Window::CheckCOLA(&w, 4), 1.0, 1e-12);
  // Zero is no usable divisor either, so the level of 1 from the call before must survive.
  Window::NormalizeWindow(&w, 0.0);
  EXPECT_NEAR(Window::CheckCOLA(&w, 4), 1.0, 1e-12);
}

TEST(Window, EngineWindowsOverlapAddToOne) {
  struct Case {
    int overlap;
    double level;
  } cases[] = {{4, 1.4993}, {8, 2.1864}, {16, 3.1406}, {32, 4.4762}};
  for (const Case& c : cases) {
    BASE_TypedBuf<double> ana, syn, product;
    ASSERT_TRUE(FftProcessObj16::MakeWindows(2048, c.overlap, FftProcessObj16::WindowHanningPowOverlap,
                                             FftProcessObj16::WindowHanningPowOverlap, &ana, &syn));
    ASSERT_TRUE(Window::MakeHanningPow(2048, c.overlap * 0.25, &product));
    // The synthesis window alone carries the division by the level. At overlap 4 both windows are
    // Hann to the power 1, their product is Hann squared, and its level is 1.4993. Sample 700
    // stands for the rest; the zero ends would give 0 / 0.
    EXPECT_NEAR(product.Get()[700] / syn.Get()[700], c.level, 1e-4) << c.overlap;
    for (int i = 0; i < 2048; i++) product.Get()[i] = ana.Get()[i] * syn.Get()[i];
    EXPECT_NEAR(Window::CheckCOLA(&product, c.overlap), 1.0, 1e-12);
  }
}

TEST(Window, OtherShapes) {
  BASE_TypedBuf<double> w;
  Window::MakeTriangular(4, &w);
  EXPECT_EQ(w.Get()[0], 0);
  EXPECT_EQ(w.Get()[2], 1);
  // The half length is 4 / 2 = 2, so the values are 0, 0.5, 1, 0.5 and only the left end is zero.
  EXPECT_EQ(w.Get()[3], 0.5);
  Window::MakeTriangular(1, &w);
  EXPECT_EQ(w.Get()[0], 1.0) << "no division by a zero half length";
  Window::MakeAnalysisHanning(64, &w);
  double sum = 0;
  for (int i = 0; i < 64; i++) sum += w.Get()[i];
  EXPECT_NEAR(sum, 2.0, 1e-12);
  Window::MakeHanningKernel(5, &w);
  ASSERT_EQ(w.GetSize(), 25);
  EXPECT_EQ(w.Get()[12], 1.0) << "centre";
  // Indices 7 and 11 are row 1, column 2 and row 2, column 1 of the 5 x 5 kernel, both one cell
  // from the centre.
  EXPECT_EQ(w.Get()[7], w.Get()[11]);
  Window::MakeHanningKernel(4, &w);
  EXPECT_EQ(w.GetSize(), 25) << "even sizes do not fit the kernel: untouched";
  EXPECT_NEAR(Window::Gaussian(1.0, 0.0), 1.0 / std::sqrt(2 * M_PI), 1e-15);
  BASE_TypedBuf<double> buf;
  ASSERT_TRUE(buf.Set(nullptr, 3));
  Window::Apply(w, &buf);  // size mismatch: unchanged
  EXPECT_EQ(buf.GetSize(), 3);
}

TEST(FifoDecimator, KeepsTheLastValuesUpToItsSize) {
  FifoDecimator fifo(100, 1.0, false);
  BASE_TypedBuf<double> block, out;
  ASSERT_TRUE(block.Resize(30));
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < 30; i++) block.Get()[i] = round * 30 + i;
    fifo.AddValues(block);
  }
  fifo.GetValues(&out);
  ASSERT_EQ(out.GetSize(), 100);
  // Four blocks carry 0 to 119; the oldest 20 have been pushed out.
  EXPECT_EQ(out.Get()[0], 20);
  EXPECT_EQ(out.Get()[99], 119);

  FifoDecimator none(true);
  for (int round = 0; round < 3; round++) none.AddValues(block);
  none.GetValues(&out);
  EXPECT_EQ(out.GetSize(), 0);

  FifoDecimator halves(4, 0.5, false);
  halves.AddValues(block);
  halves.GetValues(&out);
  ASSERT_EQ(out.GetSize(), 4);
  // The block still holds 90 to 119 from the last round.
  EXPECT_EQ(out.Get()[3], 119);
  halves.Reset();
  // Reset clears the values but keeps the slots, so index 3 can still be read.
  halves.GetValues(&out);
  EXPECT_EQ(out.Get()[3], 0);
}

}  // namespace
