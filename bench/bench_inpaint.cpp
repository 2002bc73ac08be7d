// The inpainting fill of a band 325 rows high and 24000 columns long (about
// four and a half minutes of a band from 1 to 8 kHz), both directions and
// along time alone: on one thread and on every core, and the ratio of the
// two (wall time: the fill runs on several threads).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/parallel.h"
#include "bench_report.h"
#include "dsp/inpaint.h"

namespace {
const int kWidth = 24000, kHeight = 325;

// The band's frame: magnitudes 0..1 that vary along both edges.
std::vector<double> Band() {
  std::vector<double> v(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) v[x + size_t(y) * kWidth] = 0.5 + 0.4 * std::sin(0.013 * x + 0.07 * y);
  return v;
}

void Fill(benchmark::State& state, int workers, bool vertical = true) {
  const std::vector<double> band = Band();
  std::vector<double> out;
  IsophoteInpaint fill(true, vertical);
  fill.SetMaxWorkers(workers);
  for (auto _ : state) {
    fill.Process(band.data(), nullptr, &out, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_InpaintOneThread(benchmark::State& state) { Fill(state, 1); }
BENCHMARK(BM_InpaintOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InpaintEveryCore(benchmark::State& state) { Fill(state, 0); }
BENCHMARK(BM_InpaintEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// Along time alone: rings of two columns.
void BM_InpaintTimeOnlyOneThread(benchmark::State& state) { Fill(state, 1, false); }
BENCHMARK(BM_InpaintTimeOnlyOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InpaintTimeOnlyEveryCore(benchmark::State& state) { Fill(state, 0, false); }
BENCHMARK(BM_InpaintTimeOnlyEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

// The reporter keeps CPU times; the wall times are read from the runs here.
class WallReporter : public RecordingReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) wall[r.run_name.function_name] = r.GetAdjustedRealTime();
    RecordingReporter::ReportRuns(runs);
  }
  std::map<std::string, double> wall;
};

int main(int argc, char** argv) {
  WallReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  const char* kinds[][3] = {{"", "BM_InpaintOneThread", "BM_InpaintEveryCore"},
                            {" along time alone", "BM_InpaintTimeOnlyOneThread", "BM_InpaintTimeOnlyEveryCore"}};
  for (const auto& kind : kinds) {
    double one = reporter.wall[kind[1]], all = reporter.wall[kind[2]];
    if (one > 0 && all > 0)
      printf("inpainting fill%s of %d x %d: %.0f ms on one thread, %.0f ms on %d cores (%.1f times as fast)\n", kind[0],
             kWidth, kHeight, one, all, BASE_NumCores(), one / all);
  }
  benchmark::Shutdown();
  return 0;
}
