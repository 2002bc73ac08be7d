// STFT analysis plus resynthesis of 60 s of stereo at 44.1 kHz, frames of
// 2048 samples, overlap 4, the editor's windows, fed in blocks of 2048.
// Aim: under 200 ms on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_report.h"
#include "dsp/fftprocessobj16.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kBlock = 2048;

void BM_Stft60sStereo(benchmark::State& state) {
  const int total = kRate * kSeconds;
  std::vector<std::vector<double>> signal(2, std::vector<double>(total));
  unsigned s = 1;
  for (auto& ch : signal) {
    for (double& v : ch) {
      s = s * 1664525u + 1013904223u;
      // The top 24 bits divided by 2^24 give noise from -0.5 up to just below 0.5. The generator
      // runs on across channels, so the two differ.
      v = (s >> 8) * (1.0 / 16777216.0) - 0.5;
    }
  }
  FftProcessObj16::Init();
  for (auto _ : state) {
    // A new engine for each iteration starts without samples left from the last; its setup is
    // timed too.
    FftProcessObj16 engine({}, 2, 0, 2048, 4, 1, kRate);
    engine.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
    engine.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
    std::vector<BASE_TypedBuf<double>> in(2), out(2), none;
    double sink = 0;
    for (int pos = 0; pos < total; pos += kBlock) {
      // The 2646000 samples make 1291 full blocks and a last one of 2032.
      int n = std::min(kBlock, total - pos);
      for (int c = 0; c < 2; c++) BenchNeed(in[c].Set(signal[c].data() + pos, n));
      engine.Process(in, none, &out);
      // Reading one output sample per block gives the result a use.
      sink += out[0].Get()[n - 1];
    }
    benchmark::DoNotOptimize(sink);
  }
  // Seconds of audio per second of computing: 200 ms per iteration would give 300.
  state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Stft60sStereo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  RecordingReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  double ms = reporter.Time("BM_Stft60sStereo");
  // Skipped when a filter left the benchmark out, as Time is then negative.
  if (ms > 0) printf("STFT analysis+resynthesis of 60 s stereo: %.1f ms of CPU time (aim: under 200 ms)\n", ms);
  benchmark::Shutdown();
  return 0;
}
