// Waveform overview pyramid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsp/samplespyramid.h"

namespace {
BASE_TypedBuf<double> Ramp(int n)
{
    BASE_TypedBuf<double> b;
    b.Resize(n);
    for (int i = 0; i < n; i++)
        b.Get()[i] = std::sin(i * 0.01) * 0.5 + (i % 7) * 0.01;
    return b;
}
}

TEST(SamplesPyramid2, LevelSizes)
{
    struct Case
    {
        int samples;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        { 4096, { 4096, 2048, 1024, 512, 256, 128, 64, 32, 16 } },
        { 3, { 3, 1, 0 } },
        { 1, { 1, 0 } },
        { 1000001, { 1000001, 500000, 250000, 125000, 62500, 31250, 15625, 7812, 3906 } },
    };
    for (const Case& c : cases) {
        SamplesPyramid2 p;
        p.SetValues(Ramp(c.samples));
        ASSERT_EQ(p.GetNumLevels(), (int)c.sizes.size()) << c.samples;
        for (size_t k = 0; k < c.sizes.size(); k++)
            EXPECT_EQ(p.GetLevel((int)k).GetSize(), c.sizes[k]) << c.samples << " level " << k;
    }
}

TEST(SamplesPyramid2, ReadsPadAndReduce)
{
    SamplesPyramid2 p;
    BASE_TypedBuf<double> s = Ramp(4096);
    p.SetValues(s);

    // Fewer samples than asked: the samples themselves.
    BASE_TypedBuf<double> out;
    p.GetValues(100, 200, 512, &out);
    ASSERT_EQ(out.GetSize(), 100);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(out.Get()[i], s.Get()[100 + i]);

    // Beyond both ends: level 3 with 12 zeros on either side, reduced to 512.
    p.GetValues(-100, 4196, 512, &out);
    EXPECT_EQ(out.GetSize(), 512);
    EXPECT_EQ(out.Get()[0], 0.0);
    EXPECT_EQ(out.Get()[511], 0.0);
}

TEST(SamplesPyramid2, ReplaceRewritesEveryLevel)
{
    SamplesPyramid2 p;
    p.SetValues(Ramp(4096));
    BASE_TypedBuf<double> patch;
    patch.Resize(1024);
    for (int i = 0; i < 1024; i++)
        patch.Get()[i] = 0.9;
    p.ReplaceValues(1024, patch);
    for (int k = 0; k < p.GetNumLevels(); k++) {
        const BASE_TypedBuf<double>& level = p.GetLevel(k);
        int from = 1024 >> k, count = std::max(1024 >> k, 1);
        for (int i = from; i < from + count && i < level.GetSize(); i++)
            ASSERT_EQ(level.Get()[i], 0.9) << "level " << k << " index " << i;
    }
    // A patch running past the end is cut, never grown.
    p.ReplaceValues(4000, patch);
    EXPECT_EQ(p.GetLevel(0).GetSize(), 4096);
}

TEST(SamplesPyramid2, RandomRangesOnOddSizesStayInBounds)
{
    std::mt19937 rng(3);
    for (int size : { 1, 2, 3, 5, 777, 4097, 10001 }) {
        SamplesPyramid2 p;
        p.SetValues(Ramp(size));
        std::uniform_real_distribution<double> pos(-2.0 * size - 10, 3.0 * size + 10);
        std::uniform_int_distribution<int> num(1, 700);
        for (int trial = 0; trial < 300; trial++) {
            double a = pos(rng), b = pos(rng);
            if (a > b)
                std::swap(a, b);
            BASE_TypedBuf<double> out;
            int n = num(rng);
            p.GetValues(a, b, n, &out);
            ASSERT_LE(out.GetSize(), std::max(n, (int)(b - a) + 2));
            for (int i = 0; i < out.GetSize(); i++)
                ASSERT_TRUE(std::fabs(out.Get()[i]) <= 1.0);
        }
    }
    SamplesPyramid2 empty;
    BASE_TypedBuf<double> out;
    empty.GetValues(0, 10, 5, &out);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(SamplesPyramid2, StreamingMovesPowersOfTwo)
{
    SamplesPyramid2 p;
    p.PushValues(Ramp(1000));
    EXPECT_EQ(p.GetLevel(0).GetSize(), 512);
    p.PushValues(Ramp(24));
    EXPECT_EQ(p.GetLevel(0).GetSize(), 1024);

    SamplesPyramid2 q;
    q.PushValues(Ramp(512));
    q.PopValues(300);
    EXPECT_EQ(q.GetLevel(0).GetSize(), 256);
    q.PopValues(10);  // 44 + 10 pending: 32 go now
    EXPECT_EQ(q.GetLevel(0).GetSize(), 224);
}
