// Waveform overview pyramid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dsp/samplespyramid.h"
#include "dsp/utils.h"

namespace {
BASE_TypedBuf<double> Ramp(int n) {
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n) || n == 0);
  for (int i = 0; i < n; i++) b.Get()[i] = std::sin(i * 0.01) * 0.5 + (i % 7) * 0.01;
  return b;
}
}  // namespace

TEST(SamplesPyramid2, LevelSizes) {
  struct Case {
    int samples;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {4096, {4096, 2048, 1024, 512, 256, 128, 64, 32, 16}},
      {3, {3, 1, 0}},
      {1, {1, 0}},
      {0, {0, 0}},
      {1000001, {1000001, 500000, 250000, 125000, 62500, 31250, 15625, 7812, 3906}},
  };
  for (const Case& c : cases) {
    SamplesPyramid2 p;
    p.SetValues(Ramp(c.samples));
    ASSERT_EQ(p.GetNumLevels(), (int)c.sizes.size()) << c.samples;
    for (size_t k = 0; k < c.sizes.size(); k++)
      EXPECT_EQ(p.GetLevel((int)k).GetSize(), c.sizes[k]) << c.samples << " level " << k;
  }
}

TEST(SamplesPyramid2, ReadsPadAndReduce) {
  SamplesPyramid2 p;
  BASE_TypedBuf<double> s = Ramp(4096);
  p.SetValues(s);

  // Fewer samples than asked: the samples themselves.
  BASE_TypedBuf<double> out;
  p.GetValues(100, 200, 512, &out);
  ASSERT_EQ(out.GetSize(), 100);
  for (int i = 0; i < 100; i++) EXPECT_EQ(out.Get()[i], s.Get()[100 + i]);

  // Beyond both ends: level 3 with 12 zeros on either side, reduced to 512.
  p.GetValues(-100, 4196, 512, &out);
  EXPECT_EQ(out.GetSize(), 512);
  EXPECT_EQ(out.Get()[0], 0.0);
  EXPECT_EQ(out.Get()[511], 0.0);
}

TEST(SamplesPyramid2, ReplaceRewritesEveryLevel) {
  SamplesPyramid2 p;
  p.SetValues(Ramp(4096));
  BASE_TypedBuf<double> patch;
  ASSERT_TRUE(patch.Resize(1024));
  for (int i = 0; i < 1024; i++) patch.Get()[i] = 0.9;
  p.ReplaceValues(1024, patch);
  for (int k = 0; k < p.GetNumLevels(); k++) {
    const BASE_TypedBuf<double>& level = p.GetLevel(k);
    // A level's first point of the stretch may be the outline's swing
    // into it (the low extreme of the negative values before).
    int from = 1024 >> k, count = std::max(1024 >> k, 1), first = from + (k > 0);
    for (int i = first; i < from + count && i < level.GetSize(); i++)
      ASSERT_EQ(level.Get()[i], 0.9) << "level " << k << " index " << i;
  }
  // A patch running past the end is cut, never grown.
  p.ReplaceValues(4000, patch);
  EXPECT_EQ(p.GetLevel(0).GetSize(), 4096);
}

namespace {
// n samples of loud noise, -0.5 .. 0.5.
BASE_TypedBuf<double> Loud(int n, std::mt19937* rng) {
  std::uniform_real_distribution<double> loud(-0.5, 0.5);
  BASE_TypedBuf<double> samples;
  EXPECT_TRUE(samples.Resize(n) || n == 0);
  for (int i = 0; i < n; i++) samples.Get()[i] = loud(*rng);
  return samples;
}

// Levels built here from scratch: each the halving of the whole level below.
std::vector<BASE_TypedBuf<double>> Halvings(const BASE_TypedBuf<double>& samples, int levels) {
  std::vector<BASE_TypedBuf<double>> out{samples};
  while ((int)out.size() < levels) {
    BASE_TypedBuf<double> next;
    Utils::DecimateSamples(&next, out.back(), 0.5);
    out.push_back(next);
  }
  return out;
}

void ExpectLevelsOf(SamplesPyramid2* p, const BASE_TypedBuf<double>& samples, const char* what) {
  std::vector<BASE_TypedBuf<double>> want = Halvings(samples, p->GetNumLevels());
  for (int k = 0; k < p->GetNumLevels(); k++) {
    const BASE_TypedBuf<double>& got = p->GetLevel(k);
    ASSERT_EQ(got.GetSize(), want[k].GetSize()) << what << " level " << k;
    int wrong = 0;
    for (int i = 0; i < got.GetSize(); i++) {
      double g = got.Get()[i], w = want[k].Get()[i];
      wrong += !(g == w || (std::isnan(g) && std::isnan(w)));
    }
    EXPECT_EQ(wrong, 0) << what << " level " << k;
  }
}
}  // namespace

