// A one-hour stereo 44.1 kHz document (a 16-bit WAV file of noise, opened), and what long
// documents need:
// - a full-length band gain (+6 dB on 2-4 kHz): whether it completes, how
//   long it takes on the clock on the wall, and the process's peak resident
//   memory (VmHWM) against the document's own size;
// - a save of the edited document (the 16-bit WAV it came from, in a temporary
//   folder): its time and its peak memory beyond what the process held
//   before it;
// - five full-length edits with the history's memory budget at 1024 MB (the
//   rest of their replaced samples goes to the history's file): the peak
//   resident memory against the document's size.
// It needs about 8 GB of memory and 14 GB of disk (the save and the
// history's file), so it is a program of its own that scripts/bench leaves
// out: build/bench/measure_edit_hour.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <sndfile.h>
#include "bench_memory.h"
#include "dsp/utils.h"

#include "dsp/audiofile.h"
#include "editor/editcore.h"

namespace {
const int kRate = 44100;
const long kSamples = 3600L * kRate;

double Ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main() {
  char folder[] = "/tmp/zq-edit-hour-XXXXXX";
  if (!mkdtemp(folder)) {
    printf("no temporary folder\n");
    return 1;
  }
  // The document: a 16-bit stereo WAV file of noise, written a block at a
  // time and opened as the editor opens it.
  std::string source = std::string(folder) + "/source.wav", path = std::string(folder) + "/hour.wav";
  unsigned noise = 1u;
  AudioFile written(2, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  bool made = written.SaveFrom(source.c_str(), kSamples, [&noise](long, int count, double* out) {
    for (int i = 0; i < 2 * count; i++) {
      noise = noise * 1664525u + 1013904223u;
      out[i] = 0.4 * ((noise >> 8) / 16777216.0 - 0.5);
    }
    return true;
  });
  Document doc;
  std::string message;
  bool opened = made && doc.Open(source, kRate, &message);
  unlink(source.c_str());
  if (!opened) {
    printf("the document could not be made: %s\n", message.c_str());
    rmdir(folder);
    return 1;
  }
  long padded = doc.GetPaddedLength();
  double docMB = 2.0 * padded * sizeof(double) / (1024.0 * 1024.0);
  ResetPeakMemory();
  EditCore core(&doc, kRate);
  core.DocumentChanged();
  auto y = [](double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); };
  NormRect band{0.0, y(2000.0), 1.0, y(4000.0)};
  auto start = std::chrono::steady_clock::now();
  if (!core.Gain(band, 2.0)) {
    printf("the full-length band gain of 1 h stereo did not complete\n");
    rmdir(folder);
    return 1;
  }
  double ms = Ms(start);
  double peak = StatusMB("VmHWM");
  printf("full-length band gain of 1 h stereo: %.0f ms, process peak %.0f MB = %.2f x the document's %.0f MB\n", ms,
         peak, peak / docMB, docMB);

  double before = StatusMB("VmRSS");
  bool reset = ResetPeakMemory();
  start = std::chrono::steady_clock::now();
  bool saved = doc.Save(path, &message);
  ms = Ms(start);
  double extra = StatusMB("VmHWM") - before;
  unlink(path.c_str());
  rmdir(folder);
  if (!saved) {
    printf("the save did not complete: %s\n", message.c_str());
    return 1;
  }
  printf("save of a 1-hour stereo document after a full-length edit: %.0f ms, peak extra memory %.0f MB%s\n", ms, extra,
         reset ? "" : " (peak not reset: the process's own peak)");

  // Five full-length edits from an empty history whose memory budget is
  // 1024 MB; the peak counts from the document alone on.
  core.SetHistoryBudget(1024LL << 20);
  core.DocumentChanged();
  ResetPeakMemory();
  for (int k = 0; k < 5; k++) {
    if (!core.Gain(band, k % 2 ? 2.0 : 0.5)) {
      printf("full-length edit %d of 5 did not complete\n", k + 1);
      return 1;
    }
  }
  printf(
      "5 full-length edits of a 1-hour stereo document, history budget 1024 MB: peak resident %.0f MB, document %.0f "
      "MB\n",
      StatusMB("VmHWM"), docMB);
  return 0;
}
