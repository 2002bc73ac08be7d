// Spectrogram analyser inside the transform engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "dsp/spectrogram.h"
#include "dsp/spectrogramfftobj.h"
#include "dsp/support_engine.h"

using namespace enginetest;

namespace {
// Keeps a copy of the spectrum each frame hands on.
class Recorder : public SpectrogramFftObj {
 public:
  using SpectrogramFftObj::SpectrogramFftObj;
  void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<BASE_FFT_COMPLEX>* sc) override {
    in = *spectrum;
    SpectrogramFftObj::ProcessFftBuffer(spectrum, sc);
    out = *spectrum;
  }
  BASE_TypedBuf<BASE_FFT_COMPLEX> in, out;
};

int Feed(FftProcessObj16* engine, const BASE_TypedBuf<double>& signal) {
  std::vector<BASE_TypedBuf<double>> in(1);
  int blocks = 0;
  for (int pos = 0; pos + 2048 <= signal.GetSize(); pos += 2048, blocks++) {
    EXPECT_TRUE(in[0].Set(signal.Get() + pos, 2048));
    engine->Process(in, {}, nullptr);
  }
  return blocks;
}

int PeakRow(const ZqSpectrogram3& s, int col) {
  BASE_TypedBuf<double> m, p;
  EXPECT_TRUE(s.GetLine(col, &m, &p));
  int best = 0;
  for (int r = 0; r < m.GetSize(); r++)
    if (m.Get()[r] > m.Get()[best]) best = r;
  return best;
}
}  // namespace

TEST(SpectrogramFftObj, SinePeaksInItsRowOneColumnPerFrame) {
  for (bool logRows : {false, true}) {
    Recorder obj(2048, 4, 1, 44100);
    obj.SetConstantSpeed(true);
    obj.SetMode(SpectrogramFftObj::EDIT);
    obj.GetSpectrogram()->SetYLogScale(logRows, 3.5);
    std::unique_ptr<FftProcessObj16> engine(MakeEngine(&obj));
    int blocks = Feed(engine.get(), Tones(44100, 44100, {{1000, 0.5}}));
    // A frame per hop once the first frame is queued.
    int frames = (blocks * 2048 - 2048) / 512 + 1;
    const ZqSpectrogram3& s = *obj.GetSpectrogram();
    EXPECT_EQ(s.GetTotalLineNum(), frames);
    EXPECT_EQ(s.GetNumCols(), frames);
    EXPECT_EQ(s.GetHeight(), 512);

    // 1 kHz is bin 46.4 of 1024; rows are pairs of bins, or warped bins.
    double bin = 1000.0 / (44100.0 / 2048);
    double row = logRows ? std::log(bin / 1024 * (std::exp(3.5) - 1) + 1) / 3.5 * 1024 / 2 : bin / 2;
    for (int col : {4, frames / 2, frames - 1})
      EXPECT_NEAR(PeakRow(s, col), row, 2.0) << "log rows " << logRows << " column " << col;

    // The spectrum goes on with its lower half, a zero Nyquist bin and the
    // conjugate mirror above.
    ASSERT_EQ(obj.out.GetSize(), 2048);
    for (int k = 0; k < 1024; k++) {
      ASSERT_EQ(obj.out.Get()[k].re, obj.in.Get()[k].re);
      ASSERT_EQ(obj.out.Get()[k].im, obj.in.Get()[k].im);
    }
    EXPECT_EQ(obj.out.Get()[1024].re, 0.0);
    EXPECT_EQ(obj.out.Get()[1024].im, 0.0);
    for (int k = 1; k < 1024; k++) {
      ASSERT_EQ(obj.out.Get()[2048 - k].re, obj.out.Get()[k].re);
      ASSERT_EQ(obj.out.Get()[2048 - k].im, -obj.out.Get()[k].im);
    }
  }
}

