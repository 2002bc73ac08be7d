// The picture the user sees after opening a file: the spectrogram of a
// 10-minute stereo document at 44100 Hz, fully zoomed out, recomputed by the
// view model into 512 columns (the display engine at overlap 4, one core).
// Target: under 300 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_report.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogram.h"
#include "dsp/spectrogramfftobj.h"
#include "graph/spectrogramview.h"

namespace {

void BM_UpdateSpectrogramDataTenMinutesStereo(benchmark::State& state) {
  const double rate = 44100;
  const int n = int(600 * rate);
  std::vector<BASE_TypedBuf<double>> doc(2);
  for (BASE_TypedBuf<double>& ch : doc) {
    BenchNeed(ch.Resize(n));
    for (int i = 0; i < n; i++) ch.Get()[i] = 0.5 * std::sin(i * (0.01 + 1e-8 * i));
  }
  FftProcessObj16::Init();
  SpectrogramFftObj a(2048, 4, 1, rate), b(2048, 4, 1, rate);
  a.SetMode(SpectrogramFftObj::EDIT);
  b.SetMode(SpectrogramFftObj::EDIT);
  a.GetSpectrogram()->SetYLogScale(true, 3.5);
  std::vector<ProcessObj*> objs = {&a, &b};
  FftProcessObj16 engine(objs, 2, 0, 2048, 4, 1, rate);
  engine.SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  engine.SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  SpectrogramView view(a.GetSpectrogram(), &engine, 512, 0, 0, 1, 0.925, rate);
  view.SetData(&doc);
  for (auto _ : state) {
    view.UpdateSpectrogramData(0.0, 1.0);
    benchmark::DoNotOptimize(a.GetSpectrogram()->GetNumCols());
  }
  state.counters["columns"] = a.GetSpectrogram()->GetNumCols();
}
BENCHMARK(BM_UpdateSpectrogramDataTenMinutesStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
