#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/fftprocessobj16.h"
#include "dsp/utils.h"

namespace {

using Channels = std::vector<BASE_TypedBuf<double>>;
constexpr int kN = 2048;

std::vector<double> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(rng);
  return v;
}

// Feeds the signals through the engine in blocks of blockSize and returns
// what it delivers, channel by channel.
std::vector<std::vector<double>> Feed(FftProcessObj16& engine, const std::vector<std::vector<double>>& signals,
                                      int blockSize) {
  const int total = static_cast<int>(signals[0].size());
  std::vector<std::vector<double>> result(signals.size());
  for (int pos = 0; pos < total; pos += blockSize) {
    int n = std::min(blockSize, total - pos);
    Channels in(signals.size()), out(signals.size());
    for (size_t c = 0; c < signals.size(); c++) EXPECT_TRUE(in[c].Set(signals[c].data() + pos, n));
    engine.Process(in, Channels(), &out);
    for (size_t c = 0; c < signals.size(); c++) {
      EXPECT_EQ(out[c].GetSize(), n);
      result[c].insert(result[c].end(), out[c].Get(), out[c].Get() + n);
    }
  }
  return result;
}

// Two channels set up as the editor sets up its engines.
std::unique_ptr<FftProcessObj16> MakeEngine(int overlap, std::vector<ProcessObj*> objs = {}) {
  auto engine = std::make_unique<FftProcessObj16>(objs, 2, 0, kN, overlap, 1, 44100);
  engine->SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine->SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine->SetKeepSynthesisEnergy(-1, false);
  return engine;
}

TEST(Stft, IdentityDelaysByOneFrame) {
  const int total = 6 * kN;
  std::vector<std::vector<double>> signals = {Noise(total, 1), Noise(total, 2)};
  // The engine's Hann window is the symmetric one (cosine over n - 1 points),
  // so analysis times synthesis (Hann to the power overlap / 2) does not add
  // up to an exactly flat sum: at 2048 points its relative ripple is 2.3e-5 at
  // overlap 4 and 5.7e-8 at overlap 8, and below 1e-12 from overlap 16 on,
  // where rounding in the transforms is all that is left. Each tolerance is
  // that ripple on a signal of magnitude up to 1, with headroom.
  struct Case {
    int overlap;
    double tolerance;
  } cases[] = {{4, 1e-4}, {8, 1e-7}, {16, 1e-9}, {32, 1e-9}};
  for (int block : {32, 100}) {
    for (const Case& c : cases) {
      auto engine = MakeEngine(c.overlap);
      auto out = Feed(*engine, signals, block);
      const int hop = kN / c.overlap;
      for (int ch = 0; ch < 2; ch++) {
        for (int k = 0; k < kN; k++) ASSERT_EQ(out[ch][k], 0.0) << "latency sample " << k;
        double worst = 0;
        for (int k = kN + (kN - hop); k < total; k++)
          worst = std::max(worst, std::fabs(out[ch][k] - signals[ch][k - kN]));
        EXPECT_LT(worst, c.tolerance) << "overlap " << c.overlap << " block " << block << " channel " << ch;
      }
    }
  }
}

