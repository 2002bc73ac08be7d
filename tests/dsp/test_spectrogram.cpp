// Spectrogram store: columns, decibel mapping, log rows, the float image,
// phase differences and the debug dumps that load back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debugfolder.h"
#include "dsp/ppm.h"
#include "dsp/spectrogram.h"

namespace {
BASE_TypedBuf<double> Line(int n, double value) {
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n) || n == 0);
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
    EXPECT_TRUE(s.AddLine(Line(1024, c.magnitude), Line(1024, 0.0)));
    BASE_TypedBuf<double> col = LastColumn(s);
    ASSERT_EQ(col.GetSize(), 512);
    for (int r = 0; r < 512; r++) ASSERT_NEAR(col.Get()[r], c.stored, 1e-12) << c.magnitude << " row " << r;
  }
  EXPECT_EQ(s.GetTotalLineNum(), 5);
  EXPECT_FALSE(s.AddLine(Line(511, 1.0), Line(1024, 0.0)));  // too short: ignored
  EXPECT_EQ(s.GetTotalLineNum(), 5);
  EXPECT_EQ(s.GetNumCols(), 5);
}

TEST(ZqSpectrogram3, LogRowsKeepAnIncreasingRampOrdered) {
  ZqSpectrogram3 s(512, -1);
  s.SetYLogScale(true, 3.5);
  BASE_TypedBuf<double> ramp;
  ASSERT_TRUE(ramp.Resize(1024));
  for (int k = 0; k < 1024; k++) ramp.Get()[k] = std::pow(10.0, -6.0 + 6.0 * k / 1023);  // -120 dB .. 0 dB
  EXPECT_TRUE(s.AddLine(ramp, Line(1024, 0.0)));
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
  for (int i = 0; i < 300; i++) EXPECT_TRUE(limited.AddLine(Line(512, 1.0), Line(512, 0.0)));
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
  EXPECT_TRUE(s.AddLine(Line(4, 1.0), Line(4, 0.0)));    // 1.0
  EXPECT_TRUE(s.AddLine(Line(4, 0.001), Line(4, 0.0)));  // 0.5
  BASE_TypedBuf<double> loud = Line(4, 0.001);
  loud.Get()[3] = 4.0;  // above full scale
  EXPECT_TRUE(s.AddLine(loud, Line(4, 0.0)));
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
  for (double p : phases) EXPECT_TRUE(s.AddLine(Line(2, 1.0), Line(2, p)));
  std::deque<BASE_TypedBuf<double>> cols;
  for (double p : phases) cols.push_back(Line(2, p));
  ZqSpectrogram3::UnwrapAllPhases(&cols, true, false);
  const double twoPi = 6.283185307179586;
  EXPECT_NEAR(cols[0].Get()[0], 3.0, 1e-12);
  EXPECT_NEAR(cols[1].Get()[0], twoPi - 3.0, 1e-12);
  EXPECT_NEAR(cols[2].Get()[0], 3.0 + twoPi, 1e-12);
  EXPECT_TRUE(s.SetDisplayPhasesX(true));
  EXPECT_TRUE(s.SetDisplayPhasesX(true));
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(s.GetLine(1, &m, &p));
  EXPECT_EQ(p.Get()[0], -3.0);  // the raw phases stay as analysed
}

namespace {
BASE_TypedBuf<double> Values(std::initializer_list<double> values) {
  BASE_TypedBuf<double> b;
  for (double v : values) EXPECT_TRUE(b.Add(&v, 1));
  return b;
}
}  // namespace

