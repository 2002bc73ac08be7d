// Forward plus inverse complex FFT of 1024, 2048, 4096 and 32768 points; where
// FFTW is available the same transform pairs through it, and the ratio of the
// two times at each size. ZQ_SSE2_ONLY=1 in the environment measures the
// kernels a processor without AVX2 runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fft.h"
#include "bench_report.h"

#ifdef ZQ_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

const int kSizes[] = {1024, 2048, 4096, 32768};

void FillNoise(double* v, int n) {
  unsigned s = 12345;
  for (int i = 0; i < n; i++) {
    s = s * 1664525u + 1013904223u;
    v[i] = (s >> 8) * (1.0 / 16777216.0) - 0.5;
  }
}

void BM_Fft(benchmark::State& state) {
  const int kN = static_cast<int>(state.range(0));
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

#ifdef ZQ_HAVE_FFTW
void BM_Fftw(benchmark::State& state) {
  const int kN = static_cast<int>(state.range(0));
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
#endif

// Ours and FFTW's alternate, size by size, so that a machine busy with other
// work weighs on both alike.
int RegisterPairs() {
  for (int n : kSizes) {
    benchmark::RegisterBenchmark("BM_Fft", BM_Fft)->Arg(n);
#ifdef ZQ_HAVE_FFTW
    benchmark::RegisterBenchmark("BM_Fftw", BM_Fftw)->Arg(n);
#endif
  }
  return 0;
}
const int kRegistered = RegisterPairs();

}  // namespace

int main(int argc, char** argv) {
  RecordingReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  for (int n : kSizes) {
    std::string arg = "/" + std::to_string(n);
    double ours = reporter.Time("BM_Fft" + arg), theirs = reporter.Time("BM_Fftw" + arg);
    if (ours < 0) continue;
    if (theirs > 0) {
      printf("FFT %d forward+inverse: ours / FFTW = %.2f (aim: at most %s)\n", n, ours / theirs,
             n == 2048 ? "1.5" : "2");
    } else {
      printf("FFT %d: FFTW not available in this build, no ratio\n", n);
    }
  }
  benchmark::Shutdown();
  return 0;
}