// Output that no caller asks for (no output set, or a channel beyond it) is
// dropped as if delivered: whatever is delivered afterwards still lags the
// input by exactly one frame, however long the engine ran without output.
TEST(Stft, OutputNobodyAsksForIsDroppedInStep) {
  const int total = 40 * kN;
  std::vector<std::vector<double>> signals = {Noise(total, 3), Noise(total, 4)};
  for (int block : {300, 512, 2048}) {
    auto engine = MakeEngine(4);
    const int silentEnd = 30 * kN, leftOnlyEnd = 34 * kN;
    std::vector<std::vector<double>> delivered(2, std::vector<double>(total, NAN));
    for (int pos = 0; pos < total; pos += block) {
      int n = std::min(block, total - pos);
      Channels in(2);
      for (int c = 0; c < 2; c++) ASSERT_TRUE(in[c].Set(signals[c].data() + pos, n));
      if (pos < silentEnd) {
        engine->Process(in, Channels(), nullptr);
        continue;
      }
      Channels out(pos < leftOnlyEnd ? 1 : 2);
      engine->Process(in, Channels(), &out);
      for (size_t c = 0; c < out.size(); c++) std::copy(out[c].Get(), out[c].Get() + n, delivered[c].begin() + pos);
    }
    for (int c = 0; c < 2; c++) {
      int end = c == 0 ? silentEnd : leftOnlyEnd;
      int from = (end + block - 1) / block * block;  // the first block delivered
      double worst = 0;
      for (int k = from; k < total; k++) worst = std::max(worst, std::fabs(delivered[c][k] - signals[c][k - kN]));
      EXPECT_LT(worst, 1e-4) << "block " << block << " channel " << c;
    }
  }
}

TEST(Stft, SilenceGivesExactZeros) {
  auto engine = MakeEngine(4);
  auto out = Feed(*engine, {std::vector<double>(5 * kN, 0.0), std::vector<double>(5 * kN, 0.0)}, 64);
  for (const auto& ch : out) {
    for (double v : ch) ASSERT_EQ(v, 0.0);
  }
}

// Cuts every bin from 512 up the way the editor's processors do: half
// spectrum to magnitudes and phases, edit, rebuild the mirrored half.
class LowPass : public ProcessObj {
 public:
  LowPass() : ProcessObj(kN) {}
  void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<BASE_FFT_COMPLEX>*) override {
    BASE_TypedBuf<BASE_FFT_COMPLEX> half = *spectrum;
    Utils::TakeHalf(&half);
    BASE_TypedBuf<double> magns, phases;
    Utils::ComplexToMagnPhase(&magns, &phases, half);
    for (int k = 512; k < magns.GetSize(); k++) magns.Get()[k] = 0;
    Utils::MagnPhaseToComplex(&half, magns, phases);
    Utils::ResizeFillZeros(&half, 2 * half.GetSize());
    Utils::FillSecondFftHalf(&half);
    *spectrum = half;
  }
};

double Rms(const std::vector<double>& v, int from) {
  double s = 0;
  for (size_t i = from; i < v.size(); i++) s += v[i] * v[i];
  return std::sqrt(s / (v.size() - from));
}

TEST(Stft, SpectralHookRemovesHighBinsAndKeepsLowOnes) {
  const int total = 8 * kN;
  std::vector<double> low(total), high(total);
  for (int i = 0; i < total; i++) {
    low[i] = 0.5 * std::sin(2 * M_PI * 100 * i / kN);
    high[i] = 0.5 * std::sin(2 * M_PI * 700 * i / kN);
  }
  LowPass p0, p1;
  auto engine = MakeEngine(4, {&p0, &p1});
  auto out = Feed(*engine, {low, high}, 256);
  const int steady = 2 * kN;
  double lowRms = Rms(out[0], steady), highRms = Rms(out[1], steady);
  EXPECT_NEAR(lowRms * std::sqrt(2.0), 0.5, 1e-3) << "the bin-100 tone keeps its amplitude";
  EXPECT_LT(20 * std::log10(highRms / (0.5 / std::sqrt(2.0))), -60.0) << "the bin-700 tone is removed";
}

struct HookLog : ProcessObj {
  HookLog(int id, std::vector<std::string>* log) : ProcessObj(kN), mId(id), mLog(log) {}
  void Note(const char* what) { mLog->push_back(std::to_string(mId) + what); }
  void ProcessInputSamplesPre(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) override { Note("in"); }
  void PreProcessSamplesBuffer(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) override { Note("pre"); }
  void PreProcessSamplesBufferWin(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) override { Note("win"); }
  void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* s, const BASE_TypedBuf<BASE_FFT_COMPLEX>*) override {
    EXPECT_EQ(s->GetSize(), kN);
    Note("fft");
  }
  void ProcessSamplesBuffer(BASE_TypedBuf<double>*, BASE_TypedBuf<double>*) override { Note("res"); }
  void ProcessSamplesBufferEnergy(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) override { Note("nrg"); }
  void ProcessSamplesBufferWin(BASE_TypedBuf<double>*, const BASE_TypedBuf<double>*) override { Note("rwin"); }
  void ProcessSamplesPost(BASE_TypedBuf<double>* hop) override {
    EXPECT_EQ(hop->GetSize(), kN / 4);
    Note("post");
  }
  int mId;
  std::vector<std::string>* mLog;
};

