// Inpainting a block of display magnitudes from its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

// The fill done the plain way, one pixel after the other: levels and values
// in their own planes, each candidate's gradient worked out anew from its
// 3 x 3 neighbourhood.
class PlainFill {
 public:
  PlainFill(bool horizontal, bool vertical, int width, int height) : w(width), h(height) {
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int k = 0; k < 4; k++) {
      stepX[k] = horizontal ? dx[k] : 0;
      stepY[k] = vertical ? dy[k] : 0;
    }
    // The 5 x 5 square around the origin in spiral order.
    int x = 0, y = 0, dir = 0;
    for (int run = 1; sx.size() < 24; run++)
      for (int twice = 0; twice < 2; twice++, dir = (dir + 1) % 4)
        for (int k = 0; k < run && sx.size() < 24; k++) {
          x += dx[dir];
          y += dy[dir];
          sx.push_back(x);
          sy.push_back(y);
        }
  }

  std::vector<double> Run(const double* image, const double* mask) {
    value.assign(size_t(w) * h, -1.0);
    level.assign(size_t(w) * h, INT_MAX);
    std::vector<std::pair<int, int>> line, next;
    for (int i = 0; i < w * h; i++)
      if (mask[i] < 0.5) {
        value[i] = image[i];
        level[i] = 0;
      }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        if (mask[x + y * w] > 0.5) continue;
        for (int k = 0; k < 4; k++)
          if (In(x + stepX[k], y + stepY[k]) && mask[x + stepX[k] + (y + stepY[k]) * w] > 0.5) {
            line.push_back({x, y});
            break;
          }
      }
    while (!line.empty()) {
      next.clear();
      for (auto [px, py] : line) {
        // Read before a step onto the point itself may fill it anew.
        int L = Level(px, py) + 1;
        for (int k = 0; k < 4; k++) {
          int qx = px + stepX[k], qy = py + stepY[k];
          if (!In(qx, qy) || V(qx, qy) >= 0.0) continue;
          Level(qx, qy) = L;
          V(qx, qy) = Fill(qx, qy);
          if (V(qx, qy) >= 0.0) next.push_back({qx, qy});
        }
      }
      line.swap(next);
    }
    for (int i = 0; i < w * h; i++)
      if (mask[i] > 0.5 && value[i] < 0.0) value[i] = std::clamp(image[i], 0.0, 1.0);
    return value;
  }

 private:
  bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  double& V(int x, int y) { return value[x + y * w]; }
  int& Level(int x, int y) { return level[x + y * w]; }
  bool Candidate(int x, int y, int L) { return In(x, y) && Level(x, y) < L && V(x, y) >= 0.0; }

  bool Gradient(int x, int y, int L, double* gx, double* gy) {
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
        if (!In(x + dx, y + dy) || ((dx || dy) && !Candidate(x + dx, y + dy, L))) return false;
    double d = 1.0 / (2.0 * std::sqrt(2.0));
    auto v = [&](int dx, int dy) { return V(x + dx, y + dy); };
    *gx = (v(1, 0) - v(-1, 0)) / 2 + (v(1, 1) - v(-1, -1)) * d + (v(1, -1) - v(-1, 1)) * d;
    *gy = (v(0, 1) - v(0, -1)) / 2 + (v(1, 1) - v(-1, -1)) * d + (v(-1, 1) - v(1, -1)) * d;
    return true;
  }

  double Fill(int qx, int qy) {
    int L = Level(qx, qy);
    double Gx = 0, Gy = 0, gx, gy;
    int successes = 0;
    for (size_t i = 0; i < sx.size(); i++)
      if (Candidate(qx + sx[i], qy + sy[i], L) && Gradient(qx + sx[i], qy + sy[i], L, &gx, &gy)) {
        double g = std::hypot(gx, gy);
        Gx += gx * g;
        Gy += gy * g;
        successes++;
      }
    if (successes) Gx /= successes, Gy /= successes;
    double s = std::hypot(Gx, Gy), c = std::min(s, 1.0), sumW = 0, sumWV = 0;
    bool any = false;
    for (size_t i = 0; i < sx.size(); i++) {
      int cx = qx + sx[i], cy = qy + sy[i];
      if (!Candidate(cx, cy, L)) continue;
      any = true;
      double dx = -sx[i], dy = -sy[i], dist = std::hypot(dx, dy);
      double B = s > 0 ? std::pow(std::min(std::fabs(-dx * Gy + dy * Gx) / (s * dist), 1.0), 4) : 0.0;
      double lambda = Level(cx, cy);
      double weight = 1 / (lambda * lambda + 1) / (dist * dist + 1) * (B * c + 1 - c);
      sumW += weight;
      sumWV += weight * V(cx, cy);
    }
    if (!any || !(sumW > 0)) return -1.0;
    return std::clamp(sumWV / sumW, 0.0, 1.0);
  }

  int w, h;
  int stepX[4], stepY[4];
  std::vector<int> sx, sy;
  std::vector<double> value;
  std::vector<int> level;
};