TEST(ZqSpectrogram3, PhaseDifferencesFollowTheUnwrappingAndShowInTheirMode) {
  const double twoPi = 6.283185307179586;
  ZqSpectrogram3 s(2, -1);
  s.AddColumn(Values({0.0, 0.0}), Values({0.5, 1.0}));
  s.AddColumn(Values({0.0, 0.0}), Values({1.5, -3.0}));
  EXPECT_TRUE(s.SetDisplayPhasesX(true));
  // Along time -3 is raised to 2 pi - 3, above row 1's 1.0 before it.
  ZqSpectrogram3::Columns raw, unwrapped, dx, dy, both;
  ZqSpectrogram3::Columns cols;
  for (int c = 0; c < 2; c++) {
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(s.GetLine(c, &m, &p));
    raw.push_back(p);
  }
  std::vector<BASE_TypedBuf<double>> asVector;
  ZqSpectrogram3::PhasesToStdVector(raw, &asVector);
  ZqSpectrogram3::StdVectorToPhases(asVector, &unwrapped);
  ASSERT_EQ(unwrapped.size(), 2u);
  ZqSpectrogram3::UnwrapAllPhases(&unwrapped, true, false);
  EXPECT_NEAR(unwrapped[1].Get()[1], twoPi - 3.0, 1e-12);
  EXPECT_NEAR(s.ComputeMaxPhaseValue(unwrapped), twoPi - 3.0, 1e-12);

  ZqSpectrogram3::ComputeDPhasesX(unwrapped, &dx);
  ZqSpectrogram3::ComputeDPhasesY(unwrapped, &dy);
  const double expectX[2][2] = {{0, 0}, {1.0, twoPi - 4.0}};
  const double expectY[2][2] = {{0, 0.5}, {0, twoPi - 4.5}};
  for (int c = 0; c < 2; c++) {
    for (int r = 0; r < 2; r++) {
      EXPECT_NEAR(dx[c].Get()[r], expectX[c][r], 1e-12) << c << r;
      EXPECT_NEAR(dy[c].Get()[r], expectY[c][r], 1e-12) << c << r;
    }
  }

  // The display-phase-differences mode shows the time differences, a turn
  // as 1; the magnitudes are back once it is off.
  s.SetDisplayDPhases(true);
  std::vector<float> image(4, -1.0f);
  s.GetImageDataFloat(2, 2, reinterpret_cast<unsigned char*>(image.data()));
  EXPECT_FLOAT_EQ(image[0 * 2 + 1], float(1.0 / twoPi));
  EXPECT_FLOAT_EQ(image[1 * 2 + 1], float((twoPi - 4.0) / twoPi));
  EXPECT_EQ(image[0], 0.0f);
  s.SetDisplayDPhases(false);
  s.GetImageDataFloat(2, 2, reinterpret_cast<unsigned char*>(image.data()));
  EXPECT_EQ(image[1], 0.0f);

  // Both directions: unwrapped along time, then along frequency, and the
  // differences summed; the largest value is the top of the newest column.
  EXPECT_TRUE(s.SetDisplayPhasesY(true));
  ZqSpectrogram3::Columns twice = raw;
  ZqSpectrogram3::UnwrapAllPhases(&twice, true, true);
  s.ComputeDPhases(twice, &both);
  ZqSpectrogram3::ComputeDPhasesX(twice, &dx);
  ZqSpectrogram3::ComputeDPhasesY(twice, &dy);
  for (int c = 0; c < 2; c++)
    for (int r = 0; r < 2; r++) EXPECT_NEAR(both[c].Get()[r], dx[c].Get()[r] + dy[c].Get()[r], 1e-12);
  EXPECT_EQ(s.ComputeMaxPhaseValue(twice), twice[1].Get()[1]);

  BASE_TypedBuf<double> column = Values({3.0, -3.0});
  ZqSpectrogram3::UnwrapLineY(&column);
  EXPECT_NEAR(column.Get()[1], twoPi - 3.0, 1e-12);
}

namespace {
// How a dump is written and read back, and how close the values come back:
// magnitudes within magnTol (of their fourth roots for the pixmaps), phases
// within phaseTol modulo a turn.
struct DumpCase {
  const char* what;
  bool (ZqSpectrogram3::*save)(const char*) const;
  ZqSpectrogram3* (*load)(const char*);
  bool fourthRoots;
  double magnTol, phaseTol;
};
}  // namespace

