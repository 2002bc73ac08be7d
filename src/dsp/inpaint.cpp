#include "dsp/inpaint.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
const int kUnknownLevel = INT_MAX;

double Clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;
  return std::min(v, 1.0);
}
}  // namespace

IsophoteInpaint::Channel::Channel(int width, int height, double value)
    : mWidth(width), mHeight(height), mData(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), value) {}

IsophoteInpaint::IsophoteInpaint(bool horizontal, bool vertical) {
  static const int kDx[4] = {-1, 0, 1, 0};
  static const int kDy[4] = {0, -1, 0, 1};
  for (int i = 0; i < 4; i++) {
    mStepX[i] = horizontal ? kDx[i] : 0;
    mStepY[i] = vertical ? kDy[i] : 0;
  }
  InitSample(mNeighbourhood);
}

// A square spiral around the origin (left, up, right, down; runs 1, 1, 2, 2,
// ...), the centre excluded: for 24 samples the 5 x 5 square.
void IsophoteInpaint::InitSample(int n) {
  static const int kDx[4] = {-1, 0, 1, 0};
  static const int kDy[4] = {0, -1, 0, 1};
  mSampleX.clear();
  mSampleY.clear();
  int x = 0, y = 0, dir = 0, run = 1;
  while ((int)mSampleX.size() < n) {
    for (int twice = 0; twice < 2 && (int)mSampleX.size() < n; twice++) {
      for (int k = 0; k < run && (int)mSampleX.size() < n; k++) {
        x += kDx[dir];
        y += kDy[dir];
        mSampleX.push_back(x);
        mSampleY.push_back(y);
      }
      dir = (dir + 1) % 4;
    }
    run++;
  }
}

void IsophoteInpaint::Process(const double* image, const double* mask, std::vector<double>* out, int width,
                              int height) {
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  InpaintLoop(image, mask);
  out->assign(mValues.GetData(), mValues.GetData() + size_t(mWidth) * size_t(mHeight));
  // Pixels no ring reached keep their own value: a failed fill never
  // writes the "unknown" marker into the spectrum.
  for (int i = 0; i < mWidth * mHeight; i++)
    if (mask[i] > 0.5 && (*out)[i] < 0.0) (*out)[i] = Clamp01(image[i]);
}

void IsophoteInpaint::InpaintLoop(const double* image, const double* mask) {
  mValues = Channel(mWidth, mHeight, -1.0);
  mLevels = Channel(mWidth, mHeight, 0.0);
  for (int y = 0; y < mHeight; y++)
    for (int x = 0; x < mWidth; x++) {
      int i = x + y * mWidth;
      bool known = mask[i] < 0.5;
      mValues.SetValue(x, y, known ? image[i] : -1.0);
      mLevels.SetValue(x, y, known ? 0.0 : (double)kUnknownLevel);
    }

  std::vector<Point> line, next;
  ComputeBorderline(mask, &line);
  while (!line.empty()) {
    PropagateBorderLine(line, &next);
    line.swap(next);
  }
}

void IsophoteInpaint::ComputeBorderline(const double* mask, std::vector<Point>* line) const {
  line->clear();
  for (int y = 0; y < mHeight; y++)
    for (int x = 0; x < mWidth; x++) {
      if (mask[x + y * mWidth] > 0.5) continue;
      for (int k = 0; k < 4; k++) {
        int nx = x + mStepX[k], ny = y + mStepY[k];
        if (InRange(nx, ny) && mask[nx + ny * mWidth] > 0.5) {
          line->push_back({x, y});
          break;
        }
      }
    }
}

void IsophoteInpaint::PropagateBorderLine(const std::vector<Point>& line, std::vector<Point>* next) {
  next->clear();
  for (const Point& p : line) {
    int level = (int)mLevels.GetValue(p.x, p.y);
    for (int k = 0; k < 4; k++) {
      int qx = p.x + mStepX[k], qy = p.y + mStepY[k];
      if (!InRange(qx, qy) || mValues.GetValue(qx, qy) >= 0.0) continue;
      mLevels.SetValue(qx, qy, level + 1);
      double v = Inpaint(qx, qy);
      mValues.SetValue(qx, qy, v);
      if (v >= 0.0) next->push_back({qx, qy});
    }
  }
}

