// SamplesPyramid2: a waveform overview of one channel as up to nine levels,
// level 0 the samples and each higher level a peak-keeping halving of the one
// below, so that any range reduces quickly to the few hundred values a curve
// needs. Positions are level-0 sample indices. No locks: the editor uses it
// on the main thread under the plug-in mutex.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class SamplesPyramid2
{
public:
    SamplesPyramid2();
    virtual ~SamplesPyramid2() {}

    void Reset();
    // Rebuilds every level from samples.
    void SetValues(const BASE_TypedBuf<double>& samples);
    // Streaming: appends samples at the end (moved into the levels in
    // power-of-two batches, the rest kept pending).
    void PushValues(const BASE_TypedBuf<double>& samples);
    // Streaming: removes n samples from the front (in power-of-two batches;
    // a remainder is remembered and removed later).
    void PopValues(long n);
    // Overwrites the stretch from position on every level (never grows one).
    void ReplaceValues(long position, const BASE_TypedBuf<double>& samples);
    // The range [start, end) of sample positions reduced to at most numValues
    // values (fewer when the range holds fewer samples); parts of the range
    // outside the samples read as zeros.
    void GetValues(double start, double end, long numValues, BASE_TypedBuf<double>* out) const;

    int GetNumLevels() const { return (int)mLevels.size(); }
    const BASE_TypedBuf<double>& GetLevel(int level) const { return mLevels[level]; }

private:
    static const int kMaxLevels = 9;

    std::vector<BASE_TypedBuf<double>> mLevels;
    BASE_TypedBuf<double> mPending;
    long mPendingPop;
};
