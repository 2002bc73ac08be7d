// Selection processor inside the transform engine: capture, replace, mask.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dsp/spectroeditfftobj.h"
#include "dsp/support_engine.h"

using namespace enginetest;

namespace {
// Blocks and transform frames are both 2048 samples long, and the hop is a quarter of that, so one
// block advances the analysis by four lines.
const int kN = 2048;
const int kHop = 512;
// Two whole frames, so the samples at either edge of a stretch are still covered by every frame
// that overlaps them.
const int kWiden = 4096;

struct Slice {
  std::vector<BASE_TypedBuf<double>> magns, phases;
  // Whole multiples of kHop, relative to the document's first sample; endSample is exclusive.
  long startSample = 0, endSample = 0;
};

// Sample positions of the span around [from, to): widened by 4096 on each
// side, in whole hops (the first may be negative).
void SpanOf(long from, long to, Slice* slice) {
  slice->startSample = kHop * std::lround((double)(from - kWiden) / kHop);
  slice->endSample = kHop * std::lround((double)(to + kWiden) / kHop);
}

// Puts engine and processor into a known state before each pass. Selection times are in units of
// kN samples, four lines each, so sample 46080 becomes 22.5; frequencies are in bins. The rewind
// follows the new selection so that it goes to the new start, not the previous one.
void Arm(FftProcessObj16* engine, SpectroEditFftObj2* obj, const Slice& s, SpectroEditFftObj2::Mode mode) {
  engine->Reset();
  obj->SetDataSelection(s.startSample / (double)kN, 0, s.endSample / (double)kN, kN / 2);
  obj->RewindToStartSelection();
  obj->SetMode(mode);
}

// Drives the engine over the span without an output buffer and collects the spectra. magns[i] and
// phases[i] then describe the frame starting at startSample + i * kHop. A failed ASSERT leaves
// only this helper, so callers check the line count before indexing.
void Capture(FftProcessObj16* engine, SpectroEditFftObj2* obj, Slice* s) {
  Arm(engine, obj, *s, SpectroEditFftObj2::GEN_DATA);
  s->magns.clear();
  s->phases.clear();
  std::vector<BASE_TypedBuf<double>> in(1);
  ASSERT_TRUE(in[0].Resize(kN));
  for (long pos = s->startSample; pos < s->endSample; pos += kN) {
    engine->Process(in, {}, nullptr);
    std::vector<BASE_TypedBuf<double>> m, p;
    EXPECT_TRUE(obj->GetGeneratedData(&m, &p));
    // Emptied after every block, so the next fetch brings only new lines and none is appended
    // twice.
    obj->ClearGeneratedData();
    s->magns.insert(s->magns.end(), m.begin(), m.end());
    s->phases.insert(s->phases.end(), p.begin(), p.end());
  }
}

// Resynthesises the slice; result[j] belongs to sample startSample + j.
BASE_TypedBuf<double> Replace(FftProcessObj16* engine, SpectroEditFftObj2* obj, const Slice& s) {
  Arm(engine, obj, s, SpectroEditFftObj2::REPLACE_DATA);
  obj->ClearReplaceData();
  // EXPECT is used throughout because gtest's ASSERT macros need a function returning void.
  EXPECT_TRUE(obj->SetReplaceData(s.magns, s.phases));
  std::vector<BASE_TypedBuf<double>> in(1), out(1);
  EXPECT_TRUE(in[0].Resize(kN));
  BASE_TypedBuf<double> result;
  for (long pos = s.startSample; pos < s.endSample; pos += kN) {
    EXPECT_TRUE(out[0].Resize(kN));
    engine->Process(in, {}, &out);
    EXPECT_TRUE(result.Add(out[0].Get(), kN));
  }
  BASE_TypedBuf<double> aligned;
  // The output lags by one frame, so the first kN samples are dropped. That also shortens the
  // result by kN, which the widening absorbs: at least 4096 - 256 - 2048 = 1792 samples remain
  // beyond the requested end.
  EXPECT_TRUE(aligned.Set(result.Get() + kN, result.GetSize() - kN));
  return aligned;
}

class SelectionProcessor : public ::testing::Test {
 protected:
  void SetUp() override {
    mObj.reset(new SpectroEditFftObj2(kN, 4, 1, 44100));
    mEngine.reset(MakeEngine(mObj.get()));
  }
  // The engine works on a raw pointer to this object. Members are destroyed in reverse order, so
  // declaring mObj first keeps it alive until the engine is gone.
  std::unique_ptr<SpectroEditFftObj2> mObj;
  std::unique_ptr<FftProcessObj16> mEngine;
};
}  // namespace

