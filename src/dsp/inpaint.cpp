#include "dsp/inpaint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include "base/parallel.h"

namespace {
const int kUnknownLevel = INT_MAX;
// The most samples of a neighbourhood.
const int kMaxSamples = 48;
// Pixels from which a pass (a ring, the set-up) runs on every core, and
// pixels per task.
const size_t kParallelPixels = 32768;
const size_t kChunkPixels = 8192;
// The fewest rows of a band of a fill along rows alone.
const int kBandRows = 8;
// Pixels per list of a ring: a ring along a long band gives every thread a
// few lists.
const size_t kListPixels = 2048;
// Bands per thread of a fill of the frame, and their least width (a ring
// pixel reads pixels up to two columns or rows away).
const int kBandsPerWorker = 4;
const int kFrameBandWidth = 16;

// Runs run(begin, end) over [0, n) in chunks, on every core when n is large.
void ForChunks(size_t n, const std::function<void(size_t, size_t)>& run, int maxWorkers) {
  if (n == 0) return;
  if (n < kParallelPixels) {
    run(0, n);
    return;
  }
  int tasks = static_cast<int>((n + kChunkPixels - 1) / kChunkPixels);
  BASE_RunParallel(
      tasks, [&](int task, int) { run(size_t(task) * kChunkPixels, std::min(n, size_t(task + 1) * kChunkPixels)); },
      maxWorkers);
}

double Clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;
  return std::min(v, 1.0);
}

// x^4: a candidate's alignment with the isophote weighs in to the fourth
// power.
inline double FourthPower(double x) {
  double square = x * x;
  return square * square;
}
}  // namespace

// The gradients as stored, for the rings below.
struct IsophoteInpaint::StoredGradients {
  const unsigned char* has;
  const double* gradients;
  explicit StoredGradients(const IsophoteInpaint& fill)
      : has(fill.mHasGradient.get()), gradients(fill.mGradients.get()) {}
  bool Gradient(size_t c, int, int, int, double* gx, double* gy) const {
    if (!has[c]) return false;
    *gx = gradients[2 * c];
    *gy = gradients[2 * c + 1];
    return true;
  }
};

// The rings as the fill finds them: each pixel's level as given.
struct IsophoteInpaint::ListedRings : StoredGradients {
  const std::atomic<int>* levels;
  explicit ListedRings(const IsophoteInpaint& fill) : StoredGradients(fill), levels(fill.mLevels.get()) {}
  int Level(size_t c, int, int) const { return levels[c].load(std::memory_order_relaxed); }
};

// The rings of a fill in line order: the gradients worked out on the spot
// from the pixels below the ring.
struct IsophoteInpaint::InOrderRings {
  const IsophoteInpaint& fill;
  int Level(size_t c, int, int) const { return fill.mLevels[c].load(std::memory_order_relaxed); }
  bool Gradient(size_t, int x, int y, int level, double* gx, double* gy) const {
    return fill.GradientBelow(x, y, level, gx, gy);
  }
};

// The rings of the frame's whole inside: levels from the pixel's column and
// row.
struct IsophoteInpaint::FrameRings : StoredGradients {
  const int* columns;
  const int* rows;
  explicit FrameRings(const IsophoteInpaint& fill)
      : StoredGradients(fill), columns(fill.mColumns.levels.data()), rows(fill.mRows.levels.data()) {}
  int Level(int x, int y) const { return std::min(columns[x], rows[y]); }
  int Level(size_t, int x, int y) const { return Level(x, y); }
};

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
  n = std::min(n, kMaxSamples);
  mSampleX.clear();
  mSampleY.clear();
  mUnitX.clear();
  mUnitY.clear();
  mDistanceWeight.clear();
  int x = 0, y = 0, dir = 0, run = 1;
  while ((int)mSampleX.size() < n) {
    for (int twice = 0; twice < 2 && (int)mSampleX.size() < n; twice++) {
      for (int k = 0; k < run && (int)mSampleX.size() < n; k++) {
        x += kDx[dir];
        y += kDy[dir];
        mSampleX.push_back(x);
        mSampleY.push_back(y);
        double dist = std::sqrt(double(x * x + y * y));
        mUnitX.push_back(x / dist);
        mUnitY.push_back(y / dist);
        mDistanceWeight.push_back(1.0 / (dist * dist + 1.0));
      }
      dir = (dir + 1) % 4;
    }
    run++;
  }
}

