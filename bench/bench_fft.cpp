// Forward plus inverse complex FFT of 2048 points; where FFTW is available the
// same transform pair through it, and the ratio of the two times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fft.h"

#ifdef ZQ_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kN = 2048;

void FillNoise(double* v, int n) {
  unsigned s = 12345;
  for (int i = 0; i < n; i++) {
    s = s * 1664525u + 1013904223u;
    v[i] = (s >> 8) * (1.0 / 16777216.0) - 0.5;
  }
}

void BM_Fft2048(benchmark::State& state) {
  BASE_fft_init();
  std::vector<BASE_FFT_COMPLEX> buf(kN);
  FillNoise(&buf[0].re, 2 * kN);
  for (auto _ : state) {
    BASE_fft(buf.data(), kN, 0);
    BASE_fft(buf.data(), kN, 1);
    for (auto& c : buf) c.re *= 1.0 / kN, c.im *= 1.0 / kN;
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_Fft2048);

#ifdef ZQ_HAVE_FFTW
void BM_Fftw2048(benchmark::State& state) {
  fftw_complex* buf = fftw_alloc_complex(kN);
  fftw_plan fwd = fftw_plan_dft_1d(kN, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan inv = fftw_plan_dft_1d(kN, buf, buf, FFTW_BACKWARD, FFTW_MEASURE);
  FillNoise(&buf[0][0], 2 * kN);
  for (auto _ : state) {
    fftw_execute(fwd);
    fftw_execute(inv);
    for (int i = 0; i < kN; i++) buf[i][0] *= 1.0 / kN, buf[i][1] *= 1.0 / kN;
    benchmark::DoNotOptimize(buf);
  }
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(inv);
  fftw_free(buf);
}
BENCHMARK(BM_Fftw2048);
#endif

// Console output plus a record of each benchmark's time per iteration (the
// median when the run is repeated).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.aggregate_name == "median" || (r.run_type == Run::RT_Iteration && !medians.count(name))) {
        times[name] = r.GetAdjustedRealTime();
      }
      if (r.aggregate_name == "median") medians.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("BM_Fft2048");
  auto theirs = reporter.times.find("BM_Fftw2048");
  if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
    printf("FFT 2048 forward+inverse: ours / FFTW = %.2f (aim: at most 3)\n", ours->second / theirs->second);
  } else {
    printf("FFT 2048: FFTW not available in this build, no ratio\n");
  }
  benchmark::Shutdown();
  return 0;
}
