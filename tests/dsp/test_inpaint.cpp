// Inpainting a block of display magnitudes from its frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/inpaint.h"

namespace {
struct Block {
  int width, height;
  std::vector<double> v;
  Block(int w, int h, double fill = 0.0) : width(w), height(h), v(size_t(w) * h, fill) {}
  double& at(int x, int y) { return v[x + y * width]; }
};

void ExpectInteriorFinite01(Block& b, const char* what) {
  for (int y = 1; y < b.height - 1; y++)
    for (int x = 1; x < b.width - 1; x++) {
      double v = b.at(x, y);
      ASSERT_TRUE(std::isfinite(v)) << what << " at " << x << "," << y;
      ASSERT_GE(v, 0.0) << what << " at " << x << "," << y;
      ASSERT_LE(v, 1.0) << what << " at " << x << "," << y;
    }
}
}  // namespace

TEST(ImageInpaint2, ConstantFrameFillsConstantInEveryDirection) {
  const bool dirs[3][2] = {{true, false}, {false, true}, {true, true}};
  for (auto& d : dirs) {
    Block b(17, 11, 0.9);
    for (int y = 1; y < 10; y++)
      for (int x = 1; x < 16; x++) b.at(x, y) = 0.1;  // the hole's old content
    ImageInpaint2::Inpaint(b.v.data(), b.width, b.height, 0, d[0], d[1]);
    for (double v : b.v) ASSERT_NEAR(v, 0.9, 1e-12) << d[0] << d[1];
  }
}

TEST(ImageInpaint2, HorizontalFillRampsTopAndBottomAndSpreadsFromSides) {
  Block b(9, 5, 0.0);
  for (int y = 0; y < 5; y++) {
    b.at(0, y) = 0.2;
    b.at(8, y) = 0.6;
  }
  b.at(4, 0) = 1.0;  // a stray frame pixel: the ramp replaces it
  ImageInpaint2::Inpaint(b.v.data(), b.width, b.height, 0, true, false);
  for (int x = 0; x < 9; x++) {
    EXPECT_NEAR(b.at(x, 0), 0.2 + 0.4 * x / 8, 1e-12);
    EXPECT_NEAR(b.at(x, 4), 0.2 + 0.4 * x / 8, 1e-12);
  }
  // Reached from the left and right columns only: every row is a blend
  // between 0.2 and 0.6 that rises from left to right.
  for (int y = 1; y < 4; y++)
    for (int x = 1; x < 8; x++) {
      EXPECT_GE(b.at(x, y), 0.2 - 1e-12);
      EXPECT_LE(b.at(x, y), 0.6 + 1e-12);
    }
  EXPECT_LT(b.at(1, 2), b.at(7, 2));
}

TEST(ImageInpaint2, RandomFramesGiveFiniteValuesWithinRange) {
  // Frames with values above 1 and steep edges: every filled value is
  // finite and within 0..1 (the first rings have no usable gradient).
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(0.0, 1.4);
  std::uniform_int_distribution<int> size(1, 23);
  for (int trial = 0; trial < 200; trial++) {
    Block b(size(rng), size(rng));
    for (double& v : b.v) v = value(rng);
    std::vector<double> frame = b.v;
    bool h = trial % 3 != 1, v = trial % 3 != 0;
    ImageInpaint2::Inpaint(b.v.data(), b.width, b.height, 0, h, v);
    ExpectInteriorFinite01(b, "random");
    if (h && v) {
      // The frame itself is kept, values above 1 included.
      for (int x = 0; x < b.width; x++) {
        EXPECT_EQ(b.at(x, 0), frame[x]);
        EXPECT_EQ(b.at(x, b.height - 1), frame[x + (b.height - 1) * b.width]);
      }
    }
  }
}

TEST(ImageInpaint2, NoDirectionLeavesTheBlockWithinRange) {
  Block b(6, 6, 0.5);
  b.at(2, 2) = 3.0;
  ImageInpaint2::Inpaint(b.v.data(), b.width, b.height, 0, false, false);
  ExpectInteriorFinite01(b, "no direction");
  EXPECT_EQ(b.at(3, 3), 0.5);
}

TEST(ImageInpaint2, NarrowBlocksOnlyRamp) {
  Block b(5, 2);
  b.at(0, 0) = 0.0;
  b.at(4, 0) = 1.0;
  b.at(2, 1) = 0.7;
  b.at(4, 1) = 0.4;
  ImageInpaint2::Inpaint(b.v.data(), b.width, b.height, 0, true, false);
  EXPECT_NEAR(b.at(2, 0), 0.5, 1e-12);
  EXPECT_NEAR(b.at(2, 1), 0.2, 1e-12);
}
