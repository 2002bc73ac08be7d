// Spectral image inpainting: rebuilds the interior of a block of display
// magnitudes (one column per frame, one row per bin, values 0..1) from its
// one-pixel frame by an onion-peel fill that follows the local isophotes.
// Plain value classes without locks; the caller serialises access.
#pragma once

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

  // Fills every pixel whose mask is above 0.5 from the others; out receives
  // width x height values. Every filled value lies in 0..1; a pixel the fill
  // cannot reach keeps its image value, clamped to 0..1.
  void Process(const double* image, const double* mask, std::vector<double>* out, int width, int height);

 private:
  void InitSample(int n);
  void InpaintLoop(const double* image, const double* mask);
  void ComputeBorderline(const double* mask, std::vector<Point>* line) const;
  void PropagateBorderLine(const std::vector<Point>& line, std::vector<Point>* next);
  double Inpaint(int x, int y);
  bool Gradient(int x, int y, int level, double* gx, double* gy) const;
  bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }

  int mStepX[4];
  int mStepY[4];
  std::vector<int> mSampleX;
  std::vector<int> mSampleY;
  Channel mLevels;
  Channel mValues;
  int mWidth = 0;
  int mHeight = 0;
  int mIsophotePower = 4;
  int mNeighbourhood = 24;
};

class ImageInpaint2 {
 public:
  // Fills the interior of image (width x height, row-major) in place from
  // its outermost rows and columns. With horizontal only, the top and bottom
  // rows first become straight ramps between their corners; with vertical
  // only, the left and right columns do. value is unused.
  static void Inpaint(double* image, int width, int height, double value, bool horizontal, bool vertical);
};