void IsophoteInpaint::Process(const double* image, const double* mask, std::vector<double>* out, int width,
                              int height) {
  out->resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
  Process(image, mask, out->data(), width, height);
}

void IsophoteInpaint::Process(const double* image, const double* mask, double* out, int width, int height) {
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  size_t pixels = size_t(mWidth) * size_t(mHeight);
  mValues = out;
  mSampleStep.clear();
  for (size_t i = 0; i < mSampleX.size(); i++) mSampleStep.push_back(mSampleX[i] + long(mSampleY[i]) * mWidth);
  // The working memory goes back at once, also when it runs out half way:
  // a fill may be followed by others.
  struct Release {
    IsophoteInpaint* fill;
    ~Release() {
      fill->mValues = nullptr;
      fill->mLevels.reset();
      fill->mGradients.reset();
      fill->mHasGradient.reset();
      for (Lists* lists : {&fill->mWaiting, &fill->mLine, &fill->mRing}) Lists().swap(*lists);
    }
  } release{this};
  if (mask || !FillFrame(image)) InpaintLoop(image, mask);
  // Pixels no ring reached keep their own value: a failed fill never
  // writes the "unknown" marker into the spectrum.
  ForChunks(
      pixels,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; i++) {
          int x = static_cast<int>(i % size_t(mWidth)), y = static_cast<int>(i / size_t(mWidth));
          if (mValues[i] < 0.0 && Masked(mask, i, x, y)) mValues[i] = Clamp01(image[i]);
        }
      },
      mMaxWorkers);
}

void IsophoteInpaint::ForLists(Lists* lists, const std::function<void(std::vector<Point>*, size_t)>& run) const {
  size_t pixels = 0;
  for (const std::vector<Point>& list : *lists) pixels += list.size();
  if (pixels < kParallelPixels) {
    for (size_t i = 0; i < lists->size(); i++) run(&(*lists)[i], i);
    return;
  }
  BASE_RunParallel(
      static_cast<int>(lists->size()), [&](int task, int) { run(&(*lists)[task], size_t(task)); }, mMaxWorkers);
}

void IsophoteInpaint::InpaintLoop(const double* image, const double* mask) {
  size_t pixels = size_t(mWidth) * size_t(mHeight);
  // Not cleared: each is written by the thread of its chunk below, or
  // (gradients) only ever read where mHasGradient says it was stored.
  mLevels.reset(new std::atomic<int>[pixels]);
  mGradients.reset(new double[2 * pixels]);
  mHasGradient.reset(new unsigned char[pixels]);
  // Each chunk lists its known pixels inside the frame: they wait for
  // their gradients.
  size_t chunks = (pixels + kChunkPixels - 1) / kChunkPixels;
  mWaiting.assign(chunks, {});
  ForChunks(
      pixels,
      [&](size_t begin, size_t end) {
        std::vector<Point>& waiting = mWaiting[begin / kChunkPixels];
        for (size_t i = begin; i < end; i++) {
          int x = static_cast<int>(i % size_t(mWidth)), y = static_cast<int>(i / size_t(mWidth));
          bool known = Known(mask, i, x, y);
          mValues[i] = known ? image[i] : -1.0;
          mLevels[i].store(known ? 0 : kUnknownLevel, std::memory_order_relaxed);
          mHasGradient[i] = 0;
          if (Inside(x, y) && mValues[i] >= 0.0) waiting.push_back({x, y});
        }
      },
      mMaxWorkers);
  std::vector<Point> line;
  ComputeBorderline(mask, &line);
  // A known pixel below 0 on the border is filled too, and the pixels it
  // then reaches get a ring of their own later in the same pass: the rings
  // are no longer independent, and the fill runs in line order.
  bool inOrder = std::any_of(line.begin(), line.end(), [this](Point p) { return !(mValues[Index(p.x, p.y)] >= 0.0); });
  if (inOrder) {
    std::vector<Point> next;
    while (!line.empty()) {
      PropagateInOrder(line, &next);
      line.swap(next);
    }
    return;
  }
  if (mStepY[0] == 0 && mStepY[1] == 0 && mStepY[2] == 0 && mStepY[3] == 0) {
    int bands = std::min(2 * BASE_ParallelWorkers(INT_MAX, mMaxWorkers), mHeight / kBandRows);
    if (bands >= 2) return FillInBands(line, bands);
  }
  // The line in lists of kListPixels.
  mLine.clear();
  for (size_t at = 0; at < line.size(); at += kListPixels)
    mLine.emplace_back(line.begin() + at, line.begin() + std::min(line.size(), at + kListPixels));
  for (int level = 1;; level++) {
    StoreGradientsAndReach(level);
    if (mRing.empty()) break;
    FillRing(level);
  }
}

