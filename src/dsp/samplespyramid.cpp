#include "dsp/samplespyramid.h"

#include <algorithm>
#include <utility>

#include "dsp/utils.h"

SamplesPyramid2::SamplesPyramid2() : mPendingPop(0) {}

void SamplesPyramid2::Reset()
{
    mLevels.clear();
    mPending.Resize(0, true);
    mPendingPop = 0;
}

void SamplesPyramid2::SetValues(const BASE_TypedBuf<double>& samples)
{
    Reset();
    mLevels.push_back(samples);
    while ((int)mLevels.size() < kMaxLevels) {
        mLevels.emplace_back();
        const BASE_TypedBuf<double>& below = mLevels[mLevels.size() - 2];
        if (below.GetSize() < 2)
            break;
        BASE_TypedBuf<double> halved;
        Utils::DecimateSamples(&halved, below, 0.5);
        mLevels.back() = std::move(halved);
    }
}

namespace {
// The largest power of two not above n; 0 for n below 1.
long FloorPowerOfTwo(long n)
{
    if (n < 1)
        return 0;
    long p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}
}

void SamplesPyramid2::PushValues(const BASE_TypedBuf<double>& samples)
{
    Utils::AppendValues(&mPending, samples);
    long m = FloorPowerOfTwo(mPending.GetSize());
    if (m == 0)
        return;
    if (mLevels.empty())
        mLevels.emplace_back();
    mLevels[0].Add(mPending.Get(), (int)m);
    Utils::ConsumeLeft(&mPending, (int)m);

    // Each level halves its share of the new values, with some context from
    // the level below so the halving joins up with what is already there.
    double fresh = (double)m;
    double margin = 512;
    for (int k = 1; k < kMaxLevels; k++) {
        if (mLevels[k - 1].GetSize() < 2)
            break;
        if ((int)mLevels.size() <= k)
            mLevels.emplace_back();
        const BASE_TypedBuf<double>& below = mLevels[k - 1];
        long take = std::min<long>((long)(fresh + margin), below.GetSize());
        long from = (long)(below.GetSize() - take);
        BASE_TypedBuf<double> tail, halved;
        tail.Set(below.Get() + from, (int)take);
        Utils::DecimateSamples(&halved, tail, 0.5);
        margin /= 2;
        Utils::ConsumeLeft(&halved, (int)margin);
        if (halved.GetSize() > 0)
            mLevels[k].Add(halved.Get(), halved.GetSize());
        fresh /= 2;
    }
}

void SamplesPyramid2::PopValues(long n)
{
    long total = mPendingPop + n;
    long m = FloorPowerOfTwo(total);
    if (mLevels.empty() || mLevels[0].GetSize() < m) {
        mPendingPop = total;
        return;
    }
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
}

void SamplesPyramid2::ReplaceValues(long position, const BASE_TypedBuf<double>& samples)
{
    if (mLevels.empty() || position < 0)
        return;
    BASE_TypedBuf<double> values = samples;
    for (size_t k = 0; k < mLevels.size(); k++) {
        long index = position >> k;
        if (index < mLevels[k].GetSize())
            Utils::Replace(&mLevels[k], (int)index, values);
        BASE_TypedBuf<double> halved;
        Utils::DecimateSamples(&halved, values, 0.5);
        values = std::move(halved);
    }
}

void SamplesPyramid2::GetValues(double start, double end, long numValues, BASE_TypedBuf<double>* out) const
{
    if (mLevels.empty() || numValues < 1 || !(end > start))
        return;
    long leftZeros = 0, rightZeros = 0;
    if (start < 0) {
        leftZeros = (long)-start;
        start = 0;
    }
    double size0 = mLevels[0].GetSize();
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
        level = &mLevels[0];
        from = (long)start;
        count = (long)(end - start);
    } else {
        level = &mLevels[lvl - 1];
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
        if (k >= 0 && k < avail)
            values.Get()[i] = level->Get()[k];
    }
    if (leftZeros > 0)
        Utils::PadZerosLeft(&values, (int)leftZeros);
    if (rightZeros > 0)
        Utils::PadZerosRight(&values, (int)rightZeros);
    if (values.GetSize() == 0) {
        out->Resize(0, false);
        return;
    }
    Utils::DecimateSamples(out, values, (double)numValues / values.GetSize());
}
