#include "dsp/samplespyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

namespace {
// The largest power of two not above n; 0 for n below 1.
long FloorPowerOfTwo(long n) {
  if (n < 1) return 0;
  long p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

// Half of the smallest power of two not below n; 0 for n up to 1.
long HalfCeilPowerOfTwo(long n) {
  long p = FloorPowerOfTwo(n);
  return p == n ? p / 2 : p;
}

// count values of level from index from (only what the level holds; the
// rest of the range is silence), with zeros before and after, reduced to
// numValues values (fewer when there are fewer). False, out as it was, when
// the memory cannot be had.
bool ReadReduced(const BASE_TypedBuf<double>& level, long from, long count, long leftZeros, long rightZeros,
                 long numValues, BASE_TypedBuf<double>* out) {
  BASE_TypedBuf<double> values;
  long avail = level.GetSize();
  bool made = utilsimpl::Generate(&values, (int)std::max(0L, count), [&](int i) {
    long k = from + i;
    return k >= 0 && k < avail ? level.Get()[k] : 0.0;
  });
  if (!made || !Utils::PadZerosLeft(&values, (int)leftZeros) || !Utils::PadZerosRight(&values, (int)rightZeros))
    return false;
  if (values.GetSize() == 0) {
    out->Clear(false);
    return true;
  }
  return Utils::DecimateSamples(out, values, (double)numValues / values.GetSize());
}

// The levels' sizes and count, to put back what a push that ran out of
// memory half way appended (appending only adds at the ends).
struct LevelSizes {
  explicit LevelSizes(const std::vector<BASE_TypedBuf<double>>& levels) {
    for (const BASE_TypedBuf<double>& level : levels) sizes.push_back(level.GetSize());
  }
  void Restore(std::vector<BASE_TypedBuf<double>>* levels) const {
    levels->resize(sizes.size());
    for (size_t k = 0; k < sizes.size(); k++) (*levels)[k].Truncate(sizes[k]);
  }
  std::vector<int> sizes;
};

// Removes count values from the front of every level, halving count from
// level to level; a level left with fewer than 2 values ends the pyramid.
void PopLevels(std::vector<BASE_TypedBuf<double>>* levels, long count) {
  double n = (double)count;
  for (size_t k = 0; k < levels->size(); k++) {
    Utils::ConsumeLeft(&(*levels)[k], (int)n);
    if ((*levels)[k].GetSize() < 2) {
      levels->resize(k + 1);
      break;
    }
    n /= 2;
  }
}
}  // namespace

SamplesPyramid2::SamplesPyramid2() : mSource(nullptr), mPendingPop(0) {}

bool SamplesPyramid2::Halving::operator==(const Halving& o) const {
  return prev == o.prev && lo == o.lo && hi == o.hi && last == o.last && crossed == o.crossed && started == o.started;
}

namespace {
// x where pick is set, else y, without a branch: which extreme a pair takes
// follows the signal, and a long document would mispredict half the time.
double Pick(bool pick, double x, double y) {
  uint64_t a, b;
  std::memcpy(&a, &x, sizeof a);
  std::memcpy(&b, &y, sizeof b);
  uint64_t mask = -static_cast<uint64_t>(pick);
  uint64_t bits = (a & mask) | (b & ~mask);
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}
}  // namespace

// One step of Utils::DecimateSamples(…, 0.5): the pair's point is its low
// or its high extreme, whichever keeps the outline swinging; the extreme not
// written goes on accumulating. Without branches: this runs for every pair
// of a long document.
inline double SamplesPyramid2::Halving::Pair(double a, double b) {
  if (!started) {
    prev = lo = hi = a;
    started = true;
  }
  bool swing = crossed | ((a > 0) & (prev < 0)) | ((a < 0) & (prev > 0)) | ((b > 0) & (a < 0)) | ((b < 0) & (a > 0));
  // The extremes take a, then b, as the one-pass decimation does (a NaN
  // sample is skipped the same way).
  double lowA = a < lo ? a : lo, highA = hi < a ? a : hi;
  double newLo = b < lowA ? b : lowA, newHi = highA < b ? b : highA;
  bool takeLow = (swing & (last >= 0)) | (!swing & (last < 0));
  double point = Pick(takeLow, newLo, newHi);
  lo = Pick(takeLow, b, newLo);
  hi = Pick(takeLow, newHi, b);
  prev = b;
  last = point;
  crossed = false;
  return point;
}

// Halves count values pairwise into count / 2 points (an odd last value has
// no pair, and no point). The state is copied in and out, so that the
// compiler keeps it in registers through the loop.
void SamplesPyramid2::Halving::Halve(const double* values, long count, double* out) {
  Halving h = *this;
  for (long j = 0; j < count / 2; j++) out[j] = h.Pair(values[2 * j], values[2 * j + 1]);
  *this = h;
}

void SamplesPyramid2::Reset() {
  mSource = nullptr;
  mLevels.clear();
  mBuilt.clear();
  mCheckpoints.clear();
  mPending.Clear();
  mPendingPop = 0;
}

bool SamplesPyramid2::SetValues(const BASE_TypedBuf<double>& samples) {
  BASE_TypedBuf<double> copy;
  if (!utilsimpl::CopyInto(&copy, samples)) return false;
  Reset();
  mLevels.push_back(std::move(copy));
  Layout();
  return true;
}

void SamplesPyramid2::SetSource(const BASE_TypedBuf<double>* samples) {
  Reset();
  if (!samples) return;
  mSource = samples;
  mLevels.emplace_back();
  Layout();
}

void SamplesPyramid2::Layout() {
  // A level above every level of at least 2 values, up to nine; the level
  // above one of fewer stays empty.
  int count = 1;
  for (long size = Base().GetSize(); count < kMaxLevels;) {
    count++;
    if (size < 2) break;
    size /= 2;
  }
  mLevels.resize((size_t)count);
  for (size_t k = 1; k < mLevels.size(); k++) mLevels[k] = BASE_TypedBuf<double>();
  mBuilt.assign(mLevels.size(), false);
  mBuilt[0] = true;
  mCheckpoints.clear();
}

void SamplesPyramid2::Rehalve(long from, long until, int build) {
  int levels = (int)mLevels.size();
  const BASE_TypedBuf<double>& base = Base();
  long n = base.GetSize();
  int halvings = levels - 1;
  if (halvings < 1) return;
  long points = n > 0 ? (n - 1) / kCheckpointSpacing + 1 : 0;
  bool known = (long)mCheckpoints.size() == points * halvings;
  if (!known) mCheckpoints.assign((size_t)(points * halvings), Halving());
  // A level being built, or checkpoints being made, take the whole pass.
  bool whole = build != 0 || !known;
  if (whole) from = 0;
  std::vector<bool> written(mBuilt);
  for (int k = 1; k < levels; k++)
    if (build == k || build == kMaxLevels) written[k] = mBuilt[k] || mLevels[k].Resize((int)(n >> k)) || (n >> k) == 0;
  if (points == 0) {
    // No samples: every level is empty.
    mBuilt = written;
    return;
  }
  from = std::max(0L, from);
  long first = std::min(from / kCheckpointSpacing, points - 1);
  std::vector<Halving> states(mCheckpoints.begin() + first * halvings, mCheckpoints.begin() + (first + 1) * halvings);
  // Stretch by stretch, level by level: a stretch of level 0 between two
  // checkpoints halves into an even count on every level (the spacing is a
  // multiple of 2^kMaxLevels), so no level holds a value over for the next
  // stretch. Levels not being written halve into scratch.
  std::vector<double> scratch[2] = {std::vector<double>(kCheckpointSpacing / 2),
                                    std::vector<double>(kCheckpointSpacing / 2)};
  const double* values = base.Get();
  for (long m = first; m < points; m++) {
    Halving* saved = mCheckpoints.data() + m * halvings;
    if (m > first) {
      if (!whole && m * kCheckpointSpacing >= until && std::equal(states.begin(), states.end(), saved)) break;
      std::copy(states.begin(), states.end(), saved);
    }
    long begin = m * kCheckpointSpacing;
    const double* in = values + begin;
    long count = std::min(n, begin + kCheckpointSpacing) - begin;
    for (int k = 1; k < levels; k++) {
      double* out = written[k] ? mLevels[k].Get() + (begin >> k) : scratch[k & 1].data();
      states[k - 1].Halve(in, count, out);
      in = out;
      count /= 2;
    }
  }
  mBuilt = written;
}

bool SamplesPyramid2::OwnBase() {
  if (!mSource) return true;
  if (!utilsimpl::CopyInto(&mLevels[0], *mSource)) return false;
  mSource = nullptr;
  return true;
}

bool SamplesPyramid2::Materialise() {
  if (mLevels.empty()) return true;
  if (!OwnBase()) return false;
  if (std::find(mBuilt.begin(), mBuilt.end(), false) != mBuilt.end()) Rehalve(0, 0, kMaxLevels);
  return std::find(mBuilt.begin(), mBuilt.end(), false) == mBuilt.end();
}

const BASE_TypedBuf<double>& SamplesPyramid2::GetLevel(int level) {
  if (level > 0 && !mBuilt[level]) Rehalve(0, 0, level);
  return level == 0 ? Base() : mLevels[level];
}

bool SamplesPyramid2::PushValues(const BASE_TypedBuf<double>& samples) {
  int pending = mPending.GetSize();
  if (!Materialise() || !Utils::AppendValues(&mPending, samples)) return false;
  long m = FloorPowerOfTwo(mPending.GetSize());
  if (m == 0) return true;
  const LevelSizes before(mLevels);
  if (!AppendHalvings(m)) {
    before.Restore(&mLevels);
    mPending.Truncate(pending);
    return false;
  }
  Utils::ConsumeLeft(&mPending, (int)m);
  // Streamed levels are joined halvings, not halvings of the whole level
  // below: a later change rebuilds them.
  mBuilt.assign(mLevels.size(), true);
  mCheckpoints.clear();
  return true;
}

bool SamplesPyramid2::AppendHalvings(long m) {
  if (mLevels.empty()) mLevels.emplace_back();
  if (!mLevels[0].Add(mPending.Get(), (int)m)) return false;

  // Each level halves its share of the new values, with some context from
  // the level below so the halving joins up with what is already there.
  double fresh = (double)m;
  double margin = 512;
  for (int k = 1; k < kMaxLevels; k++) {
    if (mLevels[k - 1].GetSize() < 2) break;
    if ((int)mLevels.size() <= k) mLevels.emplace_back();
    const BASE_TypedBuf<double>& below = mLevels[k - 1];
    long take = std::min<long>((long)(fresh + margin), below.GetSize());
    long from = (long)(below.GetSize() - take);
    BASE_TypedBuf<double> tail, halved;
    if (!utilsimpl::SetValues(&tail, below.Get() + from, (int)take) || !Utils::DecimateSamples(&halved, tail, 0.5))
      return false;
    margin /= 2;
    Utils::ConsumeLeft(&halved, (int)margin);
    if (halved.GetSize() > 0 && !mLevels[k].Add(halved.Get(), halved.GetSize())) return false;
    fresh /= 2;
  }
  return true;
}

bool SamplesPyramid2::PopValues(long n) {
  long total = mPendingPop + n;
  long m = FloorPowerOfTwo(total);
  if (mLevels.empty() || Base().GetSize() < m) {
    mPendingPop = total;
    return true;
  }
  if (!Materialise()) return false;
  mPendingPop = total - m;
  PopLevels(&mLevels, m);
  mBuilt.assign(mLevels.size(), true);
  mCheckpoints.clear();
  return true;
}

bool SamplesPyramid2::ReplaceValues(long position, const BASE_TypedBuf<double>& samples) {
  if (mLevels.empty() || position < 0) return true;
  if (!OwnBase()) return false;
  long count = std::min<long>(samples.GetSize(), mLevels[0].GetSize() - position);
  if (count <= 0) return true;
  Utils::Replace(&mLevels[0], (int)position, samples);
  SamplesChanged(position, count);
  return true;
}

void SamplesPyramid2::SamplesChanged(long position, long count) {
  if (mLevels.size() < 2) return;
  position = std::max(0L, position);
  count = std::min<long>(count, Base().GetSize() - position);
  if (count <= 0) return;
  bool any = false;
  for (size_t k = 1; k < mBuilt.size(); k++) any = any || mBuilt[k];
  if (!any) {
    // Nothing above level 0 yet: the first read builds from the new values.
    mCheckpoints.clear();
    return;
  }
  if (mCheckpoints.empty()) {
    // Streamed levels: built again from level 0 when next read.
    Layout();
    return;
  }
  Rehalve(position, position + count, 0);
}

int SamplesPyramid2::ReadStep(double start, double end, long numValues) const {
  double size0 = Base().GetSize();
  double length = std::min(end, size0) - std::max(start, 0.0);
  int step = 0;
  while ((long)length >= numValues && step < (int)mLevels.size()) {
    length *= 0.5;
    step++;
  }
  return step;
}

void SamplesPyramid2::Prepare(double start, double end, long numValues) {
  if (mLevels.empty() || numValues < 1 || !(end > start)) return;
  int step = ReadStep(start, end, numValues);
  if (step > 0) GetLevel(step - 1);
}

bool SamplesPyramid2::GetValues(double start, double end, long numValues, BASE_TypedBuf<double>* out) {
  if (mLevels.empty() || numValues < 1 || !(end > start)) return true;
  long leftZeros = 0, rightZeros = 0;
  if (start < 0) {
    leftZeros = (long)-start;
    start = 0;
  }
  double size0 = Base().GetSize();
  if (end > size0) {
    rightZeros = (long)(end - size0);
    end = size0;
  }

  int lvl = ReadStep(start, end, numValues);
  start = std::ldexp(start, -lvl);
  end = std::ldexp(end, -lvl);
  leftZeros >>= lvl;
  rightZeros >>= lvl;
  long from, count;
  const BASE_TypedBuf<double>* level;
  if (lvl == 0) {
    level = &Base();
    from = (long)start;
    count = (long)(end - start);
  } else {
    level = &GetLevel(lvl - 1);
    if (!mBuilt[lvl - 1]) return false;  // the level could not get its memory
    from = (long)(2.0 * start);
    count = (long)(2.0 * end - 2.0 * start);
    leftZeros *= 2;
    rightZeros *= 2;
  }

  return ReadReduced(*level, from, count, leftZeros, rightZeros, numValues, out);
}

// ---------------------------------------------------------------------------

SamplesPyramid::SamplesPyramid() : mPendingPop(0) {}

void SamplesPyramid::Reset() {
  mLevels.clear();
  mPending.Clear();
  mPendingPop = 0;
}

bool SamplesPyramid::SetValues(const BASE_TypedBuf<double>& samples) {
  std::vector<BASE_TypedBuf<double>> levels(1);
  if (!utilsimpl::CopyInto(&levels[0], samples)) return false;
  // A level above every level of at least 2 values, up to nine; the level
  // above one of fewer stays empty.
  while ((int)levels.size() < kMaxLevels) {
    levels.emplace_back();
    const BASE_TypedBuf<double>& below = levels[levels.size() - 2];
    if (below.GetSize() < 2) break;
    if (!Utils::DecimateSamples(&levels.back(), below, 0.5)) return false;
  }
  Reset();
  mLevels = std::move(levels);
  return true;
}

bool SamplesPyramid::PushValues(const BASE_TypedBuf<double>& samples) {
  int pending = mPending.GetSize();
  if (!Utils::AppendValues(&mPending, samples)) return false;
  long m = HalfCeilPowerOfTwo(mPending.GetSize());
  if (m == 0) return true;
  const LevelSizes before(mLevels);
  if (!AppendHalvings(m)) {
    before.Restore(&mLevels);
    mPending.Truncate(pending);
    return false;
  }
  Utils::ConsumeLeft(&mPending, (int)m);
  return true;
}

bool SamplesPyramid::AppendHalvings(long m) {
  if (mLevels.empty()) mLevels.emplace_back();
  BASE_TypedBuf<double> fresh, halved;
  if (!utilsimpl::SetValues(&fresh, mPending.Get(), (int)m) || !mLevels[0].Add(fresh.Get(), fresh.GetSize()))
    return false;
  for (int k = 1; k < kMaxLevels; k++) {
    if (mLevels[k - 1].GetSize() < 2) break;
    if ((int)mLevels.size() <= k) mLevels.emplace_back();
    if (!Utils::DecimateSamples(&halved, fresh, 0.5)) return false;
    if (halved.GetSize() == 0) break;
    if (!mLevels[k].Add(halved.Get(), halved.GetSize())) return false;
    std::swap(fresh, halved);
  }
  return true;
}

void SamplesPyramid::PopValues(long n) {
  long total = mPendingPop + n;
  long m = HalfCeilPowerOfTwo(total);
  if (m == 0 || mLevels.empty() || mLevels[0].GetSize() < m) {
    mPendingPop = total;
    return;
  }
  mPendingPop = total - m;
  PopLevels(&mLevels, m);
}

// The halvings of samples for every level are made before any is written.
bool SamplesPyramid::ReplaceValues(long position, const BASE_TypedBuf<double>& samples) {
  if (mLevels.empty() || position < 0) return true;
  std::vector<BASE_TypedBuf<double>> values(1);
  if (!utilsimpl::CopyInto(&values[0], samples)) return false;
  while (values.size() < mLevels.size() && values.back().GetSize() > 0) {
    values.emplace_back();
    if (!Utils::DecimateSamples(&values.back(), values[values.size() - 2], 0.5)) return false;
  }
  for (size_t k = 0; k < values.size() && values[k].GetSize() > 0; k++) {
    long at = position >> k;
    if (at < mLevels[k].GetSize()) Utils::Replace(&mLevels[k], (int)at, values[k]);
  }
  return true;
}

bool SamplesPyramid::GetValues(long start, long end, long numValues, BASE_TypedBuf<double>* out) const {
  if (mLevels.empty() || numValues < 1 || end <= start) return true;
  long leftZeros = 0, rightZeros = 0;
  if (start < 0) {
    leftZeros = -start;
    start = 0;
  }
  long size0 = mLevels[0].GetSize();
  if (end > size0) {
    rightZeros = end - size0;
    end = size0;
  }
  int lvl = 0;
  while (end - start >= numValues && lvl < (int)mLevels.size()) {
    start /= 2;
    end /= 2;
    leftZeros /= 2;
    rightZeros /= 2;
    lvl++;
  }
  if (lvl == 0) return ReadReduced(mLevels[0], start, end - start, leftZeros, rightZeros, numValues, out);
  return ReadReduced(mLevels[lvl - 1], 2 * start, 2 * end - 2 * start, 2 * leftZeros, 2 * rightZeros, numValues, out);
}
