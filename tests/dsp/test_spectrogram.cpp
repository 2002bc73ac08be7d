// Spectrogram store: columns, decibel mapping, log rows and the float image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/spectrogram.h"

namespace {
BASE_TypedBuf<double> Line(int n, double value) {
  BASE_TypedBuf<double> b;
  b.Resize(n);
  for (int i = 0; i < n; i++) b.Get()[i] = value;
  return b;
}

BASE_TypedBuf<double> LastColumn(const ZqSpectrogram3& s) {
  BASE_TypedBuf<double> m, p;
  EXPECT_TRUE(s.GetLine(s.GetNumCols() - 1, &m, &p));
  return m;
}
}  // namespace

TEST(ZqSpectrogram3, ColumnsHoldNormalisedDecibels) {
  ZqSpectrogram3 s(512, -1);
  struct Case {
    double magnitude, stored;
  };
  const Case cases[] = {{1.0, 1.0}, {0.001, 0.5}, {0.0, 0.0}, {1e-6, 0.0}, {std::pow(10.0, 6.0 / 20), 1.05}};
  for (const Case& c : cases) {
    s.AddLine(Line(1024, c.magnitude), Line(1024, 0.0));
    BASE_TypedBuf<double> col = LastColumn(s);
    ASSERT_EQ(col.GetSize(), 512);
    for (int r = 0; r < 512; r++) ASSERT_NEAR(col.Get()[r], c.stored, 1e-12) << c.magnitude << " row " << r;
  }
  EXPECT_EQ(s.GetTotalLineNum(), 5);
  s.AddLine(Line(511, 1.0), Line(1024, 0.0));  // too short: ignored
  EXPECT_EQ(s.GetTotalLineNum(), 5);
  EXPECT_EQ(s.GetNumCols(), 5);
}

TEST(ZqSpectrogram3, LogRowsKeepAnIncreasingRampOrdered) {
  ZqSpectrogram3 s(512, -1);
  s.SetYLogScale(true, 3.5);
  BASE_TypedBuf<double> ramp;
  ramp.Resize(1024);
  for (int k = 0; k < 1024; k++) ramp.Get()[k] = std::pow(10.0, -6.0 + 6.0 * k / 1023);  // -120 dB .. 0 dB
  s.AddLine(ramp, Line(1024, 0.0));
  BASE_TypedBuf<double> col = LastColumn(s);
  ASSERT_EQ(col.GetSize(), 512);
  // Row 0 holds bin 0 (-120 dB, the floor).
  EXPECT_NEAR(col.Get()[0], 0.0, 1e-9);
  for (int r = 1; r < 512; r++) ASSERT_GE(col.Get()[r], col.Get()[r - 1]) << r;
  // The warp spends most rows on low bins: the middle row is far below
  // the middle of the linear ramp.
  EXPECT_LT(col.Get()[256], 0.3);
}

TEST(ZqSpectrogram3, LimitsAndPrefill) {
  ZqSpectrogram3 limited(512, 256);
  EXPECT_EQ(limited.GetNumCols(), 256);
  EXPECT_EQ(limited.GetTotalLineNum(), 0);
  for (int i = 0; i < 300; i++) limited.AddLine(Line(512, 1.0), Line(512, 0.0));
  EXPECT_EQ(limited.GetNumCols(), 256);
  EXPECT_EQ(limited.GetTotalLineNum(), 300);
  limited.Reset(512, 256);
  EXPECT_EQ(limited.GetNumCols(), 256);
  EXPECT_EQ(limited.GetTotalLineNum(), 256);
  limited.Reset();
  EXPECT_EQ(limited.GetNumCols(), 0);
}

TEST(ZqSpectrogram3, FloatImagePutsOldestColumnFirstAndClamps) {
  ZqSpectrogram3 s(4, -1);
  s.AddLine(Line(4, 1.0), Line(4, 0.0));    // 1.0
  s.AddLine(Line(4, 0.001), Line(4, 0.0));  // 0.5
  BASE_TypedBuf<double> loud = Line(4, 0.001);
  loud.Get()[3] = 4.0;  // above full scale
  s.AddLine(loud, Line(4, 0.0));
  const int width = 5, height = 6;
  std::vector<float> image(width * height, -7.0f);
  s.GetImageDataFloat(width, height, reinterpret_cast<unsigned char*>(image.data()));
  for (int r = 0; r < 4; r++) {
    EXPECT_FLOAT_EQ(image[r * width + 0], 1.0f);
    EXPECT_FLOAT_EQ(image[r * width + 1], 0.5f);
  }
  EXPECT_FLOAT_EQ(image[0 * width + 2], 0.5f);
  EXPECT_FLOAT_EQ(image[3 * width + 2], 1.0f);
  for (int r = 0; r < height; r++) EXPECT_EQ(image[r * width + 4], 0.0f);
  for (int c = 0; c < width; c++) EXPECT_EQ(image[5 * width + c], 0.0f);
}

TEST(ZqSpectrogram3, TimeUnwrappingRebuildsOnChangeOnly) {
  ZqSpectrogram3 s(2, -1);
  const double phases[3] = {3.0, -3.0, 3.0};
  for (double p : phases) s.AddLine(Line(2, 1.0), Line(2, p));
  std::deque<BASE_TypedBuf<double>> cols;
  for (double p : phases) cols.push_back(Line(2, p));
  ZqSpectrogram3::UnwrapAllPhases(&cols, true, false);
  const double twoPi = 6.283185307179586;
  EXPECT_NEAR(cols[0].Get()[0], 3.0, 1e-12);
  EXPECT_NEAR(cols[1].Get()[0], twoPi - 3.0, 1e-12);
  EXPECT_NEAR(cols[2].Get()[0], 3.0 + twoPi, 1e-12);
  s.SetDisplayPhasesX(true);
  s.SetDisplayPhasesX(true);
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(s.GetLine(1, &m, &p));
  EXPECT_EQ(p.Get()[0], -3.0);  // the raw phases stay as analysed
}
