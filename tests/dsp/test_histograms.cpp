/*
 * Checks per-bin statistics, centred and streaming moving averages, and the cross-fade between two
 * processors after a parameter change. Expected numbers are either small cases worked by hand or a
 * direct sum recomputed inside the test, so a smoother is not measured against itself. The
 * streaming smoothers and the cross-fader carry state from one Process call to the next, so the
 * order of calls in those tests is part of what they check. A small adding processor makes the
 * fade visible in the output and reports its destruction through a counter that outlives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "dsp/histograms.h"
#include "dsp/support_engine.h"
#include "dsp/utils.h"

namespace {

using enginetest::Buf;
using enginetest::Vec;

TEST(Histograms, Averages) {
  AvgHistogram avg(3);
  avg.AddValue(0, 1);
  avg.AddValue(0, 3);
  // Two values into three bins: a shorter buffer is accepted and fills the first bins. Bin 0 then
  // holds 1, 3 and 5 with mean 3, bin 1 the single 6.
  avg.AddValues(Buf({5, 6}));
  avg.AddValues(Buf({1, 1, 1, 1}));  // longer than the histogram: ignored
  avg.AddValue(7, 1);                // outside: ignored
  BASE_TypedBuf<double> out;
  avg.GetValues(&out);
  EXPECT_EQ(Vec(out), (std::vector<double>{3, 6, 0})) << "a bin without values stays 0";
  avg.Reset();
  avg.GetValues(&out);
  EXPECT_EQ(Vec(out), (std::vector<double>{0, 0, 0}));

  // Both tracks start at 0 and move halfway to a value beyond them. In bin 0 the 1 lifts only the
  // maximum, to 0.5, and the -2 then pulls only the minimum, to -1.
  MinMaxAvgHistogram mm(2, 0.5, 0);
  mm.AddValue(0, 1);
  mm.AddValues(Buf({-2, -4}));
  BASE_TypedBuf<double> lo, hi, mid;
  mm.GetMinValues(&lo);
  mm.GetMaxValues(&hi);
  mm.GetAvgValues(&mid);
  EXPECT_EQ(Vec(lo), (std::vector<double>{-1, -2}));
  EXPECT_EQ(Vec(hi), (std::vector<double>{0.5, 0}));
  // The average is the midpoint of the two tracks, (-1 + 0.5) / 2 = -0.25. Smoothing the values
  // themselves would give -0.75.
  EXPECT_EQ(Vec(mid), (std::vector<double>{-0.25, -1}));

  // On decibels: 0 dB and -40 dB into a track starting at 0 dB (normalised 1).
  MinMaxAvgHistogramDB mmdb(1, 0.5, 1.0, -60, 0);
  mmdb.AddValue(0, 0.01);
  mmdb.GetMinValues(&lo);
  EXPECT_NEAR(lo.Get()[0], 0.1, 1e-12) << "halfway between 0 dB and -40 dB";
  mmdb.GetMaxValues(&hi);
  EXPECT_NEAR(hi.Get()[0], 1, 1e-12);

  SmoothAvgHistogramDB smooth(2, 0.5, 1.0, -60, 0);
  smooth.AddValues(Buf({0.01, 1}));
  smooth.AddValues(Buf({1}));  // not one value per bin: ignored
  smooth.GetValues(&out);
  EXPECT_NEAR(out.Get()[0], 0.1, 1e-12);
  EXPECT_NEAR(out.Get()[1], 1, 1e-12);
  // SetValues takes positions on the -60..0 dB scale, not amplitudes: 0.5 means -30 dB, which
  // GetValues returns as about 0.0316.
  smooth.SetValues(Buf({0.5, 0}));
  smooth.GetValues(&out);
  EXPECT_NEAR(out.Get()[0], std::pow(10, -30.0 / 20), 1e-12);
  smooth.Reset();
  smooth.GetValues(&out);
  // Bin 1 was just set to the bottom of the scale, so a 1 here shows that the reset went back to
  // the starting 0 dB.
  EXPECT_NEAR(out.Get()[1], 1, 1e-12);
}

// The one-shot smoothers are centred: a constant stays, a ramp stays, a step
// becomes a symmetric slope around it.
TEST(Histograms, CentralMovingAverageOfWholeBuffers) {
  for (int w : {2, 3, 5, 8}) {
    BASE_TypedBuf<double> constant, ramp, out;
    Utils::ResizeFillValue(&constant, 40, 0.7);
    ASSERT_TRUE(ramp.Resize(40));
    for (int i = 0; i < 40; i++) ramp.Get()[i] = i;
    ASSERT_TRUE(CMA2Smoother::ProcessOne(constant, &out, w)) << w;
    // Checked up to both ends, where padding with zeros would pull the values below 0.7.
    for (int i = 0; i < 40; i++) ASSERT_NEAR(out.Get()[i], 0.7, 1e-12) << w << " " << i;
    std::vector<double> single(40);
    ASSERT_TRUE(CMASmoother::ProcessOne(ramp.Get(), single.data(), 40, w));
    // With w = 2 the mean of i and i + 1 is i + 0.5.
    double lag = (w % 2) ? 0.0 : 0.5;  // an even window leans half a value ahead
    // The first and last w values are left out, since a window there can reach past the ramp.
    for (int i = w; i < 40 - w; i++) ASSERT_NEAR(single[i], i + lag, 1e-9) << w << " " << i;
  }
  BASE_TypedBuf<double> step, out;
  ASSERT_TRUE(step.Resize(30));
  for (int i = 0; i < 30; i++) step.Get()[i] = i < 15 ? 0.0 : 1.0;
  ASSERT_TRUE(CMA2Smoother::ProcessOne(step, &out, 3));
  // Two passes of three: weights 1, 2, 3, 2, 1 over 9.
  const double expect[6] = {0, 1.0 / 9, 3.0 / 9, 6.0 / 9, 8.0 / 9, 1};
  // Output 14 meets ones only at offsets +1 and +2, with weights 2 and 1, hence 3 / 9. The slope
  // runs from 0 at index 12 to 1 at 17.
  for (int k = 0; k < 6; k++) EXPECT_NEAR(out.Get()[12 + k], expect[k], 1e-12) << k;
  EXPECT_EQ(out.Get()[0], 0);
  EXPECT_EQ(out.Get()[29], 1);

  EXPECT_FALSE(CMA2Smoother::ProcessOne(step, &out, 1)) << "window below 2";
  EXPECT_FALSE(CMA2Smoother::ProcessOne(step, &out, 31)) << "window beyond the values";
  std::vector<double> in(5, 1.0), one(5);
  EXPECT_TRUE(CMASmoother::ProcessOne(in.data(), one.data(), 5, 5)) << "as many values as the window";
  EXPECT_NEAR(one[2], 1.0, 1e-12);
  // The single-pass smoother accepts the window of one that the two-pass smoother refuses above.
  EXPECT_TRUE(CMASmoother::ProcessOne(in.data(), one.data(), 5, 1));
  EXPECT_EQ(one[4], 1.0) << "a window of one value keeps the values";
  // Padded beyond any buffer: refused before anything is read.
  EXPECT_FALSE(CMASmoother::ProcessOne(in.data(), one.data(), INT_MAX - 1, INT_MAX / 2));
}

// Streaming: block after block, the output is the moving average of the
// last windowSize values, a history of zeros before the first block.
TEST(Histograms, StreamingMovingAverage) {
  const int w = 4, block = 8, blocks = 6;
  std::vector<double> signal(block * blocks);
  // Both steps fall inside blocks, and windows reach back over block edges: output 32, the first
  // of its block, averages values 29 to 32, (1 + 3 * 0.5) / 4 = 0.625.
  for (size_t i = 0; i < signal.size(); i++) signal[i] = i < 20 ? 0.0 : (i < 30 ? 1.0 : 0.5);
  auto trailing = [&](const std::vector<double>& x, int i) {
    double sum = 0;
    for (int j = i - w + 1; j <= i; j++) sum += j >= 0 ? x[j] : 0.0;
    return sum / w;
  };
  CMASmoother single(block, w);
  CMA2Smoother twice(block, w);
  std::vector<double> once(signal.size()), both(signal.size());
  for (int b = 0; b < blocks; b++) {
    ASSERT_TRUE(single.Process(&signal[b * block], &once[b * block], block)) << b;
    ASSERT_TRUE(twice.Process(&signal[b * block], &both[b * block], block)) << b;
  }
  std::vector<double> first(signal.size());
  for (size_t i = 0; i < signal.size(); i++) {
    first[i] = trailing(signal, int(i));
    EXPECT_NEAR(once[i], first[i], 1e-12) << i;
  }
  for (size_t i = 0; i < signal.size(); i++) EXPECT_NEAR(both[i], trailing(first, int(i)), 1e-12) << i;
  EXPECT_NEAR(once.back(), 0.5, 1e-12) << "a constant comes out as itself";
  EXPECT_FALSE(twice.Process(nullptr, both.data(), block));
  single.Reset();
  std::vector<double> ones(block, 1.0), out(block);
  ASSERT_TRUE(single.Process(ones.data(), out.data(), block));
  // The signal ended in 0.5, so a history that survived the reset would give 0.625 here.
  EXPECT_NEAR(out[0], 0.25, 1e-12) << "after a reset the history is zeros again";
  CMA2Smoother refused(block, w);
  EXPECT_FALSE(refused.Process(ones.data(), nullptr, block));
  ASSERT_TRUE(refused.Process(ones.data(), out.data(), block));
  // A single 1 after zeros leaves the first stage as 1/4 and the second as 1/16. Ones kept by
  // either stage from the refused call would make it larger.
  EXPECT_NEAR(out[0], 0.25 / w, 1e-12) << "a call refused for its output changed nothing";
}

// Cut into blocks of any size, shorter or longer than the window or changing
// from call to call, the stream answers every call, from the first, with the
// mean of the last windowSize values (zeros before the first value); the
// two-stage smoother with that mean taken twice.
TEST(Histograms, StreamingAverageDoesNotDependOnTheBlocks) {
  const int len = 120;
  std::vector<double> signal(len);
  for (int i = 0; i < len; i++) signal[i] = std::sin(i * 0.61) + (i % 7) * 0.1 + (i >= 40 ? 0.8 : 0.0);
  auto trailing = [&](const std::vector<double>& x, int w) {
    std::vector<double> y(len);
    for (int i = 0; i < len; i++) {
      double sum = 0;
      for (int j = std::max(0, i - w + 1); j <= i; j++) sum += x[j];
      y[i] = sum / w;
    }
    return y;
  };
  std::vector<std::vector<int>> cuts;
  for (int block = 1; block <= 9; block++) cuts.push_back({block});
  cuts.push_back({3, 1, 12, 2, 5});
  std::vector<std::string> wrong;
  for (int w = 1; w <= 12; w++) {
    const std::vector<double> once = trailing(signal, w), twice = trailing(once, w);
    for (const std::vector<int>& cut : cuts) {
      // Built for the first block size only; the mixed cut starts with 3 and later passes 12
      // values in one call.
      CMASmoother single(cut[0], w);
      CMA2Smoother both(cut[0], w);
      std::vector<double> got1(len), got2(len);
      bool answered = true, right = true;
      for (int at = 0, k = 0; at < len; k++) {
        // The sizes repeat in turn, and the last call is cut to what is left: blocks of 7 end with
        // a single value after 119.
        int n = std::min(cut[k % cut.size()], len - at);
        // The earlier result comes last in the condition, so one refused call does not keep the
        // later ones from running.
        answered = single.Process(&signal[at], &got1[at], n) && both.Process(&signal[at], &got2[at], n) && answered;
        at += n;
      }
      for (int i = 0; i < len; i++)
        right = right && std::fabs(got1[i] - once[i]) < 1e-9 && std::fabs(got2[i] - twice[i]) < 1e-9;
      // Failures are collected per window and cut, so one message sums up all the combinations.
      if (!answered || !right)
        wrong.push_back("window " + std::to_string(w) + " blocks " + std::to_string(cut[0]) +
                        (cut.size() > 1 ? "..." : "") + (answered ? "" : " (a call answered false)"));
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << 12 * cuts.size() << " wrong, the first "
                             << (wrong.empty() ? "" : wrong[0]);
}

// A processor that adds its parameter (a double) to every value.
class AddProcessor : public BufProcessObj {
 public:
  explicit AddProcessor(int* deleted) : mDeleted(deleted) {}
  ~AddProcessor() override { ++*mDeleted; }
  // Packs both sizes into one number, so 2 and 3 read back as 2003.
  void Reset(int size1, int size2) override { mSizes = size1 * 1000 + size2; }
  // Copies the double at once, so the caller's variable is not needed afterwards.
  void SetParameter(void* param) override { mAdd = *static_cast<double*>(param); }
  bool Process(const double* in, double* out, int n) override {
    for (int i = 0; i < n; i++) out[i] = in[i] + mAdd;
    return true;
  }
  double mAdd = 0;
  int mSizes = 0;

 private:
  int* mDeleted;
};

TEST(Histograms, ParameterChangesCrossFade) {
  int deleted = 0;
  {
    // The cross-fader takes ownership: both objects are deleted with it at the end of this scope,
    // which the counter confirms below.
    AddProcessor* a = new AddProcessor(&deleted);
    AddProcessor* b = new AddProcessor(&deleted);
    BufProcessObjSmooth smooth(a, b, 1, 2, 3);
    EXPECT_EQ(a->mSizes, 2003);
    smooth.Reset(0, 7);
    EXPECT_EQ(b->mSizes, 2007) << "sizes at or below 0 keep the stored ones";
    EXPECT_EQ(smooth.GetBufObj(1), b);
    EXPECT_EQ(smooth.GetBufObj(2), nullptr);
    double p0 = 1, p1 = 2;
    // The first parameter goes to both processors at once, so the first block has nothing to fade
    // from.
    smooth.SetParameter(&p0);
    EXPECT_EQ(a->mAdd, 1);
    EXPECT_EQ(b->mAdd, 1);
    // With zeros as input the output is the added parameter itself, and 101 values put index 50
    // exactly in the middle.
    std::vector<double> in(101, 0.0), out(101);
    ASSERT_TRUE(smooth.Process(in.data(), out.data(), 101));
    EXPECT_EQ(out[50], 1);
    smooth.SetParameter(&p1);
    EXPECT_EQ(a->mAdd, 1) << "later changes wait for the next block";
    ASSERT_TRUE(smooth.Process(in.data(), out.data(), 101));
    // The old value holds through the first third of the block and the new one from the last third
    // on, with a mix of about half each at the centre.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[33], 1);
    EXPECT_NEAR(out[50], 1.5, 0.02);
    EXPECT_EQ(out[67], 2);
    EXPECT_EQ(out[100], 2);
    // The fade took one block; this one carries the new value from its first sample.
    ASSERT_TRUE(smooth.Process(in.data(), out.data(), 101));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[100], 2);
  }
  EXPECT_EQ(deleted, 2);
}

}  // namespace
