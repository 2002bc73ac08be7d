// Spectral image inpainting: rebuilds the interior of a block of display
// magnitudes (one column per frame, one row per bin, values 0..1) from its
// one-pixel frame by an onion-peel fill that follows the local isophotes.
// Plain value classes without locks; the caller serialises access. A fill
// runs its large rings on every core (base/parallel.h): any thread but the
// audio thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class IsophoteInpaint {
 public:
  // One plane of width x height values, row-major (index = x + y * width).
  class Channel {
   public:
    Channel(int width = 0, int height = 0, double value = 0.0);
    virtual ~Channel() {}

    double GetValue(int col, int row) const { return mData[col + row * mWidth]; }
    void SetValue(int col, int row, double value) { mData[col + row * mWidth] = value; }
    double* GetData() { return mData.data(); }

   private:
    int mWidth;
    int mHeight;
    std::vector<double> mData;
  };

  struct Point {
    int x;
    int y;
  };

  // horizontal: the fill may spread along rows (time); vertical: along
  // columns (frequency).
  IsophoteInpaint(bool horizontal, bool vertical);
  virtual ~IsophoteInpaint() {}

  // The most threads a fill uses (0: one per core). Each ring's pixels
  // take only pixels of older rings, so a large ring is filled on every
  // core, with the same values as on one.
  void SetMaxWorkers(int workers) { mMaxWorkers = workers; }

  // Fills every pixel whose mask is above 0.5 from the others (a null mask:
  // every pixel but those of the one-pixel frame); out receives width x
  // height values. Every filled value lies in 0..1; a pixel the fill cannot
  // reach keeps its image value, clamped to 0..1. Throws std::bad_alloc
  // when its working memory (about 21 bytes per pixel beside out) cannot be
  // had.
  void Process(const double* image, const double* mask, std::vector<double>* out, int width, int height);

 private:
  // Whether pixel i (at x, y) is to be filled.
  bool Masked(const double* mask, size_t i, int x, int y) const {
    if (mask) return mask[i] > 0.5;
    return x > 0 && y > 0 && x < mWidth - 1 && y < mHeight - 1;
  }
  void InitSample(int n);
  void InpaintLoop(const double* image, const double* mask);
  void ComputeBorderline(const double* mask, std::vector<Point>* line) const;
  // Fills the next ring from line: its pixels in the order the line reaches
  // them, the filled ones into next.
  void PropagateBorderLine(const std::vector<Point>& line, std::vector<Point>* next);
  // Weighs the rings below level (mLevelWeight).
  void WeighLevelsBelow(int level);
  // The same one pixel after the other, each pixel's value known at once.
  void PropagateInOrder(const std::vector<Point>& line, std::vector<Point>* next);
  // The value of ring pixel (x, y) from the pixels of older rings; -1 when
  // it cannot be computed. inOrder: the rings of one pass may differ, and
  // the gradients are worked out on the spot.
  template <bool inOrder>
  double Inpaint(int x, int y) const;
  // Central differences over the 3 x 3 neighbourhood of (x, y): the
  // gradient's components times its length.
  void GradientOf(int x, int y, double* gx, double* gy) const;
  // Stores the gradient of (x, y).
  void Gradient(int x, int y);
  // The gradient of (x, y) where it lies inside the frame and its eight
  // neighbours are known and below level.
  bool GradientBelow(int x, int y, int level, double* gx, double* gy) const;
  // In one pass: stores the gradients of the waiting known pixels whose
  // eight neighbours are all known (the others wait on) and finds the
  // unknown neighbours of line (mReached, the chunks' lists in line order).
  void StoreGradientsAndReach(const std::vector<Point>& line);
  bool NeighboursKnown(int x, int y) const;
  // Runs run(begin, end) over [0, n) in chunks, on every core when n is large.
  void ForChunks(size_t n, const std::function<void(size_t, size_t)>& run) const;
  bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
  bool Inside(int x, int y) const { return x > 0 && y > 0 && x < mWidth - 1 && y < mHeight - 1; }
  size_t Index(int x, int y) const { return size_t(x) + size_t(y) * size_t(mWidth); }

  int mStepX[4];
  int mStepY[4];
  std::vector<int> mSampleX;
  std::vector<int> mSampleY;
  // Per sample: the index step, the unit vector and 1 / (distance^2 + 1).
  std::vector<long> mSampleStep;
  std::vector<double> mUnitX, mUnitY;
  std::vector<double> mDistanceWeight;
  // Each pixel's ring (0: known from the start), its value (-1: unknown;
  // the caller's out) and, once its eight neighbours are known, its
  // gradient times the gradient's length (x and y).
  std::vector<int> mLevels;
  double* mValues = nullptr;
  std::vector<double> mGradients;
  std::vector<unsigned char> mHasGradient;
  // 1 / (ring^2 + 1) for the rings filled so far.
  std::vector<double> mLevelWeight;
  // The known pixels inside the frame without a gradient yet, the lists of
  // the last StoreGradientsAndReach, the ring being filled and the lists of
  // its pixels that each chunk filled.
  std::vector<Point> mWaiting;
  std::vector<std::vector<Point>> mStillWaiting, mReached;
  std::vector<Point> mRing;
  std::vector<std::vector<Point>> mFilled;
  int mWidth = 0;
  int mHeight = 0;
  int mIsophotePower = 4;
  int mNeighbourhood = 24;
  int mMaxWorkers = 0;
};

class ImageInpaint2 {
 public:
  // Fills the interior of image (width x height, row-major) in place from
  // its outermost rows and columns. With horizontal only, the top and bottom
  // rows first become straight ramps between their corners; with vertical
  // only, the left and right columns do. value is unused. Throws
  // std::bad_alloc, with the image as it was, when memory runs out.
  static void Inpaint(double* image, int width, int height, double value, bool horizontal, bool vertical);
};