void IsophoteInpaint::FillInBands(const std::vector<Point>& line, int bands) {
  // Every ring of a fill along rows stays in the rows of its line, and a
  // pixel reads the rows within 2 of its own: a band of rows takes a step
  // (even: the gradients and the next ring after a line; odd: the ring's
  // values) once the bands beside it have taken the step before.
  struct Band {
    int y0 = 0;
    std::vector<Point> waiting, line, ring;
  };
  std::unique_ptr<Band[]> band(new Band[bands]);
  for (int b = 0; b < bands; b++) band[b].y0 = static_cast<int>(long(mHeight) * b / bands);
  auto owner = [&](int y) {
    int b = static_cast<int>(std::min<long>(bands - 1, long(y) * bands / mHeight));
    while (band[b].y0 > y) b--;
    while (b + 1 < bands && band[b + 1].y0 <= y) b++;
    return b;
  };
  for (const std::vector<Point>& list : mWaiting)
    for (const Point& p : list) band[owner(p.y)].waiting.push_back(p);
  for (const Point& p : line) band[owner(p.y)].line.push_back(p);
  Lists().swap(mWaiting);
  // A ring of a row fills a pixel of it or ends its fill.
  WeighLevelsBelow(mWidth + 2);
  StepBands(bands, [&](int b, long done) {
    Band& d = band[b];
    int level = static_cast<int>(done / 2 + 1);
    if (done % 2 == 1) {
      FillList(&d.ring);
      d.line.swap(d.ring);
      return true;
    }
    Reach(d.line, level, &d.ring);
    if (level > 1) d.waiting.insert(d.waiting.end(), d.line.begin(), d.line.end());
    d.line.clear();
    StoreGradients(&d.waiting);
    return !d.ring.empty();
  });
}

void IsophoteInpaint::StepBands(int bands, const std::function<bool(int, long)>& step) const {
  // A cache line each: a band's step counter is written on one core while
  // the others read their neighbours'.
  struct alignas(64) Band {
    std::atomic<long> steps{0};
    std::atomic<bool> busy{false};
    bool alive = true;
  };
  std::unique_ptr<Band[]> band(new Band[bands]);
  std::atomic<int> alive{bands};
  auto ready = [&](int b, long done) {
    return (b == 0 || band[b - 1].steps.load(std::memory_order_acquire) >= done) &&
           (b == bands - 1 || band[b + 1].steps.load(std::memory_order_acquire) >= done);
  };
  BASE_RunParallel(
      BASE_ParallelWorkers(bands, mMaxWorkers),
      [&](int task, int) {
        while (alive.load() > 0) {
          bool stepped = false;
          for (int i = 0; i < bands && !stepped; i++) {
            int b = (task + i) % bands;
            Band& d = band[b];
            long done = d.steps.load(std::memory_order_acquire);
            if (d.busy.load(std::memory_order_relaxed) || !ready(b, done) || d.busy.exchange(true)) continue;
            // Taken: still the step it was.
            done = d.steps.load(std::memory_order_acquire);
            if (ready(b, done) && alive.load() > 0) {
              bool more;
              try {
                more = step(b, done);
              } catch (...) {
                // Out of memory: every thread stops.
                alive = 0;
                throw;
              }
              if (!more && d.alive) {
                d.alive = false;
                alive--;
              }
              d.steps.store(done + 1, std::memory_order_release);
              stepped = true;
            }
            d.busy.store(false, std::memory_order_release);
          }
          if (!stepped) std::this_thread::yield();
        }
      },
      mMaxWorkers);
}