TEST(Stft, HooksRunInOrderFromTheLastChannelDown) {
  std::vector<std::string> log;
  HookLog h0(0, &log), h1(1, &log);
  auto engine = MakeEngine(4, {&h0, &h1});
  Channels in(2), out(2);
  ASSERT_TRUE(in[0].Set(nullptr, kN));
  ASSERT_TRUE(in[1].Set(nullptr, kN));
  engine->Process(in, Channels(), &out);
  std::vector<std::string> expect = {"0in", "1in"};
  for (const char* stage : {"pre", "win", "fft", "res", "nrg", "rwin", "post"}) {
    expect.push_back(std::string("1") + stage);
    expect.push_back(std::string("0") + stage);
  }
  EXPECT_EQ(log, expect);
}

TEST(Stft, SkippingBothTransformsOverlapAddsTheWindowedInput) {
  std::vector<std::string> log;
  HookLog h0(0, &log), h1(1, &log);
  auto engine = MakeEngine(4, {&h0, &h1});
  engine->SetSkipFft(-1, true);
  engine->SetSkipIFft(-1, true);
  const int total = 5 * kN;
  std::vector<std::vector<double>> signals = {Noise(total, 3), Noise(total, 4)};
  auto out = Feed(*engine, signals, 512);
  for (int k = 2 * kN; k < total; k++) ASSERT_NEAR(out[0][k], signals[0][k - kN], 1e-4) << k;
  for (const std::string& s : log) ASSERT_EQ(s.find("fft"), std::string::npos);
}

TEST(Stft, ProcessRefusesInputItCannotTake) {
  auto engine = MakeEngine(4);
  Channels three(3), out(2), none;
  for (auto& b : three) ASSERT_TRUE(b.Set(nullptr, 64));
  EXPECT_FALSE(engine->Process(three, none, &out)) << "more blocks than channels";
  EXPECT_EQ(engine->GetChannelSamples(0)->GetSize(), 0) << "nothing queued";
  EXPECT_FALSE(engine->Process(none, none, &none)) << "empty input with empty output";
  EXPECT_FALSE(engine->Process(none, none, nullptr));

  // An empty input feeds silence shaped like the output; during the start-up
  // latency Process answers false with zeros.
  Channels shaped(2);
  ASSERT_TRUE(shaped[0].Set(nullptr, 64));
  ASSERT_TRUE(shaped[1].Set(nullptr, 64));
  shaped[0].Get()[3] = 5;
  EXPECT_FALSE(engine->Process(none, none, &shaped));
  EXPECT_EQ(shaped[0].GetSize(), 64);
  EXPECT_EQ(shaped[0].Get()[3], 0);
  EXPECT_EQ(engine->GetChannelSamples(1)->GetSize(), 64);
}