// A smooth image with ridges at an angle and some noise, values 0..1.2, so
// that the isophotes steer the fill.
Block Ridges(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.1, 0.1);
  Block b(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) b.at(x, y) = 0.6 + 0.5 * std::sin(0.37 * x + 0.61 * y) + noise(rng);
  return b;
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

// The fill runs its large rings on every core: the values are those of the
// plain fill (after the straight ramps of the frame for a single
// direction), whatever the size or direction.
TEST(ImageInpaint2, FillsAsThePlainFill) {
  struct Case {
    int width, height;
    bool horizontal, vertical;
  } cases[] = {
      {3, 3, true, true},      {4, 7, true, false},    {40, 30, true, true},   {40, 30, true, false},
      {40, 30, false, true},   {7, 90, true, true},    {17000, 7, true, true}, {17000, 8, false, true},
      {8, 17000, true, false}, {130, 130, true, true}, {1, 9, true, true},     {6, 6, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " h " << k.horizontal << " v " << k.vertical);
    Block b = Ridges(k.width, k.height, k.width * 31 + k.height);
    Block framed = b;
    int w = k.width, h = k.height;
    for (int x = 0; k.horizontal && !k.vertical && x < w; x++) {
      double r = double(x) / (w - 1);
      framed.at(x, 0) = (1 - r) * b.at(0, 0) + r * b.at(w - 1, 0);
      framed.at(x, h - 1) = (1 - r) * b.at(0, h - 1) + r * b.at(w - 1, h - 1);
    }
    for (int y = 0; k.vertical && !k.horizontal && y < h; y++) {
      double r = double(y) / (h - 1);
      framed.at(0, y) = (1 - r) * b.at(0, 0) + r * b.at(0, h - 1);
      framed.at(w - 1, y) = (1 - r) * b.at(w - 1, 0) + r * b.at(w - 1, h - 1);
    }
    std::vector<double> mask(b.v.size(), 0.0);
    for (int y = 1; y < h - 1; y++)
      for (int x = 1; x < w - 1; x++) mask[x + y * w] = 1.0;
    std::vector<double> want = PlainFill(k.horizontal, k.vertical, w, h).Run(framed.v.data(), mask.data());
    ImageInpaint2::Inpaint(b.v.data(), w, h, 0, k.horizontal, k.vertical);
    for (size_t i = 0; i < want.size(); i++) ASSERT_NEAR(b.v[i], want[i], 1e-9) << "pixel " << i;
  }
}

