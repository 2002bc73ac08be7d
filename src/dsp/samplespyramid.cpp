#include "dsp/samplespyramid.h"

#include <algorithm>
#include <utility>

#include "dsp/utils.h"

SamplesPyramid2::SamplesPyramid2() : mSource(nullptr), mPendingPop(0) {}

bool SamplesPyramid2::Halving::operator==(const Halving& o) const {
  return prev == o.prev && lo == o.lo && hi == o.hi && last == o.last && crossed == o.crossed && started == o.started;
}

// One step of Utils::DecimateSamples(…, 0.5): the pair's point is its low
// or its high extreme, whichever keeps the outline swinging; the extreme not
// written goes on accumulating.
double SamplesPyramid2::Halving::Pair(double a, double b) {
  if (!started) {
    prev = lo = hi = a;
    started = true;
  }
  // Without branches: this runs for every pair of a long document.
  crossed |= ((a > 0) & (prev < 0)) | ((a < 0) & (prev > 0)) | ((b > 0) & (a < 0)) | ((b < 0) & (a > 0));
  lo = std::min(std::min(lo, a), b);
  hi = std::max(std::max(hi, a), b);
  prev = b;
  bool takeLow = crossed ? last >= 0 : last < 0;
  double point = takeLow ? lo : hi;
  if (takeLow)
    lo = b;
  else
    hi = b;
  last = point;
  crossed = false;
  return point;
}

// The halvings of levels 1.. fed with level 0's values one by one, each
// writing its points into its level where that level is being written.
class SamplesPyramid2::Cascade {
 public:
  Cascade(int levels, const Halving* states, long position) : mStages((size_t)levels) {
    for (int k = 1; k < levels; k++) {
      mStages[k].halving = states[k - 1];
      mStages[k].index = position >> k;
    }
  }
  void Write(int level, double* values) { mStages[level].out = values; }
  // Level 0's values p, p + 1 (p even).
  void PushPair(double a, double b) {
    if (mStages.size() < 2) return;
    Stage& s = mStages[1];
    double v = s.halving.Pair(a, b);
    if (s.out) s.out[s.index] = v;
    s.index++;
    Push(2, v);
  }
  // A value of level k - 1 into level k's halving, and on up.
  void Push(size_t k, double v) {
    for (; k < mStages.size(); k++) {
      Stage& s = mStages[k];
      if (!s.half) {
        s.held = v;
        s.half = true;
        return;
      }
      s.half = false;
      v = s.halving.Pair(s.held, v);
      if (s.out) s.out[s.index] = v;
      s.index++;
    }
  }
  // Between two checkpoints every halving stands between two pairs.
  bool Matches(const Halving* states) const {
    for (size_t k = 1; k < mStages.size(); k++)
      if (!(mStages[k].halving == states[k - 1])) return false;
    return true;
  }
  void Save(Halving* states) const {
    for (size_t k = 1; k < mStages.size(); k++) states[k - 1] = mStages[k].halving;
  }

 private:
  struct Stage {
    Halving halving;
    double held = 0;
    bool half = false;
    long index = 0;
    double* out = nullptr;
  };
  std::vector<Stage> mStages;
};

void SamplesPyramid2::Reset() {
  mSource = nullptr;
  mLevels.clear();
  mBuilt.clear();
  mCheckpoints.clear();
  mPending.Resize(0, true);
  mPendingPop = 0;
}

void SamplesPyramid2::SetValues(const BASE_TypedBuf<double>& samples) {
  Reset();
  mLevels.push_back(samples);
  Layout();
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
  Cascade cascade(levels, mCheckpoints.data() + first * halvings, first * kCheckpointSpacing);
  for (int k = 1; k < levels; k++)
    if (written[k]) cascade.Write(k, mLevels[k].Get());
  const double* values = base.Get();
  for (long m = first; m < points; m++) {
    Halving* saved = mCheckpoints.data() + m * halvings;
    if (m > first) {
      if (!whole && m * kCheckpointSpacing >= until && cascade.Matches(saved)) break;
      cascade.Save(saved);
    }
    // Pairs only: an odd last value has no pair, and no point.
    long end = std::min(n, (m + 1) * kCheckpointSpacing);
    for (long p = m * kCheckpointSpacing; p + 1 < end; p += 2) cascade.PushPair(values[p], values[p + 1]);
  }
  mBuilt = written;
}