// A replaced stretch, at odd or even positions, loud or quiet, leaves every
// level exactly the halving of the level below, as a pyramid built from
// scratch on the new samples has it; whether the levels were read before the
// change or only after, and whether the pyramid copied its samples or reads
// them in place.
TEST(SamplesPyramid2, ReplacedStretchesLeaveEveryLevelAsBuiltFromScratch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> loud(-0.5, 0.5);
  const int n = 100003;
  BASE_TypedBuf<double> samples = Loud(n, &rng);
  struct Case {
    long position;
    int count;
    double gain;
  };
  const Case cases[] = {
      {20481, 6000, 1e-4}, {20480, 6000, 1e-4}, {3, 40000, 1e-3}, {16383, 2, 0.0},
      {0, 513, 0.9},       {99000, 5000, 1e-4}, {77777, 1, 1.0},
  };
  for (bool readFirst : {false, true}) {
    SamplesPyramid2 copied, inPlace;
    BASE_TypedBuf<double> doc = samples, changed = samples;
    copied.SetValues(samples);
    inPlace.SetSource(&doc);
    if (readFirst) {
      ExpectLevelsOf(&copied, samples, "before");
      ExpectLevelsOf(&inPlace, samples, "before");
    }
    for (const Case& c : cases) {
      BASE_TypedBuf<double> patch;
      ASSERT_TRUE(patch.Resize(c.count));
      for (int i = 0; i < c.count; i++) patch.Get()[i] = loud(rng) * c.gain;
      copied.ReplaceValues(c.position, patch);
      Utils::Replace(&changed, (int)c.position, patch);
      Utils::Replace(&doc, (int)c.position, patch);
      inPlace.SamplesChanged(c.position, std::min<long>(c.count, n - c.position));
      std::string what = "at " + std::to_string(c.position) + (readFirst ? ", read first" : "");
      ExpectLevelsOf(&copied, changed, what.c_str());
      ExpectLevelsOf(&inPlace, changed, (what + ", in place").c_str());
    }
  }
}

// Samples holding NaN (a float file may) halve as the one-pass decimation
// halves them, on every level and through a change.
TEST(SamplesPyramid2, SamplesWithNaNHalveAsTheOnePassDecimation) {
  std::mt19937 rng(9);
  const int n = 50001;
  BASE_TypedBuf<double> doc = Loud(n, &rng);
  for (int i = 5; i < n; i += 97) doc.Get()[i] = std::nan("");
  SamplesPyramid2 p;
  p.SetSource(&doc);
  ExpectLevelsOf(&p, doc, "with NaN");
  for (int i = 20000; i < 21000; i++) doc.Get()[i] = i % 7 == 0 ? std::nan("") : 0.25;
  p.SamplesChanged(20000, 1000);
  ExpectLevelsOf(&p, doc, "with NaN, changed");
}

