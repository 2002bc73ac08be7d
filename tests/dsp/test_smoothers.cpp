// Parameter smoother, fade-in restarter and stopwatch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/smoothers.h"

TEST(ParamSmoother, DefaultJumpsToItsFirstTarget) {
  ParamSmoother s;
  s.SetNewValue(5);
  EXPECT_EQ(s.GetCurrentValue(), 5);
  s.Update();
  EXPECT_EQ(s.GetCurrentValue(), 5);
  EXPECT_TRUE(s.IsStable());
}

TEST(ParamSmoother, ValueConstructorGlidesFromItsValue) {
  ParamSmoother s(0, 0.9, 10);
  s.SetNewValue(1);
  EXPECT_EQ(s.GetCurrentValue(), 0);
  s.Update();
  EXPECT_NEAR(s.GetCurrentValue(), 0.1, 1e-15);
  s.Update();
  EXPECT_NEAR(s.GetCurrentValue(), 0.19, 1e-15);
  int updates = 2;
  while (!s.IsStable()) {
    s.Update();
    updates++;
    ASSERT_LT(updates, 1000);
  }
  EXPECT_EQ(updates, 198);
  EXPECT_EQ(s.GetCurrentValue(), 1.0);
}

TEST(ParamSmoother, ResetWithValueJumpsToTheNextTarget) {
  ParamSmoother s(0, 0.9, 10);
  s.Reset(3);
  s.SetNewValue(7);
  EXPECT_EQ(s.GetCurrentValue(), 7);
  s.Update();
  s.SetNewValue(8);  // now it glides
  EXPECT_EQ(s.GetCurrentValue(), 7);
}

TEST(SecureRestarter, FadesInTheFirstHalfOfOneBlockOnly) {
  SecureRestarter r;
  std::vector<BASE_TypedBuf<double>> ch(2);
  for (auto& c : ch) {
    c.Resize(64);
    for (int i = 0; i < 64; i++) c.Get()[i] = 1.0;
  }
  ch[1].Resize(32);  // another length: left alone
  r.Process(ch);
  const double kPi = 3.14159265358979323846;
  for (int i = 0; i < 32; i++) EXPECT_NEAR(ch[0].Get()[i], 0.5 * (1 - std::cos(2 * kPi * i / 63)), 1e-12) << i;
  EXPECT_EQ(ch[0].Get()[0], 0.0);
  for (int i = 32; i < 64; i++) EXPECT_EQ(ch[0].Get()[i], 1.0);
  for (int i = 0; i < 32; i++) EXPECT_EQ(ch[1].Get()[i], 1.0);

  std::vector<BASE_TypedBuf<double>> again = ch;
  r.Process(ch);  // disarmed
  EXPECT_EQ(std::memcmp(again[0].Get(), ch[0].Get(), 64 * sizeof(double)), 0);

  std::vector<BASE_TypedBuf<double>> none;
  r.Reset();
  r.Process(none);  // stays armed
  double a[4] = {1, 1, 1, 1};
  r.Process(a, nullptr, 4);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(a[3], 1.0);
}

TEST(ZqaTimer, MeasuresRunsAndHoldsWhenStopped) {
  ZqaTimer t;
  EXPECT_EQ(t.Get(), 0);
  t.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int64_t running = t.Get();
  EXPECT_GE(running, 25);
  t.Stop();
  int64_t stopped = t.Get();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t.Get(), stopped);
  t.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(t.Get(), stopped + 8);
  t.Reset();
  EXPECT_EQ(t.Get(), 0);
}