void SamplesPyramid2::Materialise() {
  if (mLevels.empty()) return;
  if (mSource) {
    mLevels[0] = *mSource;
    mSource = nullptr;
  }
  if (std::find(mBuilt.begin(), mBuilt.end(), false) != mBuilt.end()) Rehalve(0, 0, kMaxLevels);
}

const BASE_TypedBuf<double>& SamplesPyramid2::GetLevel(int level) {
  if (level > 0 && !mBuilt[level]) Rehalve(0, 0, level);
  return level == 0 ? Base() : mLevels[level];
}

namespace {
// The largest power of two not above n; 0 for n below 1.
long FloorPowerOfTwo(long n) {
  if (n < 1) return 0;
  long p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}
}  // namespace

void SamplesPyramid2::PushValues(const BASE_TypedBuf<double>& samples) {
  Materialise();
  Utils::AppendValues(&mPending, samples);
  long m = FloorPowerOfTwo(mPending.GetSize());
  if (m == 0) return;
  if (mLevels.empty()) mLevels.emplace_back();
  mLevels[0].Add(mPending.Get(), (int)m);
  Utils::ConsumeLeft(&mPending, (int)m);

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
    tail.Set(below.Get() + from, (int)take);
    Utils::DecimateSamples(&halved, tail, 0.5);
    margin /= 2;
    Utils::ConsumeLeft(&halved, (int)margin);
    if (halved.GetSize() > 0) mLevels[k].Add(halved.Get(), halved.GetSize());
    fresh /= 2;
  }
  // Streamed levels are joined halvings, not halvings of the whole level
  // below: a later change rebuilds them.
  mBuilt.assign(mLevels.size(), true);
  mCheckpoints.clear();
}

void SamplesPyramid2::PopValues(long n) {
  long total = mPendingPop + n;
  long m = FloorPowerOfTwo(total);
  if (mLevels.empty() || Base().GetSize() < m) {
    mPendingPop = total;
    return;
  }
  Materialise();
  mPendingPop = total - m;
  double count = (double)m;
  for (size_t k = 0; k < mLevels.size(); k++) {
    Utils::ConsumeLeft(&mLevels[k], (int)count);
    if (mLevels[k].GetSize() < 2) {
      mLevels.resize(k + 1);
      break;
    }
    count /= 2;
  }
  mBuilt.assign(mLevels.size(), true);
  mCheckpoints.clear();
}

void SamplesPyramid2::ReplaceValues(long position, const BASE_TypedBuf<double>& samples) {
  if (mLevels.empty() || position < 0) return;
  if (mSource) {
    mLevels[0] = *mSource;
    mSource = nullptr;
  }
  long count = std::min<long>(samples.GetSize(), mLevels[0].GetSize() - position);
  if (count <= 0) return;
  Utils::Replace(&mLevels[0], (int)position, samples);
  SamplesChanged(position, count);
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

void SamplesPyramid2::GetValues(double start, double end, long numValues, BASE_TypedBuf<double>* out) {
  if (mLevels.empty() || numValues < 1 || !(end > start)) return;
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

  int lvl = 0;
  while ((long)(end - start) >= numValues && lvl < (int)mLevels.size()) {
    start *= 0.5;
    end *= 0.5;
    leftZeros /= 2;
    rightZeros /= 2;
    lvl++;
  }
  long from, count;
  const BASE_TypedBuf<double>* level;
  if (lvl == 0) {
    level = &Base();
    from = (long)start;
    count = (long)(end - start);
  } else {
    level = &GetLevel(lvl - 1);
    from = (long)(2.0 * start);
    count = (long)(2.0 * end - 2.0 * start);
    leftZeros *= 2;
    rightZeros *= 2;
  }

  // Read only what the level holds; the rest of the range is silence.
  BASE_TypedBuf<double> values;
  values.Set(nullptr, (int)std::max(0L, count));
  long avail = level->GetSize();
  for (long i = 0; i < count; i++) {
    long k = from + i;
    if (k >= 0 && k < avail) values.Get()[i] = level->Get()[k];
  }
  if (leftZeros > 0) Utils::PadZerosLeft(&values, (int)leftZeros);
  if (rightZeros > 0) Utils::PadZerosRight(&values, (int)rightZeros);
  if (values.GetSize() == 0) {
    out->Resize(0, false);
    return;
  }
  Utils::DecimateSamples(out, values, (double)numValues / values.GetSize());
}