TEST(Stft, SettingsThatCannotWorkAreRefused) {
  // Overlap above the frame size would make a zero hop (an endless loop).
  FftProcessObj16 big({}, 1, 0, kN, 4096, 1, 44100);
  EXPECT_EQ(big.GetOverlapping(), 1);
  auto engine = MakeEngine(4);
  engine->Reset(-1, 4096, -1, -1);
  EXPECT_EQ(engine->GetOverlapping(), 4);
  engine->Reset(-1, 1, -1, -1);
  EXPECT_EQ(engine->GetOverlapping(), 1) << "-1 keeps the other values";
  EXPECT_EQ(engine->GetBufferSize(), kN);
  engine->Reset(1000, -1, -1, -1);
  EXPECT_EQ(engine->GetBufferSize(), kN) << "not an FFT size";
  engine->Reset(-1, -1, 32, -1);
  EXPECT_EQ(engine->GetFreqRes(), 1) << "2048 x 32 is beyond the largest FFT";
  engine->Reset(-1, -1, 2, -1);
  EXPECT_EQ(engine->GetFreqRes(), 2);

  // Unset or invalid construction values take the defaults, never garbage.
  FftProcessObj16 odd({}, 2, 0, 1000, 0, 0, -1);
  EXPECT_EQ(odd.GetBufferSize(), 2048);
  EXPECT_EQ(odd.GetOverlapping(), 1);
  EXPECT_EQ(odd.GetFreqRes(), 1);
  EXPECT_EQ(odd.GetSampleRate(), 44100);
  std::vector<std::vector<double>> signals = {Noise(3 * kN, 5), Noise(3 * kN, 6)};
  auto out = Feed(odd, signals, 300);
  EXPECT_EQ(out[0].size(), signals[0].size());
}

// A latency below zero delivers as soon as output exists, as with none: it
// never places samples in front of the caller's buffer.
TEST(Stft, NegativeLatencyCountsAsNone) {
  for (int latency : {0, -kN}) {
    auto engine = MakeEngine(4);
    engine->SetDefaultLatency(latency);
    EXPECT_EQ(engine->ComputeLatency(64), 0);
    std::vector<std::vector<double>> signals = {Noise(2 * kN, 8), Noise(2 * kN, 9)};
    auto out = Feed(*engine, signals, 512);
    // Without the frame of zeros in front, the first hop of overlap-added
    // output arrives as soon as the first frame has run (input sample kN).
    const int hop = kN / 4;
    for (int k = 0; k < kN - hop; k++) ASSERT_EQ(out[0][k], 0.0) << k;
    double peak = 0;
    for (int k = kN - hop; k < kN; k++) peak = std::max(peak, std::fabs(out[0][k]));
    EXPECT_GT(peak, 0.0) << "latency " << latency;
  }
}

TEST(Stft, ZeroPaddedFramesStillResynthesise) {
  FftProcessObj16 engine({}, 1, 0, kN, 4, 2, 44100);
  engine.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  std::vector<std::vector<double>> signals = {Noise(5 * kN, 7)};
  auto out = Feed(engine, signals, 128);
  for (int k = 2 * kN; k < 5 * kN; k++) ASSERT_NEAR(out[0][k], signals[0][k - kN], 1e-4) << k;
}

TEST(Stft, TransformScalingAndRoundTrip) {
  BASE_TypedBuf<double> x, back;
  ASSERT_TRUE(x.Resize(64));
  for (int i = 0; i < 64; i++) x.Get()[i] = std::cos(2 * M_PI * 3 * i / 64);
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  FftProcessObj16::ComputeFft(x, &spectrum, 1);
  EXPECT_NEAR(spectrum.Get()[3].re, 0.5, 1e-14) << "natural order, divided by the frame length";
  EXPECT_NEAR(spectrum.Get()[61].re, 0.5, 1e-14);
  FftProcessObj16::ComputeInverseFft(spectrum, &back, 1);
  for (int i = 0; i < 64; i++) ASSERT_NEAR(back.Get()[i], x.Get()[i], 1e-14);

  BASE_TypedBuf<double> magns, phases, rebuilt;
  FftProcessObj16::SamplesToHalfMagnPhases(x, &magns, &phases);
  ASSERT_EQ(magns.GetSize(), 32);
  FftProcessObj16::HalfMagnPhasesToSamples(magns, phases, &rebuilt);
  for (int i = 0; i < 64; i++) ASSERT_NEAR(rebuilt.Get()[i], x.Get()[i], 1e-13);
}

}  // namespace