TEST_F(SelectionProcessor, CaptureThenReplaceReproducesTheDocumentUpToBothEnds) {
  // Band-limited material: tones well below 20 kHz, near full scale.
  BASE_TypedBuf<double> doc = Tones(3 * 44100 + 123, 44100, {{220, 0.4}, {3100, 0.3}, {11000, 0.25}});
  mObj->SetSamples(&doc);
  const long D = doc.GetSize();
  // The first span starts at sample -4096 and the last runs past D, so both document ends are
  // crossed; the middle one lies wholly inside.
  const long stretches[3][2] = {{0, 44100}, {50000, 90000}, {D - 44100, D}};
  for (const auto& st : stretches) {
    Slice s;
    SpanOf(st[0], st[1], &s);
    Capture(mEngine.get(), mObj.get(), &s);
    ASSERT_GT(s.magns.size(), 8u);
    EXPECT_EQ(s.magns[0].GetSize(), kN / 2);  // bins 0..1023: Nyquist dropped
    BASE_TypedBuf<double> result = Replace(mEngine.get(), mObj.get(), s);
    double worstInterior = 0, worstEnds = 0;
    for (long p = std::max(st[0], 0L); p < st[1]; p++) {
      long j = p - s.startSample;
      ASSERT_LT(j, result.GetSize());
      double err = std::fabs(result.Get()[j] - doc.Get()[p]);
      // The first and last 2048 samples of the document are judged separately, with a tolerance
      // ten times wider.
      if (p < kN || p >= D - kN)
        worstEnds = std::max(worstEnds, err);
      else
        worstInterior = std::max(worstInterior, err);
    }
    EXPECT_LT(worstInterior, 1e-4) << st[0];
    EXPECT_LT(worstEnds, 1e-3) << st[0];
  }
}

TEST_F(SelectionProcessor, ZeroingABandRemovesItsToneOnly) {
  BASE_TypedBuf<double> doc = Tones(2 * 44100, 44100, {{500, 0.4}, {5000, 0.4}});
  mObj->SetSamples(&doc);
  Slice s;
  SpanOf(20000, 70000, &s);
  Capture(mEngine.get(), mObj.get(), &s);
  // 5 kHz is bin 232.2: silence bins 215..250 in every line.
  for (auto& line : s.magns)
    for (int k = 215; k <= 250; k++) line.Get()[k] = 0.0;
  BASE_TypedBuf<double> result = Replace(mEngine.get(), mObj.get(), s);
  // The result starts at startSample, here 31 * 512 = 15872, so the window 20000..70000 becomes
  // 4128..54128 and both measurements cover the same stretch.
  int from = 20000 - (int)s.startSample, to = 70000 - (int)s.startSample;
  double before5k = ToneAmplitude(doc, 20000, 70000, 5000, 44100);
  double after5k = ToneAmplitude(result, from, to, 5000, 44100);
  double before500 = ToneAmplitude(doc, 20000, 70000, 500, 44100);
  double after500 = ToneAmplitude(result, from, to, 500, 44100);
  // -40 dB leaves at most a hundredth of the amplitude, while the 500 Hz tone near bin 23 may
  // change by only about 1 %.
  EXPECT_LT(20 * std::log10(after5k / before5k), -40.0);
  EXPECT_NEAR(20 * std::log10(after500 / before500), 0.0, 0.1);
}

TEST_F(SelectionProcessor, FramesAreReadUpToTheLastSample) {
  // 10240 samples = 20 lines. Line 16 ends exactly at the last sample and
  // is read; line 18 straddles the end and is read zero-padded.
  BASE_TypedBuf<double> doc = Tones(10240, 44100, {{1000, 0.5}});
  mObj->SetSamples(&doc);
  Slice s;
  s.startSample = 15 * kHop;
  s.endSample = 40 * kHop;
  Capture(mEngine.get(), mObj.get(), &s);
  // Six lines reach from 15 to 20, so the silence check below has at least one line to look at.
  ASSERT_GE(s.magns.size(), 6u);
  for (int line = 15; line <= 19; line++) EXPECT_GT(s.magns[line - 15].Get()[46], 0.01) << "line " << line;
  for (size_t i = 20 - 15; i < s.magns.size(); i++) EXPECT_EQ(s.magns[i].Get()[46], 0.0) << "line " << i + 15;
}