TEST(SpectrogramFftObj, ConstantSpeedAddsEveryStepThFrameInViewMode) {
  struct Case {
    double rate;
    int step;
  };
  for (Case c : {Case{8000, 1}, Case{44100, 1}, Case{48000, 1}, Case{96000, 2}, Case{192000, 4}}) {
    SpectrogramFftObj obj(2048, 4, 1, c.rate);
    obj.SetConstantSpeed(true);
    EXPECT_EQ(obj.ComputeAddStep(), c.step) << c.rate;
    obj.SetMode(SpectrogramFftObj::ACQUIRE);  // unlimited store
    obj.SetMode(SpectrogramFftObj::VIEW);
    std::unique_ptr<FftProcessObj16> engine(MakeEngine(&obj, c.rate));
    int blocks = Feed(engine.get(), Tones(16 * 2048, c.rate, {{1000, 0.5}}));
    int frames = (blocks * 2048 - 2048) / 512 + 1;
    // View mode pre-fills 256 zero columns and counts them.
    EXPECT_EQ(obj.GetSpectrogram()->GetTotalLineNum(), 256 + (frames + c.step - 1) / c.step) << c.rate;
  }
}

// A steady tone reads the same level at every frequency of the log rows:
// where the warp compresses several bins into one row the row shows the
// largest of them instead of whichever bin the warp happens to sample.
TEST(SpectrogramFftObj, ToneLevelDoesNotDependOnItsFrequencyOnLogRows) {
  const double rate = 44100, binHz = rate / 2048;
  double lowest = 2, highest = -1;
  for (double hz = 50; hz <= 20000; hz *= 1.07) {
    double centred = std::round(hz / binHz) * binHz;
    SpectrogramFftObj obj(2048, 4, 1, rate);
    obj.SetMode(SpectrogramFftObj::EDIT);
    obj.GetSpectrogram()->SetYLogScale(true, 3.5);
    std::unique_ptr<FftProcessObj16> engine(MakeEngine(&obj));
    Feed(engine.get(), Tones(8 * 2048, rate, {{centred, 1.0}}));
    const ZqSpectrogram3& s = *obj.GetSpectrogram();
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(s.GetLine(s.GetNumCols() / 2, &m, &p));
    double peak = m.Get()[PeakRow(s, s.GetNumCols() / 2)];
    lowest = std::min(lowest, peak);
    highest = std::max(highest, peak);
  }
  // Stored values map 120 dB onto 0..1.
  EXPECT_LT((highest - lowest) * 120.0, 0.5) << "lowest " << lowest * 120 << " highest " << highest * 120;
}

TEST(SpectrogramFftObj, SetFullDataRefillsTheStoreFromLinePairs) {
  SpectrogramFftObj obj(2048, 4, 1, 44100);
  ZqSpectrogram3* s = obj.GetSpectrogram();
  BASE_TypedBuf<double> line, zeros;
  ASSERT_TRUE(line.Resize(1024));
  ASSERT_TRUE(zeros.Set(nullptr, 1024));
  for (int i = 0; i < 1024; i++) line.Get()[i] = 1.0;
  ASSERT_TRUE(obj.AddSpectrogramLine(line, zeros));
  std::vector<BASE_TypedBuf<double>> magns(3, line), phases(2, zeros);
  for (int i = 0; i < 1024; i++) magns[1].Get()[i] = 0.001;  // -60 dB: 0.5
  EXPECT_TRUE(obj.SetFullData(magns, phases));
  EXPECT_EQ(s->GetNumCols(), 2);  // the third line has no phases
  EXPECT_EQ(s->GetTotalLineNum(), 2);
  BASE_TypedBuf<double> m, p;
  ASSERT_TRUE(s->GetLine(1, &m, &p));
  ASSERT_EQ(m.GetSize(), 512);
  for (int r = 0; r < 512; r++) ASSERT_NEAR(m.Get()[r], 0.5, 1e-12) << r;
}