// ---- the fill of the frame's whole inside

void IsophoteInpaint::Axis::Set(int axisSize, bool axisSpreads) {
  size = axisSize;
  spreads = axisSpreads;
  levels.resize(size_t(std::max(size, 0)));
  for (int i = 0; i < size; i++) levels[i] = i == 0 || i == size - 1 ? 0 : spreads ? std::min(i, size - 1 - i) : kNever;
}

int IsophoteInpaint::Axis::Deepest() const { return spreads ? (size - 1) / 2 : kNever; }

void IsophoteInpaint::Axis::From(int level, int* first, int* last) const {
  *first = spreads ? std::max(1, level) : 1;
  *last = spreads ? std::min(size - 2, size - 1 - level) : size - 2;
}

int IsophoteInpaint::Axis::At(int level, int at[2]) const {
  int far = size - 1 - level;
  if (!spreads || level < 1 || far < level) return 0;
  at[0] = level;
  if (far == level) return 1;
  at[1] = far;
  return 2;
}

template <class Run>
void IsophoteInpaint::ForRingSegments(int level, int from, int to, const Run& run) const {
  if (level < 1) return;
  // The ring's rows (their pixels as deep as the ring along the columns),
  // then its columns (the pixels deeper along the rows).
  int at[2], rows = mRows.At(level, at), deep0, deep1;
  Segment s{true, 0, 0, 0, 0, 0};
  mColumns.From(level, &s.first, &s.last);
  s.inner0 = s.first + 2, s.inner1 = s.last - 2;
  if (!mBandsOfRows) s.first = std::max(s.first, from), s.last = std::min(s.last, to - 1);
  for (int k = 0; k < rows; k++)
    if (!mBandsOfRows || (at[k] >= from && at[k] < to)) s.at = at[k], run(s);
  int columns = mColumns.At(level, at);
  s.row = false;
  mRows.From(level + 1, &s.first, &s.last);
  mRows.From(level, &deep0, &deep1);
  s.inner0 = deep0 + 2, s.inner1 = deep1 - 2;
  if (mBandsOfRows) s.first = std::max(s.first, from), s.last = std::min(s.last, to - 1);
  for (int k = 0; k < columns; k++)
    if (mBandsOfRows || (at[k] >= from && at[k] < to)) s.at = at[k], run(s);
}

struct IsophoteInpaint::Candidates {
  int count = 0;
  long step[kMaxSamples];
  double weight[kMaxSamples], ux[kMaxSamples], uy[kMaxSamples];
};

void IsophoteInpaint::CandidatesAlong(const Segment& segment, int level, Candidates* out) const {
  // Away from the ends every sample's level is that of its row (column).
  const Axis& across = segment.row ? mRows : mColumns;
  const std::vector<int>& offsets = segment.row ? mSampleY : mSampleX;
  out->count = 0;
  for (size_t i = 0; i < offsets.size(); i++) {
    int at = segment.at + offsets[i];
    if (at < 0 || at >= across.size || across.levels[at] >= level) continue;
    int k = out->count++;
    out->step[k] = mSampleStep[i];
    out->weight[k] = mDistanceWeight[i] * mLevelWeight[across.levels[at]];
    out->ux[k] = mUnitX[i];
    out->uy[k] = mUnitY[i];
  }
}