using SpectrogramDumps = DebugFolder;

TEST_F(SpectrogramDumps, StoreDumpsLoadBackTheirColumns) {
  const double pi = 3.141592653589793;
  const int rows = 7, cols = 5;
  ZqSpectrogram3 s(rows, -1);
  std::mt19937 random(27);
  std::uniform_real_distribution<double> unit(0.0, 1.0), turn(-pi, pi);
  for (int c = 0; c < cols; c++) {
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(m.Resize(rows));
    ASSERT_TRUE(p.Resize(rows));
    for (int r = 0; r < rows; r++) {
      m.Get()[r] = r == 0 ? 0.0 : r == 1 ? 1.0 : unit(random);
      p.Get()[r] = r == 2 ? -pi : r == 3 ? pi : turn(random);
    }
    s.AddColumn(std::move(m), std::move(p));
  }
  ASSERT_EQ(s.GetNumCols(), cols);

  const DumpCase cases[] = {
      {"text", &ZqSpectrogram3::Save, &ZqSpectrogram3::Load, false, 1e-5, 1e-5},
      {"8-bit", &ZqSpectrogram3::SavePPM, &ZqSpectrogram3::LoadPPM, true, 0.5 / 255, pi / 255},
      {"16-bit", &ZqSpectrogram3::SavePPM16, &ZqSpectrogram3::LoadPPM16, true, 0.5 / 65535, pi / 65535},
      {"float", &ZqSpectrogram3::SavePPM32, &ZqSpectrogram3::LoadPPM32, false, 1e-7, 4e-7},
  };
  for (const DumpCase& k : cases) {
    SCOPED_TRACE(k.what);
    std::string name = std::string("dump-") + k.what;
    EXPECT_EQ(k.load(name.c_str()), nullptr) << "nothing saved yet";
    ASSERT_TRUE((s.*k.save)(name.c_str()));
    // Without the memory for its columns a load gives nothing, never a store
    // missing some of them.
    for (int allowed = 0; allowed < 3 * cols; allowed++) {
      BASE_FailHeapAllocationsAfter(allowed);
      std::unique_ptr<ZqSpectrogram3> part(k.load(name.c_str()));
      BASE_FailHeapAllocationsAfter(-1);
      if (part) {
        EXPECT_EQ(part->GetNumCols(), cols) << allowed << " allocations";
      }
    }
    std::unique_ptr<ZqSpectrogram3> back(k.load(name.c_str()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetHeight(), rows);
    ASSERT_EQ(back->GetNumCols(), cols);
    for (int c = 0; c < cols; c++) {
      BASE_TypedBuf<double> m0, p0, m1, p1;
      ASSERT_TRUE(s.GetLine(c, &m0, &p0));
      ASSERT_TRUE(back->GetLine(c, &m1, &p1));
      for (int r = 0; r < rows; r++) {
        double a = m0.Get()[r], b = m1.Get()[r];
        if (k.fourthRoots) a = std::pow(a, 0.25), b = std::pow(b, 0.25);
        EXPECT_NEAR(b, a, k.magnTol + 1e-12) << c << "," << r;
        EXPECT_NEAR(std::remainder(p1.Get()[r] - p0.Get()[r], 2 * pi), 0.0, k.phaseTol + 1e-12) << c << "," << r;
      }
    }
  }

  // The 8-bit pixmap, read as any binary pixmap: the highest row of the
  // oldest column at the top left (full magnitude row 1 is second from the
  // bottom: red 255).
  PPMFile::_PPMImage* image = PPMFile::ReadPPM((mFolder + "/dump-8-bit").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->x, cols);
  EXPECT_EQ(image->y, rows);
  EXPECT_EQ(image->data[((rows - 2) * cols) * 3], 255);
  EXPECT_EQ(image->data[((rows - 1) * cols) * 3], 0);
  free(image->data);
  free(image);
  EXPECT_EQ(Read("dump-16-bit").substr(0, 3), "P6\n");
}