// Random reads stay in bounds. A pyramid prepared for each read has built
// all the read needs beforehand: a change of its source that it is not told
// of shows only where the read takes the samples themselves (a range of
// fewer than twice as many samples as values).
TEST(SamplesPyramid2, RandomRangesOnOddSizesStayInBounds) {
  std::mt19937 rng(3);
  for (int size : {1, 2, 3, 5, 777, 4097, 10001}) {
    SamplesPyramid2 p, prepared;
    BASE_TypedBuf<double> ramp = Ramp(size), source = ramp;
    p.SetValues(ramp);
    prepared.SetSource(&source);
    std::uniform_real_distribution<double> pos(-2.0 * size - 10, 3.0 * size + 10);
    std::uniform_int_distribution<int> num(1, 700);
    for (int trial = 0; trial < 300; trial++) {
      double a = pos(rng), b = pos(rng);
      if (a > b) std::swap(a, b);
      BASE_TypedBuf<double> out;
      int n = num(rng);
      p.GetValues(a, b, n, &out);
      prepared.Prepare(a, b, n);
      Utils::MultValues(&source, -1.0);
      BASE_TypedBuf<double> same;
      prepared.GetValues(a, b, n, &same);
      source = ramp;
      ASSERT_EQ(same.GetSize(), out.GetSize());
      // A range of fewer than twice as many samples as values is read from
      // the samples; a longer one from a level above.
      bool fromSamples = (long)(0.5 * (std::min(b, (double)size) - std::max(a, 0.0))) < n;
      if (!fromSamples) {
        for (int i = 0; i < out.GetSize(); i++) ASSERT_EQ(same.Get()[i], out.Get()[i]) << a << ".." << b << " in " << n;
      }
      ASSERT_LE(out.GetSize(), std::max(n, (int)(b - a) + 2));
      for (int i = 0; i < out.GetSize(); i++) ASSERT_TRUE(std::fabs(out.Get()[i]) <= 1.0);
    }
  }
  SamplesPyramid2 empty;
  BASE_TypedBuf<double> out;
  empty.GetValues(0, 10, 5, &out);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(SamplesPyramid2, StreamingMovesPowersOfTwo) {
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

TEST(SamplesPyramid, LevelsReadsAndEditsAsTheNewerPyramidOnWholeNumbers) {
  struct Case {
    int samples;
    std::vector<int> sizes;
  };
  const Case builds[] = {{4096, {4096, 2048, 1024, 512, 256, 128, 64, 32, 16}}, {3, {3, 1, 0}}};
  for (const Case& c : builds) {
    SamplesPyramid p;
    p.SetValues(Ramp(c.samples));
    ASSERT_EQ(p.GetNumLevels(), (int)c.sizes.size()) << c.samples;
    for (size_t k = 0; k < c.sizes.size(); k++) EXPECT_EQ(p.GetLevel((int)k).GetSize(), c.sizes[k]) << k;
  }

  // Ranges whose ends halve without remainders read as the newer pyramid
  // reads them (padded with zeros outside the samples).
  BASE_TypedBuf<double> wave;
  ASSERT_TRUE(wave.Resize(4096));
  for (int i = 0; i < 4096; i++) wave.Get()[i] = std::sin(i * 0.05) * (1 + i % 7);
  SamplesPyramid old;
  SamplesPyramid2 newer;
  old.SetValues(wave);
  newer.SetValues(wave);
  const long ranges[][3] = {{-96, 4192, 512}, {0, 4096, 300}, {1024, 3072, 100}, {100, 200, 512}, {-64, 64, 16}};
  for (const auto& r : ranges) {
    BASE_TypedBuf<double> a, b;
    old.GetValues(r[0], r[1], r[2], &a);
    newer.GetValues(r[0], r[1], r[2], &b);
    ASSERT_EQ(a.GetSize(), b.GetSize()) << r[0] << ".." << r[1];
    ASSERT_GT(a.GetSize(), 0);
    for (int i = 0; i < a.GetSize(); i++) ASSERT_EQ(a.Get()[i], b.Get()[i]) << r[0] << ".." << r[1] << " @" << i;
  }
  BASE_TypedBuf<double> narrow;
  old.GetValues(100, 200, 512, &narrow);
  ASSERT_EQ(narrow.GetSize(), 100);
  EXPECT_EQ(narrow.Get()[0], wave.Get()[100]);

  // A replaced stretch lands at its halved position on every level.
  BASE_TypedBuf<double> silence;
  ASSERT_TRUE(silence.Set(nullptr, 512));
  old.ReplaceValues(1024, silence);
  for (int k = 0; k < old.GetNumLevels(); k++) {
    const BASE_TypedBuf<double>& level = old.GetLevel(k);
    for (int i = 1024 >> k; i < (1536 >> k); i++) ASSERT_EQ(level.Get()[i], 0.0) << k << " @" << i;
    EXPECT_NE(level.Get()[(1024 >> k) - 1], 0.0) << k;
  }
}

TEST(SamplesPyramid, StreamingMovesHalfTheNextPowerOfTwo) {
  SamplesPyramid p;
  p.PushValues(Ramp(1000));  // 1024 / 2 move, 488 wait
  EXPECT_EQ(p.GetLevel(0).GetSize(), 512);
  EXPECT_EQ(p.GetLevel(1).GetSize(), 256);
  p.PushValues(Ramp(24));  // 512 pending: 256 move
  EXPECT_EQ(p.GetLevel(0).GetSize(), 768);
  EXPECT_EQ(p.GetLevel(1).GetSize(), 384);
  EXPECT_EQ(p.GetLevel(8).GetSize(), 3);

  SamplesPyramid q;
  q.PushValues(Ramp(1024));  // 512 move
  q.PopValues(300);          // 512 / 2 go, 44 wait
  EXPECT_EQ(q.GetLevel(0).GetSize(), 256);
  EXPECT_EQ(q.GetLevel(1).GetSize(), 128);
  q.PopValues(10);  // 54: 64 / 2 go
  EXPECT_EQ(q.GetLevel(0).GetSize(), 224);
  q.PopValues(1000);  // 1022: 512 wanted, 224 held: all waits
  EXPECT_EQ(q.GetLevel(0).GetSize(), 224);
}

// A read whose level cannot get its memory fails, out as it was, instead of
// answering with the silence of a level never built.
TEST(SamplesPyramid2, ReadWithoutMemoryForItsLevelFails) {
  SamplesPyramid2 p;
  ASSERT_TRUE(p.SetValues(Ramp(1 << 20)));
  BASE_TypedBuf<double> out;
  ASSERT_TRUE(out.Set(nullptr, 3));
  BASE_FailHeapAllocationsAfter(0, 1 << 20);  // the level (4 MB), not the read (8 kB)
  bool ok = p.GetValues(1000, 2000, 300, &out);
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.GetSize(), 3);

  // With the memory back the same read gives the stretch's outline.
  ASSERT_TRUE(p.GetValues(1000, 2000, 300, &out));
  ASSERT_GT(out.GetSize(), 0);
  EXPECT_LE(out.GetSize(), 300);
  double largest = 0;
  for (int i = 0; i < out.GetSize(); i++) largest = std::max(largest, std::fabs(out.Get()[i]));
  EXPECT_GT(largest, 0.0);
}