double IsophoteInpaint::InpaintAlong(size_t q, const Candidates& candidates) const {
  double values[kMaxSamples], weights[kMaxSamples], ux[kMaxSamples], uy[kMaxSamples];
  int count = 0, successes = 0;
  double Gx = 0.0, Gy = 0.0;
  const unsigned char* has = mHasGradient.get();
  const double* gradients = mGradients.get();
  for (int k = 0; k < candidates.count; k++) {
    size_t c = q + candidates.step[k];
    double v = mValues[c];
    if (!(v >= 0.0)) continue;
    values[count] = v;
    weights[count] = candidates.weight[k];
    ux[count] = candidates.ux[k];
    uy[count++] = candidates.uy[k];
    if (!has[c]) continue;
    Gx += gradients[2 * c];
    Gy += gradients[2 * c + 1];
    successes++;
  }
  return Weigh(values, weights, ux, uy, count, Gx, Gy, successes);
}

bool IsophoteInpaint::FillFrame(const double* image) {
  // A frame pixel below 0 (or not a number) is filled too where the fill
  // reaches it, and its ring is not the frame's.
  for (int y = 0; y < mHeight; y++) {
    int step = y == 0 || y == mHeight - 1 ? 1 : std::max(1, mWidth - 1);
    for (int x = 0; x < mWidth; x += step)
      if (!(image[Index(x, y)] >= 0.0)) return false;
  }
  mColumns.Set(mWidth, mStepX[0] != 0);
  mRows.Set(mHeight, mStepY[1] != 0);
  mBandsOfRows = !mRows.spreads || (mColumns.spreads && mHeight > mWidth);
  int rings = mWidth >= 3 && mHeight >= 3 ? std::min(mColumns.Deepest(), mRows.Deepest()) : 0;
  if (rings >= Axis::kNever) rings = 0;
  size_t pixels = size_t(mWidth) * size_t(mHeight);
  mGradients.reset(new double[2 * pixels]);
  mHasGradient.reset(new unsigned char[pixels]);
  ForChunks(
      pixels,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; i++) {
          int x = static_cast<int>(i % size_t(mWidth)), y = static_cast<int>(i / size_t(mWidth));
          mValues[i] = Inside(x, y) ? -1.0 : image[i];
          mHasGradient[i] = 0;
        }
      },
      mMaxWorkers);
  WeighLevelsBelow(rings + 1);
  int extent = mBandsOfRows ? mHeight : mWidth;
  int bands = 1;
  if (pixels >= kParallelPixels)
    bands = std::clamp(extent / kFrameBandWidth, 1, kBandsPerWorker * BASE_ParallelWorkers(INT_MAX, mMaxWorkers));
  long steps = 2L * rings;
  std::atomic<bool> failed{false};
  FrameRings frame{*this};
  StepBands(bands, [&](int b, long done) {
    if (done >= steps || failed.load(std::memory_order_relaxed)) return false;
    int from = static_cast<int>(long(extent) * b / bands), to = static_cast<int>(long(extent) * (b + 1) / bands);
    int level = static_cast<int>(done / 2 + 1);
    if (done % 2 == 0) {
      // The gradients the ring may take: of the pixels whose eight
      // neighbours are all older than it, which lie in the two rings before.
      for (int older = level - 2; older < level; older++)
        ForRingSegments(older, from, to, [&](const Segment& segment) {
          for (int p = segment.first; p <= segment.last; p++) {
            int x = segment.row ? p : segment.at, y = segment.row ? segment.at : p;
            int deepest = 0;
            for (int dy = -1; dy <= 1; dy++)
              for (int dx = -1; dx <= 1; dx++) deepest = std::max(deepest, frame.Level(x + dx, y + dy));
            if (deepest + 1 == level && NeighboursKnown(x, y)) Gradient(x, y);
          }
        });
    } else {
      ForRingSegments(level, from, to, [&](const Segment& segment) {
        Candidates along;
        CandidatesAlong(segment, level, &along);
        for (int p = segment.first; p <= segment.last; p++) {
          int x = segment.row ? p : segment.at, y = segment.row ? segment.at : p;
          bool inner = p >= segment.inner0 && p <= segment.inner1;
          double v = inner ? InpaintAlong(Index(x, y), along) : Inpaint(x, y, level, frame);
          mValues[Index(x, y)] = v;
          if (v < 0.0) failed.store(true, std::memory_order_relaxed);
        }
      });
    }
    return done + 1 < steps;
  });
  if (!failed) return true;
  mGradients.reset();
  mHasGradient.reset();
  return false;
}

