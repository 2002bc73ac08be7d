// VU meter and the simple graph curve.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/param.h"
#include "graph/vumeter.h"
#include "support_graphplug.h"

namespace {

TEST(VuMeterControl, FollowsTheLevelFallsBackAndIgnoresEmptyBlocks) {
  GraphTestPlug plug;
  plug.GetParam(0)->InitDouble("VU", -60, -60, 0, 0.1);
  IBitmap bitmap(nullptr, 10, 100, 10);
  VuMeterControl meter(&plug, 0, 0, 0, &bitmap, IChannelBlend::kBlendNone, true, false);

  double left[64], right[64];
  double* buffers[2] = {left, right};
  // The sign alternates from sample to sample, so the mean is zero while every square is 1: only a
  // meter that measures power, not the plain average, arrives at 0 dB.
  for (int i = 0; i < 64; i++) left[i] = right[i] = (i % 2 ? 1.0 : -1.0);  // RMS 1: 0 dB
  for (int k = 0; k < 400; k++) meter.UpdateVuMeter(buffers, 2, 64, 0);
  EXPECT_NEAR(plug.GetParam(0)->Value(), 0.0, 0.01);
  // The control's value is the parameter's place in its range, so 0 dB at the top of -60..0 reads
  // as 1.0.
  EXPECT_NEAR(meter.GetValue(), 1.0, 0.001);

  // A block without frames leaves the meter as it is.
  meter.UpdateVuMeter(buffers, 2, 0, 0);
  EXPECT_NEAR(plug.GetParam(0)->Value(), 0.0, 0.01);
  EXPECT_FALSE(std::isnan(meter.GetValue()));

  // Decay: 1.2 dB per idle tick.
  meter.OnGUIIdle();
  EXPECT_NEAR(plug.GetParam(0)->Value(), -1.2, 0.01);

  // Locked: the picture stays while the parameter moves.
  double shown = meter.GetValue();
  meter.SetLocked(true);
  for (int i = 0; i < 64; i++) left[i] = right[i] = 0.0;
  for (int k = 0; k < 400; k++) meter.UpdateVuMeter(buffers, 2, 64, 0);
  EXPECT_NEAR(plug.GetParam(0)->Value(), -60.0, 0.01) << "silence drives the level to -60 dB";
  // Compared exactly, since a locked meter must not write its value even once during the 400
  // silent blocks.
  EXPECT_EQ(meter.GetValue(), shown);
}

TEST(GraphCurve, ValuesPointsAndPushes) {
  GraphCurve c(100);
  c.SetValue(1.0, 5);
  // Position 1.0 would be index 100, one past the end of the 100 values, so it has to be dropped
  // like the huge and NaN positions.
  c.SetValue(1e16, 5);
  c.SetValue(std::nan(""), 5);
  for (int i = 0; i < 100; i++) ASSERT_EQ(c.GetValues().Get()[i], 0.0);
  // 0.995 * 100 is 99.5, which must be cut down to 99; rounding up would leave the array.
  c.SetValue(0.995, 7);
  EXPECT_EQ(c.GetValues().Get()[99], 7.0);

  GraphCurve p(3);
  for (int v = 1; v <= 5; v++) p.PushValue(v);
  ASSERT_EQ(p.GetValues().GetSize(), 3);
  EXPECT_EQ(p.GetValues().Get()[0], 3.0);
  EXPECT_EQ(p.GetValues().Get()[2], 5.0);

  BASE_TypedBuf<double> wrong;
  ASSERT_TRUE(wrong.Resize(4));
  p.SetValues(&wrong);
  EXPECT_EQ(p.GetValues().Get()[0], 3.0) << "another length leaves the curve unchanged";
}

}  // namespace