TEST_F(SelectionProcessor, PlaybackMaskPassesTheSelectedBins) {
  BASE_TypedBuf<double> doc;
  // Only the length matters here: 10240 / 512 gives the 20 lines that the normalised times are
  // divided by.
  ASSERT_TRUE(doc.Resize(10240));
  mObj->SetSamples(&doc);
  mObj->SetDataSelection(3, 100.2, 1, 10.5);  // pairs sorted: lines 4..12
  double norm[4];
  mObj->GetNormSelection(norm);
  EXPECT_DOUBLE_EQ(norm[0], 4.0 / 20);
  EXPECT_DOUBLE_EQ(norm[2], 12.0 / 20);
  EXPECT_DOUBLE_EQ(norm[1], 10.5 / 1024);
  EXPECT_DOUBLE_EQ(norm[3], 100.2 / 1024);

  BASE_TypedBuf<double> line, out;
  ASSERT_TRUE(line.Resize(1024));
  for (int k = 0; k < 1024; k++) line.Get()[k] = 1.0;
  // Both the first and the last selected line pass; 3 and 13 below are their nearest neighbours
  // outside. In frequency, the edge 10.5 admits bins from 11, while 100.2 ends at bin 99, with bin
  // 100 already out.
  for (long count : {4L, 8L, 12L}) {
    mObj->SetLineCount(count);
    mObj->GetData(line, &out);
    for (int k = 0; k < 1024; k++)
      ASSERT_EQ(out.Get()[k], (k >= 11 && k <= 99) ? 1.0 : 0.0) << "line " << count << " bin " << k;
  }
  for (long count : {3L, 13L}) {
    mObj->SetLineCount(count);
    mObj->GetData(line, &out);
    for (int k = 0; k < 1024; k++) ASSERT_EQ(out.Get()[k], 0.0);
  }
  // Bands above the last bin pass nothing; an empty line stays empty.
  mObj->SetDataSelection(1, 2000, 2, 3000);
  mObj->SetLineCount(6);
  mObj->GetData(line, &out);
  for (int k = 0; k < 1024; k++) ASSERT_EQ(out.Get()[k], 0.0);
  BASE_TypedBuf<double> empty;
  // out still holds 1024 values from the previous call and has to shrink to zero.
  mObj->GetData(empty, &out);
  EXPECT_EQ(out.GetSize(), 0);
  // The band 2000..3000 is still set, so bin 0 can pass only because the mask is off.
  mObj->SetSelectionEnabled(false);
  mObj->GetData(line, &out);
  EXPECT_EQ(out.Get()[0], 1.0);
}

TEST_F(SelectionProcessor, PlaybackKeepsTheBandAndStopsAtTheEnd) {
  BASE_TypedBuf<double> doc = Tones(8 * kN, 44100, {{500, 0.4}, {5000, 0.4}});
  mObj->SetSamples(&doc);
  // Lines 0..24, bins 150..400: 5 kHz (bin 232) passes, 500 Hz (bin 23) not.
  mObj->SetDataSelection(0, 150, 6, 400);
  mObj->RewindToStartSelection();
  mObj->SetMode(SpectroEditFftObj2::PLAY);
  // Playback is fed no input at all: the sound comes from the samples given to SetSamples.
  std::vector<BASE_TypedBuf<double>> in, out(1);
  BASE_TypedBuf<double> played;
  for (int b = 0; b < 64; b++) {
    ASSERT_TRUE(out[0].Resize(256));
    mEngine->Process(in, {}, &out);
    ASSERT_TRUE(played.Add(out[0].Get(), 256));
    if (b == 20) {
      // Position is the fraction of the selection's 24 lines already counted, checked partway
      // through, after 21 blocks of 256 samples.
      EXPECT_NEAR(mObj->GetSelPlayPosition(), mObj->GetLineCount() / 24.0, 1e-12);
    }
  }
  EXPECT_TRUE(mObj->SelectionPlayFinished());
  // Output sample d plays document sample d - 2048.
  double a5k = ToneAmplitude(played, kN + 4096, kN + 8192, 5000, 44100);
  // The window plays document samples 4096..8192, well inside the selection, so its edges do not
  // disturb the levels.
  double a500 = ToneAmplitude(played, kN + 4096, kN + 8192, 500, 44100);
  EXPECT_NEAR(a5k, 0.4, 0.02);
  EXPECT_LT(a500, 0.004);
  // After the selection's end the output is silent.
  for (int d = kN + 26 * kHop + kN; d < played.GetSize(); d++) ASSERT_EQ(played.Get()[d], 0.0) << d;

  // Start and end coincide, leaving no length to divide by; the position must read 0 rather than
  // NaN or infinity.
  mObj->SetDataSelection(2, 0, 2, 10);
  EXPECT_EQ(mObj->GetSelPlayPosition(), 0.0);
}
