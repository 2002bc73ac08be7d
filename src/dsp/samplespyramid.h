// SamplesPyramid2: a waveform overview of one channel as up to nine levels,
// level 0 the samples and each higher level a peak-keeping halving of the one
// below, so that any range reduces quickly to the few hundred values a curve
// needs. Positions are level-0 sample indices.
//
// Level 0 is either a copy of the samples (SetValues) or the caller's own
// buffer, read in place (SetSource). A higher level is built the first time
// it is read, straight from level 0 and without the levels between, so a long
// document costs only the levels its views need. Each level is always exactly
// the halving of the whole level below it (Utils::DecimateSamples by 0.5):
// the halvings' running states are kept at checkpoints, so a changed stretch
// is rehalved from the checkpoint before it until the states meet the old
// ones again.
//
// The operations that return bool return false, with the pyramid and their
// output as they were, when they cannot get the memory they need.
//
// No locks: the editor uses it on the main thread under the plug-in mutex,
// and lets a helper thread Prepare it while the main thread leaves it alone.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class SamplesPyramid2 {
 public:
  SamplesPyramid2();
  virtual ~SamplesPyramid2() {}

  void Reset();
  // Level 0 becomes a copy of samples.
  bool SetValues(const BASE_TypedBuf<double>& samples);
  // Level 0 becomes *samples itself, not copied: the caller keeps it alive
  // until the next SetSource, SetValues or Reset, and reports every change
  // of its values with SamplesChanged (its size must not change).
  void SetSource(const BASE_TypedBuf<double>* samples);
  // Streaming: appends samples at the end (moved into the levels in
  // power-of-two batches, the rest kept pending).
  bool PushValues(const BASE_TypedBuf<double>& samples);
  // Streaming: removes n samples from the front (in power-of-two batches;
  // a remainder is remembered and removed later).
  bool PopValues(long n);
  // Overwrites the stretch from position on every level (never grows one).
  bool ReplaceValues(long position, const BASE_TypedBuf<double>& samples);
  // The caller changed count values of its source from position: the
  // levels built so far follow.
  void SamplesChanged(long position, long count);
  // The range [start, end) of sample positions reduced to at most numValues
  // values (fewer when the range holds fewer samples); parts of the range
  // outside the samples read as zeros.
  bool GetValues(double start, double end, long numValues, BASE_TypedBuf<double>* out);
  // Builds what GetValues over the same range and count will read (the
  // long part of a first read), so that a helper thread can do it while
  // nothing else uses the pyramid.
  void Prepare(double start, double end, long numValues);

  int GetNumLevels() const { return (int)mLevels.size(); }
  // A level's values (built when first asked for; empty while the memory
  // for it cannot be had).
  const BASE_TypedBuf<double>& GetLevel(int level);

 private:
  static const int kMaxLevels = 9;
  // Level-0 positions of the checkpoints: a multiple of 2^kMaxLevels, so
  // that every halving stands between two pairs there.
  static const long kCheckpointSpacing = 1L << 14;

  // The running state of one level's halving.
  struct Halving {
    double prev = 0, lo = 0, hi = 0, last = 0;
    bool crossed = true;
    bool started = false;
    bool operator==(const Halving& o) const;
    // The point of the pair (a, b).
    double Pair(double a, double b);
    // Pairs values[0..count) into out: count / 2 points.
    void Halve(const double* values, long count, double* out);
  };

  const BASE_TypedBuf<double>& Base() const { return mSource ? *mSource : mLevels[0]; }
  // How many halvings GetValues applies to the range before it reads: 0
  // reads level 0, k reads level k - 1 at twice the halved positions.
  int ReadStep(double start, double end, long numValues) const;
  // Sizes the levels for the current level 0; none is built but level 0.
  void Layout();
  // Rehalves level 0 from position `from` into the built levels, and into
  // level `build` too (every level for kMaxLevels), refreshing the
  // checkpoints; stops at a checkpoint at or past `until` where the
  // halvings are back in their old states.
  void Rehalve(long from, long until, int build);
  // Level 0 owned and every level built (for the streaming operations).
  bool Materialise();
  // Level 0 owned: a copy of the source.
  bool OwnBase();
  // Moves m pending values into level 0 and their halvings up the levels;
  // false part way when memory runs out.
  bool AppendHalvings(long m);

  const BASE_TypedBuf<double>* mSource;
  // Level 0 (when owned) and the levels above it.
  std::vector<BASE_TypedBuf<double>> mLevels;
  std::vector<bool> mBuilt;
  // The states of levels 1.. at every checkpoint, checkpoint by checkpoint;
  // empty until a pass has made them (and after streaming).
  std::vector<Halving> mCheckpoints;
  BASE_TypedBuf<double> mPending;
  long mPendingPop;
};

// SamplesPyramid: the older waveform overview beside SamplesPyramid2, with
// integer positions. SetValues builds every level at once (each the halving
// of the whole level below, at most nine levels), and streaming follows a
// simpler rule: a push moves half of the smallest power of two not below the
// pending count into level 0, and each higher level receives exactly the
// halving of the new values of the level below (no context from older
// values); a pop removes half of the smallest power of two not below the
// pending pop count, once level 0 holds that many. The system itself builds
// none. No locks; one thread at a time.
class SamplesPyramid {
 public:
  SamplesPyramid();
  virtual ~SamplesPyramid() {}

  void Reset();
  bool SetValues(const BASE_TypedBuf<double>& samples);
  bool PushValues(const BASE_TypedBuf<double>& samples);
  void PopValues(long n);
  // Overwrites the stretch from position on every level (never grows one).
  bool ReplaceValues(long position, const BASE_TypedBuf<double>& samples);
  // The range [start, end) of sample positions reduced to at most numValues
  // values, as SamplesPyramid2::GetValues with the positions halved in
  // integer arithmetic.
  bool GetValues(long start, long end, long numValues, BASE_TypedBuf<double>* out) const;

  int GetNumLevels() const { return (int)mLevels.size(); }
  const BASE_TypedBuf<double>& GetLevel(int level) const { return mLevels[level]; }

 private:
  static const int kMaxLevels = 9;

  // As SamplesPyramid2's, without the context from older values.
  bool AppendHalvings(long m);

  std::vector<BASE_TypedBuf<double>> mLevels;
  BASE_TypedBuf<double> mPending;
  long mPendingPop;
};