void IsophoteInpaint::ComputeBorderline(const double* mask, std::vector<Point>* line) const {
  line->clear();
  for (int y = 0; y < mHeight; y++) {
    // Without a mask only the frame is known, and borders the inside.
    bool frameRow = y == 0 || y == mHeight - 1;
    int step = mask || frameRow ? 1 : std::max(1, mWidth - 1);
    for (int x = 0; x < mWidth; x += step) {
      if (!Known(mask, Index(x, y), x, y)) continue;
      for (int k = 0; k < 4; k++) {
        int nx = x + mStepX[k], ny = y + mStepY[k];
        if (InRange(nx, ny) && Masked(mask, Index(nx, ny), nx, ny)) {
          line->push_back({x, y});
          break;
        }
      }
    }
  }
}

void IsophoteInpaint::WeighLevelsBelow(int level) {
  while (static_cast<int>(mLevelWeight.size()) < level) {
    double lambda = static_cast<double>(mLevelWeight.size());
    mLevelWeight.push_back(1.0 / (lambda * lambda + 1.0));
  }
}

void IsophoteInpaint::PropagateInOrder(const std::vector<Point>& line, std::vector<Point>* next) {
  next->clear();
  for (const Point& p : line) {
    int level = mLevels[Index(p.x, p.y)];
    WeighLevelsBelow(level + 1);
    for (int k = 0; k < 4; k++) {
      int qx = p.x + mStepX[k], qy = p.y + mStepY[k];
      if (!InRange(qx, qy) || mValues[Index(qx, qy)] >= 0.0) continue;
      mLevels[Index(qx, qy)] = level + 1;
      double v = Inpaint(qx, qy, level + 1, InOrderRings{*this});
      mValues[Index(qx, qy)] = v;
      if (v >= 0.0) next->push_back({qx, qy});
    }
  }
}

void IsophoteInpaint::FillList(std::vector<Point>* ring) {
  size_t filled = 0;
  for (const Point& q : *ring) {
    size_t i = Index(q.x, q.y);
    double v = Inpaint(q.x, q.y, mLevels[i].load(std::memory_order_relaxed), ListedRings{*this});
    mValues[i] = v;
    if (v >= 0.0) (*ring)[filled++] = q;
  }
  ring->resize(filled);
}

void IsophoteInpaint::Reach(const std::vector<Point>& line, int level, std::vector<Point>* reached) {
  reached->clear();
  for (const Point& p : line)
    for (int k = 0; k < 4; k++) {
      int qx = p.x + mStepX[k], qy = p.y + mStepY[k];
      if (!InRange(qx, qy) || mValues[Index(qx, qy)] >= 0.0) continue;
      // The first thread to reach the pixel gives it the level.
      std::atomic<int>& qLevel = mLevels[Index(qx, qy)];
      int was = qLevel.load(std::memory_order_relaxed);
      while (was != level)
        if (qLevel.compare_exchange_weak(was, level, std::memory_order_relaxed)) {
          reached->push_back({qx, qy});
          break;
        }
    }
}

void IsophoteInpaint::StoreGradients(std::vector<Point>* waiting) {
  size_t still = 0;
  for (const Point& p : *waiting) {
    if (!Inside(p.x, p.y)) continue;
    if (NeighboursKnown(p.x, p.y)) {
      Gradient(p.x, p.y);
    } else {
      (*waiting)[still++] = p;
    }
  }
  waiting->resize(still);
}

void IsophoteInpaint::FillRing(int level) {
  WeighLevelsBelow(level);
  // The ring's values take only pixels of older rings (its own ones are of
  // its level), so they are written as they are found.
  ForLists(&mRing, [this](std::vector<Point>* ring, size_t) { FillList(ring); });
  mLine.swap(mRing);
}

