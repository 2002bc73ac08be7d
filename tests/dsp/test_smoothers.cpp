// Parameter smoother, fade-in restarter and stopwatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "debugfolder.h"
#include "dsp/smoothers.h"

// The default smoother starts with no value of its own, so the first target is taken at once and
// the Update after it has no distance left to cover.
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
  // Each update keeps 0.9 of the old value and takes 0.1 of the target: 0.9 * 0 + 0.1 * 1 = 0.1,
  // then 0.9 * 0.1 + 0.1 = 0.19.
  EXPECT_NEAR(s.GetCurrentValue(), 0.1, 1e-15);
  s.Update();
  EXPECT_NEAR(s.GetCurrentValue(), 0.19, 1e-15);
  int updates = 2;
  while (!s.IsStable()) {
    s.Update();
    updates++;
    ASSERT_LT(updates, 1000);
  }
  // After 198 updates plain decay would still be 0.9^198, about 8.7e-10, short of the target. The
  // exact 1.0 below holds because a stable smoother sits on its target.
  EXPECT_EQ(updates, 198);
  EXPECT_EQ(s.GetCurrentValue(), 1.0);
}

TEST(ParamSmoother, ResetWithValueJumpsToTheNextTarget) {
  ParamSmoother s(0, 0.9, 10);
  // Reset arms the jump again. Gliding from 3 would give 3.4 after one update, but 7 is there
  // before any Update.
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
    ASSERT_TRUE(c.Resize(64));
    for (int i = 0; i < 64; i++) c.Get()[i] = 1.0;
  }
  ASSERT_TRUE(ch[1].Resize(32));  // another length: left alone
  r.Process(ch);
  const double kPi = 3.14159265358979323846;
  // The fade is the rising half of a 64 point Hann window. It reaches about 0.9994 at sample 31,
  // so it meets the untouched 1.0 at sample 32 almost without a step.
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
  // Sleeps may overrun, so only lower bounds are checked, a little under the time slept.
  EXPECT_GE(running, 25);
  t.Stop();
  int64_t stopped = t.Get();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t.Get(), stopped);
  t.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Start after Stop adds to the time already held; only Reset clears it.
  EXPECT_GE(t.Get(), stopped + 8);
  t.Reset();
  EXPECT_EQ(t.Get(), 0);

  // The periodic report: 51 stops are only counted, the 52nd appends the
  // time as a line and starts over; a format that is not one integer
  // conversion writes nothing.
  zqtest::DebugFolderScope folder;
  ASSERT_NE(folder.mTmp, "");
  long count = 0;
  for (int round = 1; round <= 2; round++) {
    for (int i = 0; i < 51; i++) ZqaTimer::StopAndDump(&t, &count, "times.txt", "took %ld ms (100%%)");
    EXPECT_EQ(count, 51);
    std::string lines = folder.Read("times.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), round - 1);
    t.Start();
    ZqaTimer::StopAndDump(&t, &count, "times.txt", "took %ld ms (100%%)");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(t.Get(), 0);
  }
  EXPECT_TRUE(std::regex_match(folder.Read("times.txt"), std::regex("(took [0-9]+ ms \\(100%\\)\n){2}")))
      << folder.Read("times.txt");
  // With the count at 51 the very next stop is due to report, so each format is tried at once. A
  // refused format still starts the count over.
  for (const char* bad : {"%s", "%ld %ld", "no value", "%f", "%n"}) {
    count = 51;
    ZqaTimer::StopAndDump(&t, &count, "bad.txt", bad);
    EXPECT_EQ(count, 0) << bad;
  }
  EXPECT_EQ(folder.Read("bad.txt"), "");
}