// Holes of any shape, with known pixels inside them, some of them below 0
// (filled like holes, which ties the rings of a pass together), and pixels
// whose mask is neither (0.5, not a number: unknown, filled only where the
// fill reaches them, else -1): the plain fill's values, the same on one
// thread as on every core.
TEST(IsophoteInpaint, FillsAnyMaskAsThePlainFillOnAnyNumberOfThreads) {
  struct Case {
    int width, height, holes;
    bool horizontal, vertical, negatives, neither;
  } cases[] = {
      {60, 50, 4, true, true, false, false},   {60, 50, 4, true, false, false, false},
      {60, 50, 4, false, true, false, false},  {3000, 40, 9, true, true, false, false},
      {60, 50, 4, true, true, true, false},    {60, 50, 4, true, false, true, false},
      {3000, 40, 9, false, true, true, false}, {17000, 9, 0, true, true, false, false},
      {60, 50, 4, true, true, false, true},    {3000, 40, 9, true, false, false, true},
  };
  std::mt19937 rng(11);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " h " << k.horizontal << " v " << k.vertical
                                    << " negatives " << k.negatives);
    Block b = Ridges(k.width, k.height, k.holes);
    std::vector<double> mask(b.v.size(), 0.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // No holes: the inside of the frame, with islands.
    for (int y = 1; k.holes == 0 && y < k.height - 1; y++)
      for (int x = 1; x < k.width - 1; x++)
        if ((x + y) % 9 != 0) mask[x + y * k.width] = 1.0;
    for (int hole = 0; hole < k.holes; hole++) {
      double cx = unit(rng) * k.width, cy = unit(rng) * k.height, r = 3 + unit(rng) * k.height / 2;
      for (int y = 0; y < k.height; y++)
        for (int x = 0; x < k.width; x++)
          if (std::hypot(x - cx, y - cy) < r && (x + y) % 9 != 0) mask[x + y * k.width] = 1.0;
    }
    for (size_t i = 0; k.negatives && i < b.v.size(); i += 37) b.v[i] = -0.2;
    // Neither known nor to be filled, away from the holes' edges.
    std::vector<size_t> neither;
    for (int y = 1; k.neither && y < k.height - 1; y++)
      for (int x = 1; x < k.width - 1; x++) {
        size_t i = x + size_t(y) * k.width;
        if ((x * 7 + y * 3) % 11 == 0 && mask[i] == 0.0 && mask[i - 1] == 0.0 && mask[i + 1] == 0.0 &&
            mask[i - k.width] == 0.0 && mask[i + k.width] == 0.0)
          neither.push_back(i);
      }
    for (size_t n = 0; n < neither.size(); n++) mask[neither[n]] = n % 2 ? 0.5 : NAN;
    std::vector<double> want = PlainFill(k.horizontal, k.vertical, k.width, k.height).Run(b.v.data(), mask.data());
    std::vector<double> one, all;
    IsophoteInpaint fill(k.horizontal, k.vertical);
    fill.SetMaxWorkers(1);
    fill.Process(b.v.data(), mask.data(), &one, k.width, k.height);
    fill.SetMaxWorkers(0);
    fill.Process(b.v.data(), mask.data(), &all, k.width, k.height);
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_NEAR(one[i], want[i], 1e-9) << "pixel " << i;
      ASSERT_EQ(all[i], one[i]) << "pixel " << i;
    }
    if (k.neither) {
      ASSERT_GT(neither.size(), 20u);
      EXPECT_GT(std::count(want.begin(), want.end(), -1.0), 10);
    }
  }
}

