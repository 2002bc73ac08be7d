// Spectral image inpainting: rebuilds the interior of a block of display
// magnitudes (one column per frame, one row per bin, values 0..1) from its
// one-pixel frame by an onion-peel fill that follows the local isophotes.
// Plain value classes without locks; the caller serialises access. A fill
// runs its large rings on every core (base/parallel.h): any thread but the
// audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class IsophoteInpaint {
 public:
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

  // Fills every pixel whose mask is above 0.5 from those whose mask is
  // below it (a null mask: every pixel but those of the one-pixel frame);
  // out receives width x height values. Every filled value lies in 0..1; a
  // pixel the fill cannot reach keeps its image value, clamped to 0..1, and
  // one whose mask is neither (0.5, not a number) stays -1 unless the fill
  // reaches it. Throws std::bad_alloc when its working memory (about 21
  // bytes per pixel beside out) cannot be had.
  void Process(const double* image, const double* mask, std::vector<double>* out, int width, int height);
  // The same into out, width x height values the caller owns (written by
  // the threads of the fill, not read before).
  void Process(const double* image, const double* mask, double* out, int width, int height);

 private:
  // Lists of pixels, each handled by one task of a pass.
  using Lists = std::vector<std::vector<Point>>;

  // Whether pixel i (at x, y) is to be filled, and whether it is known.
  bool Masked(const double* mask, size_t i, int x, int y) const {
    if (mask) return mask[i] > 0.5;
    return Inside(x, y);
  }
  bool Known(const double* mask, size_t i, int x, int y) const {
    if (mask) return mask[i] < 0.5;
    return !Inside(x, y);
  }
  // Where a pixel's ring lies along one axis of a fill of the frame's whole
  // inside: 0 at both ends (the frame), else the distance to the nearer end
  // where the fill spreads along the axis, and kNever where it does not.
  struct Axis {
    static const int kNever = 1 << 30;
    int size = 0;
    bool spreads = false;
    // Each coordinate's level.
    std::vector<int> levels;
    void Set(int axisSize, bool axisSpreads);
    // The highest level inside (kNever where the fill does not spread).
    int Deepest() const;
    // The inside coordinates whose level is at least level, [*first, *last].
    void From(int level, int* first, int* last) const;
    // The inside coordinates whose level is level: up to two.
    int At(int level, int at[2]) const;
  };

  void InitSample(int n);
  // The fill of the whole inside of the frame (no mask), whose rings are
  // known from the start: bands of columns (of rows, for a fill along rows
  // alone) take their steps on every core, each a ring's gradients or its
  // values, a band never a step ahead of those beside it. False, with the
  // working memory given back, where the frame ties the rings together (a
  // frame pixel below 0) or a pixel's fill fails: the rings are then not the
  // frame's, and the fill has to find them.
  bool FillFrame(const double* image);
  // A stretch of a ring of such a fill along a row (at y = at, pixels x from
  // first to last) or a column (at x = at); its pixels from inner0 to inner1
  // lie away from its ends, where the pixels within 2 of them along it are
  // as deep as the ring.
  struct Segment {
    bool row;
    int at, first, last, inner0, inner1;
  };
  // The samples that are candidates of every pixel away from a segment's
  // ends (those whose row, or column, lies in an older ring), in sample
  // order: index steps, weights without the isophote's and unit vectors.
  struct Candidates;
  // Runs run(segment) for the segments of ring level, the pixels clipped to
  // those whose coordinate along the bands' axis lies in [from, to).
  template <class Run>
  void ForRingSegments(int level, int from, int to, const Run& run) const;
  void CandidatesAlong(const Segment& segment, int level, Candidates* out) const;
  // The value of pixel q away from its segment's ends; -1 when it cannot be
  // computed.
  double InpaintAlong(size_t q, const Candidates& candidates) const;

  // Runs step(band, s) for s = 0, 1, ... of every band on every core: band
  // b takes step s once bands b - 1 and b + 1 have taken step s - 1, and is
  // never a step ahead of them. Every thread takes the step of any band that
  // is ready, its own first, so that one thread alone still takes every
  // step, and a thread held up holds up no other. Ends once every band's
  // step has answered false (the band has nothing more to do).
  void StepBands(int bands, const std::function<bool(int, long)>& step) const;
  void InpaintLoop(const double* image, const double* mask);
  void ComputeBorderline(const double* mask, std::vector<Point>* line) const;
  // Fills the ring of the given level (mRing): each list keeps the pixels
  // it filled, and becomes a list of mLine.
  void FillRing(int level);
  // The ring's pixels that it fills, with their values.
  void FillList(std::vector<Point>* ring);
  // Gives the unknown neighbours of line the given level, each once (across
  // threads), into reached.
  void Reach(const std::vector<Point>& line, int level, std::vector<Point>* reached);
  // Stores the gradients of the waiting pixels whose eight neighbours are
  // known; the others wait on.
  void StoreGradients(std::vector<Point>* waiting);
  // A fill along rows alone, from line, in bands of rows on every core.
  void FillInBands(const std::vector<Point>& line, int bands);
  // Weighs the rings below level (mLevelWeight).
  void WeighLevelsBelow(int level);
  // The same one pixel after the other, each pixel's value known at once.
  void PropagateInOrder(const std::vector<Point>& line, std::vector<Point>* next);
  // The value of ring pixel (x, y) of the given level from the pixels of
  // older rings; -1 when it cannot be computed. rings tells a pixel's level
  // and its gradient, if it has one yet (the rings below).
  template <class Rings>
  double Inpaint(int x, int y, int level, const Rings& rings) const;
  // The value from count candidates (their values, weights and unit
  // vectors) and the sum of the successes gradients among them.
  static double Weigh(const double* values, const double* weights, const double* ux, const double* uy, int count,
                      double Gx, double Gy, int successes);
  struct StoredGradients;
  struct ListedRings;
  struct InOrderRings;
  struct FrameRings;
  // Central differences over the 3 x 3 neighbourhood of (x, y): the
  // gradient's components times its length.
  void GradientOf(int x, int y, double* gx, double* gy) const;
  // Stores the gradient of (x, y).
  void Gradient(int x, int y);
  // The gradient of (x, y) where it lies inside the frame and its eight
  // neighbours are known and below level.
  bool GradientBelow(int x, int y, int level, double* gx, double* gy) const;
  // In one pass over mWaiting and mLine (which joins mWaiting): stores the
  // gradients of the waiting known pixels whose eight neighbours are all
  // known (the others wait on), and gives the unknown neighbours of the
  // line the given level, each once, into the lists of mRing.
  void StoreGradientsAndReach(int level);
  bool NeighboursKnown(int x, int y) const;
  // Runs run(list) for every list, on every core when they hold many
  // pixels.
  void ForLists(Lists* lists, const std::function<void(std::vector<Point>*, size_t)>& run) const;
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
  // Each pixel's ring (0: known from the start; given once per pass, by
  // whichever thread reaches the pixel first), its value (-1: unknown; the
  // caller's out) and, once its eight neighbours are known (mHasGradient),
  // its gradient times the gradient's length (x and y; not set before).
  std::unique_ptr<std::atomic<int>[]> mLevels;
  double* mValues = nullptr;
  std::unique_ptr<double[]> mGradients;
  std::unique_ptr<unsigned char[]> mHasGradient;
  // The axes of a fill of the frame's whole inside, and whether its bands
  // are bands of rows (else of columns): across its rings, along the longer
  // side where they run both ways.
  Axis mColumns, mRows;
  bool mBandsOfRows = false;
  // 1 / (ring^2 + 1) for the rings filled so far.
  std::vector<double> mLevelWeight;
  // The known pixels inside the frame without a gradient yet, the pixels
  // the last ring filled and the ring being filled.
  Lists mWaiting, mLine, mRing;
  int mWidth = 0;
  int mHeight = 0;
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