void IsophoteInpaint::StoreGradientsAndReach(int level) {
  // One pass on every core, over the waiting pixels and then the line. A
  // gradient is usable from the ring after the one that made the last of
  // its pixel's neighbours known, and never changes after: each waiting
  // pixel is stored by the thread that has it, or waits on. A line's list
  // waits on in its own place.
  size_t waiting = mWaiting.size();
  // The first line's pixels wait already, if they do at all.
  bool lineWaits = level > 1;
  for (std::vector<Point>& list : mLine) mWaiting.push_back(std::move(list));
  mLine.clear();
  mRing.resize(mWaiting.size());
  ForLists(&mWaiting, [&](std::vector<Point>* list, size_t index) {
    mRing[index].clear();
    if (index >= waiting) {
      Reach(*list, level, &mRing[index]);
      if (!lineWaits) list->clear();
    }
    StoreGradients(list);
  });
  // Empty lists are dropped.
  auto drop = [](Lists* lists) {
    lists->erase(std::remove_if(lists->begin(), lists->end(), [](const std::vector<Point>& l) { return l.empty(); }),
                 lists->end());
  };
  drop(&mWaiting);
  drop(&mRing);
}

bool IsophoteInpaint::NeighboursKnown(int x, int y) const {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      if ((dx || dy) && !(mValues[Index(x + dx, y + dy)] >= 0.0)) return false;
  return true;
}

void IsophoteInpaint::GradientOf(int x, int y, double* gx, double* gy) const {
  const double d = 1.0 / (2.0 * std::sqrt(2.0));
  auto v = [this, x, y](int dx, int dy) { return mValues[Index(x + dx, y + dy)]; };
  double hx = (v(1, 0) - v(-1, 0)) * 0.5 + (v(1, 1) - v(-1, -1)) * d + (v(1, -1) - v(-1, 1)) * d;
  double hy = (v(0, 1) - v(0, -1)) * 0.5 + (v(1, 1) - v(-1, -1)) * d + (v(-1, 1) - v(1, -1)) * d;
  double g = std::sqrt(hx * hx + hy * hy);
  *gx = hx * g;
  *gy = hy * g;
}

void IsophoteInpaint::Gradient(int x, int y) {
  size_t i = Index(x, y);
  GradientOf(x, y, &mGradients[2 * i], &mGradients[2 * i + 1]);
  mHasGradient[i] = 1;
}

bool IsophoteInpaint::GradientBelow(int x, int y, int level, double* gx, double* gy) const {
  if (!Inside(x, y)) return false;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      size_t n = Index(x + dx, y + dy);
      if ((dx || dy) && (mLevels[n] >= level || !(mValues[n] >= 0.0))) return false;
    }
  GradientOf(x, y, gx, gy);
  return true;
}

template <class Rings>
double IsophoteInpaint::Inpaint(int qx, int qy, int level, const Rings& rings) const {
  size_t q = Index(qx, qy);
  const int n = static_cast<int>(mSampleX.size());
  const int *sampleX = mSampleX.data(), *sampleY = mSampleY.data();
  const long* sampleStep = mSampleStep.data();
  const double *unitX = mUnitX.data(), *unitY = mUnitY.data();
  const double *distanceWeight = mDistanceWeight.data(), *levelWeight = mLevelWeight.data();
  const double* known = mValues;
  // Away from the edges every sample lies in the image.
  bool inner = qx >= 2 && qy >= 2 && qx < mWidth - 2 && qy < mHeight - 2;

  // Candidates: known pixels of an older ring (value, weight and the unit
  // vector of their sample). A pixel whose own fill failed is still unknown
  // and never takes part.
  double values[kMaxSamples], weights[kMaxSamples], ux[kMaxSamples], uy[kMaxSamples];
  int count = 0;
  double Gx = 0.0, Gy = 0.0;
  int successes = 0;
  for (int i = 0; i < n; i++) {
    int cx = qx + sampleX[i], cy = qy + sampleY[i];
    if (!inner && !InRange(cx, cy)) continue;
    // The level first: a pixel of this ring may be being written.
    size_t c = q + sampleStep[i];
    int cLevel = rings.Level(c, cx, cy);
    if (cLevel >= level) continue;
    double v = known[c];
    if (!(v >= 0.0)) continue;
    values[count] = v;
    weights[count] = distanceWeight[i] * levelWeight[cLevel];
    ux[count] = unitX[i];
    uy[count++] = unitY[i];
    double gx, gy;
    if (!rings.Gradient(c, cx, cy, level, &gx, &gy)) continue;
    Gx += gx;
    Gy += gy;
    successes++;
  }
  return Weigh(values, weights, ux, uy, count, Gx, Gy, successes);
}

