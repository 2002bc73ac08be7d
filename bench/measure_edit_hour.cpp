// A full-length band gain (+6 dB on 2-4 kHz) on a one-hour stereo 44.1 kHz
// document, made in memory: whether it completes, how long it takes on the
// clock on the wall, and the process's peak resident memory (VmHWM) against
// the document's own size (the document, the gain's undo copy of the
// replaced samples and the edit's working memory). It needs about 6 GB,
// so it is a program of its own that scripts/bench leaves out:
// build/bench/measure_edit_hour.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "bench_memory.h"
#include "dsp/utils.h"
#include "editor/editcore.h"

namespace {
const int kRate = 44100;
const long kSamples = 3600L * kRate;
}  // namespace

int main() {
  Document doc;
  long padded = (kSamples + Document::kAlign - 1) / Document::kAlign * Document::kAlign;
  std::vector<BASE_TypedBuf<double>>& channels = *doc.GetChannels();
  channels.resize(2);
  unsigned noise = 1u;
  for (BASE_TypedBuf<double>& channel : channels) {
    if (channel.Resize(static_cast<int>(padded)) == nullptr) {
      printf("no memory for the document\n");
      return 1;
    }
    double* x = channel.Get();
    for (long i = 0; i < padded; i++) {
      noise = noise * 1664525u + 1013904223u;
      x[i] = i < kSamples ? 0.4 * ((noise >> 8) / 16777216.0 - 0.5) : 0.0;
    }
  }
  double docMB = 2.0 * padded * sizeof(double) / (1024.0 * 1024.0);
  EditCore core(&doc, kRate);
  core.DocumentChanged();
  auto y = [](double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); };
  auto start = std::chrono::steady_clock::now();
  if (!core.Gain(NormRect{0.0, y(2000.0), 1.0, y(4000.0)}, 2.0)) {
    printf("the full-length band gain of 1 h stereo did not complete\n");
    return 1;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double peak = StatusMB("VmHWM");
  printf("full-length band gain of 1 h stereo: %.0f ms, process peak %.0f MB = %.2f x the document's %.0f MB\n", ms,
         peak, peak / docMB, docMB);
  return 0;
}