// The whole inside of the frame (no mask), whose rings the fill knows from
// the start: the plain fill's values on one thread and on every core, also
// with frame pixels that take no part (not a number at a corner), a border
// pixel below 0 (filled in line order) and an infinite one (whose gradients
// are not numbers: some fills fail, and the rings are found as with a mask).
TEST(IsophoteInpaint, FillsTheWholeInsideAsThePlainFillOnAnyNumberOfThreads) {
  enum Frame { kPlain, kCornerNaN, kNegative, kInfinite };
  struct Case {
    int width, height;
    bool horizontal, vertical;
    Frame frame;
  } cases[] = {
      {40, 30, true, true, kPlain},       {40, 30, true, false, kPlain},      {40, 30, false, true, kPlain},
      {9000, 41, true, true, kPlain},     {41, 9000, true, true, kPlain},     {9000, 41, false, true, kPlain},
      {41, 9000, true, false, kPlain},    {3000, 40, true, false, kPlain},    {2, 50000, true, true, kPlain},
      {9000, 41, true, true, kCornerNaN}, {40, 30, true, true, kNegative},    {9000, 41, true, true, kNegative},
      {9000, 41, true, true, kInfinite},  {41, 9000, true, false, kInfinite}, {3, 3, false, false, kPlain},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " h " << k.horizontal << " v " << k.vertical
                                    << " frame " << k.frame);
    int w = k.width, h = k.height;
    Block b = Ridges(w, h, w + h);
    if (k.frame == kCornerNaN) b.at(w - 1, 0) = NAN;
    if (k.frame == kNegative) b.at(0, h / 2) = -0.3;
    if (k.frame == kInfinite) b.at(w / 2, 0) = b.at(0, h / 2) = INFINITY;
    std::vector<double> mask(b.v.size(), 0.0);
    for (int y = 1; y < h - 1; y++)
      for (int x = 1; x < w - 1; x++) mask[x + y * w] = 1.0;
    std::vector<double> want, one, all;
    IsophoteInpaint fill(k.horizontal, k.vertical);
    if (k.frame == kInfinite)
      fill.Process(b.v.data(), mask.data(), &want, w, h);
    else
      want = PlainFill(k.horizontal, k.vertical, w, h).Run(b.v.data(), mask.data());
    fill.SetMaxWorkers(1);
    fill.Process(b.v.data(), nullptr, &one, w, h);
    fill.SetMaxWorkers(0);
    fill.Process(b.v.data(), nullptr, &all, w, h);
    for (size_t i = 0; i < want.size(); i++) {
      // The frame's own values (not a number, infinite) stay.
      if (std::isnan(want[i]) ? std::isnan(one[i]) && std::isnan(all[i]) : one[i] == want[i] && all[i] == one[i])
        continue;
      ASSERT_NEAR(one[i], want[i], 1e-9) << "pixel " << i;
      ASSERT_EQ(all[i], one[i]) << "pixel " << i;
    }
  }
}

// Every small block (1 to 12 pixels a side, odd and even, rings meeting in
// the middle) and blocks whose bands of columns or rows are 16 or 17 wide:
// the fill of the whole inside gives, bit for bit, the values of the fill
// with a mask of the inside, on one thread and on several.
TEST(IsophoteInpaint, FillsTheWholeInsideAsWithAMaskOfItInAnySize) {
  const bool directions[3][2] = {{true, true}, {true, false}, {false, true}};
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= 12; w++)
    for (int h = 1; h <= 12; h++) sizes.push_back({w, h});
  // (Over 32768 pixels: 12 bands on three threads.)
  for (auto size : {std::make_pair(200, 170), std::make_pair(170, 200), std::make_pair(193, 170)})
    sizes.push_back(size);
  for (auto [w, h] : sizes)
    for (auto& d : directions) {
      SCOPED_TRACE(testing::Message() << w << " x " << h << " h " << d[0] << " v " << d[1]);
      Block b = Ridges(w, h, w * 100 + h);
      std::vector<double> mask(b.v.size(), 0.0);
      for (int y = 1; y < h - 1; y++)
        for (int x = 1; x < w - 1; x++) mask[x + y * w] = 1.0;
      IsophoteInpaint fill(d[0], d[1]);
      std::vector<double> want, got;
      fill.SetMaxWorkers(1);
      fill.Process(b.v.data(), mask.data(), &want, w, h);
      for (int workers : {1, 3}) {
        fill.SetMaxWorkers(workers);
        fill.Process(b.v.data(), nullptr, &got, w, h);
        ASSERT_EQ(got, want) << workers << " threads";
      }
    }
}