// Central differences over the 3 x 3 neighbourhood of a known pixel whose
// neighbours are all known and older than the ring being filled.
bool IsophoteInpaint::Gradient(int x, int y, int level, double* gx, double* gy) const {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      if (!InRange(x + dx, y + dy)) return false;
      if (dx == 0 && dy == 0) continue;
      if (mLevels.GetValue(x + dx, y + dy) >= level || mValues.GetValue(x + dx, y + dy) < 0.0) return false;
    }
  const double d = 1.0 / (2.0 * std::sqrt(2.0));
  auto v = [this, x, y](int dx, int dy) { return mValues.GetValue(x + dx, y + dy); };
  *gx = (v(1, 0) - v(-1, 0)) * 0.5 + (v(1, 1) - v(-1, -1)) * d + (v(1, -1) - v(-1, 1)) * d;
  *gy = (v(0, 1) - v(0, -1)) * 0.5 + (v(1, 1) - v(-1, -1)) * d + (v(-1, 1) - v(1, -1)) * d;
  return true;
}

double IsophoteInpaint::Inpaint(int qx, int qy) {
  int level = (int)mLevels.GetValue(qx, qy);
  int n = (int)mSampleX.size();

  // Candidates: known pixels of an older ring. A pixel whose own fill
  // failed is still unknown and never takes part.
  auto candidate = [this, qx, qy, level](int i, int* cx, int* cy) {
    *cx = qx + mSampleX[i];
    *cy = qy + mSampleY[i];
    return InRange(*cx, *cy) && mLevels.GetValue(*cx, *cy) < level && mValues.GetValue(*cx, *cy) >= 0.0;
  };

  double Gx = 0.0, Gy = 0.0;
  int successes = 0;
  for (int i = 0; i < n; i++) {
    int cx, cy;
    double gx, gy;
    if (!candidate(i, &cx, &cy) || !Gradient(cx, cy, level, &gx, &gy)) continue;
    double g = std::sqrt(gx * gx + gy * gy);
    Gx += gx * g;
    Gy += gy * g;
    successes++;
  }
  if (successes > 0) {
    Gx /= successes;
    Gy /= successes;
  }
  double s = std::sqrt(Gx * Gx + Gy * Gy);
  double c = std::min(s, 1.0);

  double sumW = 0.0, sumWV = 0.0;
  bool any = false;
  for (int i = 0; i < n; i++) {
    int cx, cy;
    if (!candidate(i, &cx, &cy)) continue;
    any = true;
    double dx = qx - cx, dy = qy - cy;
    double dist = std::sqrt(dx * dx + dy * dy);
    double B = 0.0;
    if (s > 0.0) {
      double dir = std::min(std::fabs(dx * -Gy + dy * Gx) / (s * dist), 1.0);
      B = std::pow(dir, mIsophotePower);
    }
    double lambda = (double)(int)mLevels.GetValue(cx, cy);
    double w = 1.0 / (lambda * lambda + 1.0) / (dist * dist + 1.0) * (B * c + 1.0 - c);
    sumW += w;
    sumWV += w * mValues.GetValue(cx, cy);
  }
  if (!any || !(sumW > 0.0)) return -1.0;
  return Clamp01(sumWV / sumW);
}

void ImageInpaint2::Inpaint(double* image, int width, int height, double /*value*/, bool horizontal, bool vertical) {
  if (!image || width <= 0 || height <= 0) return;
  std::vector<double> mask(size_t(width) * size_t(height), 0.0);
  for (int y = 1; y < height - 1; y++)
    for (int x = 1; x < width - 1; x++) mask[x + y * width] = 1.0;

  auto at = [image, width](int x, int y) -> double& { return image[x + y * width]; };
  double tl = at(0, 0), tr = at(width - 1, 0);
  double bl = at(0, height - 1), br = at(width - 1, height - 1);
  if (horizontal && !vertical && width >= 2) {
    for (int j = 0; j < width; j++) {
      double r = (double)j / (width - 1);
      at(j, 0) = (1.0 - r) * tl + r * tr;
      at(j, height - 1) = (1.0 - r) * bl + r * br;
    }
  } else if (vertical && !horizontal && height >= 2) {
    for (int j = 0; j < height; j++) {
      double r = (double)j / (height - 1);
      at(0, j) = (1.0 - r) * tl + r * bl;
      at(width - 1, j) = (1.0 - r) * tr + r * br;
    }
  }

  std::vector<double> out;
  IsophoteInpaint(horizontal, vertical).Process(image, mask.data(), &out, width, height);
  std::copy(out.begin(), out.end(), image);
}