double IsophoteInpaint::Weigh(const double* values, const double* weights, const double* ux, const double* uy,
                              int count, double Gx, double Gy, int successes) {
  if (count == 0) return -1.0;
  if (successes > 0) {
    Gx /= successes;
    Gy /= successes;
  }
  double s = std::sqrt(Gx * Gx + Gy * Gy);
  // No direction and no weight from gradients that are not numbers.
  if (std::isnan(s)) return -1.0;
  double sumW = 0.0, sumWV = 0.0;
  if (s > 0.0) {
    // Candidates along the isophote (-Gy, Gx) weigh more, the more so the
    // stronger the gradient.
    double c = std::min(s, 1.0);
    double isoX = -Gy / s, isoY = Gx / s;
    for (int k = 0; k < count; k++) {
      // The offset from the candidate to the pixel is minus the sample's.
      double dir = std::min(std::fabs(ux[k] * isoX + uy[k] * isoY), 1.0);
      double w = weights[k] * (FourthPower(dir) * c + 1.0 - c);
      sumW += w;
      sumWV += w * values[k];
    }
  } else {
    for (int k = 0; k < count; k++) {
      sumW += weights[k];
      sumWV += weights[k] * values[k];
    }
  }
  if (!(sumW > 0.0)) return -1.0;
  return Clamp01(sumWV / sumW);
}

void ImageInpaint2::Inpaint(double* image, int width, int height, double /*value*/, bool horizontal, bool vertical) {
  if (!image || width <= 0 || height <= 0) return;
  auto at = [image, width](int x, int y) -> double& { return image[x + size_t(y) * width]; };
  // The pixels the ramps replace (x and y steps along them), kept to be put
  // back when the fill cannot have its memory.
  bool rows = horizontal && !vertical && width >= 2;
  bool columns = vertical && !horizontal && height >= 2;
  int length = rows ? width : columns ? height : 0;
  int sx = rows ? 1 : 0, sy = columns ? 1 : 0;
  int farX = rows ? 0 : width - 1, farY = rows ? height - 1 : 0;
  std::vector<double> kept;
  kept.reserve(2 * size_t(length));
  for (int j = 0; j < length; j++) {
    kept.push_back(at(j * sx, j * sy));
    kept.push_back(at(farX + j * sx, farY + j * sy));
  }
  // Each ramp runs between its own end pixels (all four corners read before
  // any is written).
  double near0 = at(0, 0), near1 = at(sx * (length - 1), sy * (length - 1));
  double far0 = at(farX, farY), far1 = at(farX + sx * (length - 1), farY + sy * (length - 1));
  for (int j = 0; j < length; j++) {
    double r = (double)j / (length - 1);
    at(j * sx, j * sy) = (1.0 - r) * near0 + r * near1;
    at(farX + j * sx, farY + j * sy) = (1.0 - r) * far0 + r * far1;
  }
  size_t pixels = size_t(width) * size_t(height);
  std::unique_ptr<double[]> out;
  try {
    // Not cleared: the fill's threads write it first.
    out.reset(new double[pixels]);
    IsophoteInpaint(horizontal, vertical).Process(image, nullptr, out.get(), width, height);
  } catch (const std::bad_alloc&) {
    for (int j = 0; j < length; j++) {
      at(j * sx, j * sy) = kept[2 * size_t(j)];
      at(farX + j * sx, farY + j * sy) = kept[2 * size_t(j) + 1];
    }
    throw;
  }
  ForChunks(
      pixels, [&](size_t begin, size_t end) { std::copy(out.get() + begin, out.get() + end, image + begin); }, 0);
}
