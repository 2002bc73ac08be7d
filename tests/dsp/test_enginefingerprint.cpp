// The engine's output on a fixed noise document, pinned: a capture, a cut
// and the rewrite through the selection processor, and a plain analysis and
// resynthesis. Any change to the transforms or the frame steps must keep
// these sums within 1e-12 of the values recorded before the work on speed.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectroeditfftobj.h"

namespace {

const int kRate = 44100;
const int kN = 2048;

BASE_TypedBuf<double> Noise(int n) {
  BASE_TypedBuf<double> d;
  EXPECT_TRUE(d.Resize(n) || n == 0);
  unsigned s = 4321;
  for (int i = 0; i < n; i++) {
    // Unsigned arithmetic wraps at 2^32, so the sequence is the same on every run. Dropping 8 bits
    // leaves 24, and scaling by 2^-24 gives values from -0.5 up to but not including 0.5.
    s = s * 1664525u + 1013904223u;
    d.Get()[i] = (s >> 8) * (1.0 / 16777216.0) - 0.5;
  }
  return d;
}

struct Sums {
  double sum = 0, sumsq = 0;
  void Add(const double* v, int n) {
    for (int i = 0; i < n; i++) sum += v[i], sumsq += v[i] * v[i];
  }
};

void ExpectSums(const Sums& got, double sum, double sumsq, const char* what) {
  // The tolerance is relative, but never below 1e-12, because positive and negative samples can
  // cancel to a sum near zero.
  EXPECT_NEAR(got.sum, sum, 1e-12 * std::max(1.0, std::fabs(sum))) << what;
  EXPECT_NEAR(got.sumsq, sumsq, 1e-12 * sumsq) << what;
}

TEST(EngineFingerprint, CaptureCutReplaceAndResynthesis) {
  BASE_TypedBuf<double> doc = Noise(6 * kRate);
  SpectroEditFftObj2 obj(kN, 4, 1, kRate);
  obj.SetSamples(&doc);
  FftProcessObj16 engine({&obj}, 1, 0, kN, 4, 1, kRate);
  engine.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine.SetKeepSynthesisEnergy(-1, false);
  // Seconds 2 to 4 are widened by 4096 samples on each side, then rounded outwards to the hop of
  // 2048 / 4 = 512. This gives 83968 and 180736, which the loops cover in 48 blocks.
  const long start = 512 * ((2L * kRate - 4096) / 512), end = 512 * ((4L * kRate + 4096 + 511) / 512);
  // Both passes start through here, so they cover the same stretch from a reset engine. The
  // selection is set before the rewind, which goes to its start.
  auto arm = [&](SpectroEditFftObj2::Mode mode) {
    engine.Reset();
    obj.SetDataSelection(start / double(kN), 0, end / double(kN), kN / 2);
    obj.RewindToStartSelection();
    obj.SetMode(mode);
  };
  std::vector<BASE_TypedBuf<double>> silence(1), out(1), magns, phases;
  ASSERT_TRUE(silence[0].Resize(kN));

  arm(SpectroEditFftObj2::GEN_DATA);
  for (long pos = start; pos < end; pos += kN) {
    engine.Process(silence, {}, nullptr);
    obj.TakeGeneratedData(&magns, &phases);
  }
  Sums captured;
  for (const auto& line : magns) captured.Add(line.Get(), line.GetSize());
  ExpectSums(captured, 670.3356727019102, 2.9554990357457096, "captured magnitudes");

  // Only the middle half of the lines is cut, and the phases stay as captured. The captured sums
  // are already taken, so the cut does not affect them.
  for (size_t l = magns.size() / 4; l < 3 * magns.size() / 4; l++) {
    for (int b = 100; b < 400; b++) magns[l].Get()[b] = 0;
  }
  arm(SpectroEditFftObj2::REPLACE_DATA);
  // The lines are moved from, so magns and phases must not be read after this.
  obj.SetReplaceData(std::move(magns), std::move(phases));
  Sums replaced;
  for (long pos = start; pos < end; pos += kN) {
    ASSERT_TRUE(out[0].Resize(kN));
    engine.Process(silence, {}, &out);
    replaced.Add(out[0].Get(), kN);
  }
  ExpectSums(replaced, -187.33206412319896, 6777.8957508470585, "rewritten stretch");

  FftProcessObj16 plain({}, 1, 0, kN, 4, 1, kRate);
  plain.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  plain.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  std::vector<BASE_TypedBuf<double>> in(1), none;
  Sums resynthesised;
  for (int pos = 0; pos < doc.GetSize(); pos += kN) {
    // The document's 264600 samples make 129 full blocks and a last one of 408.
    ASSERT_TRUE(in[0].Set(doc.Get() + pos, std::min(kN, doc.GetSize() - pos)));
    plain.Process(in, none, &out);
    resynthesised.Add(out[0].Get(), out[0].GetSize());
  }
  ExpectSums(resynthesised, -193.20794820603726, 21766.04045551434, "resynthesis");
}

}  // namespace
