// The editor's edit and load paths on a 10-minute stereo 44.1 kHz document:
// a cut of a 10-second rectangle end to end (read the slices, apply, write
// the difference back), and opening the file into the document (against
// plain libsndfile reading of the same file in the same run). Through the
// whole editor (its window's graph included): opening the file to the first
// spectrogram on screen, and the display refresh after an edit (the graph
// rendered into its framebuffer where an OpenGL context can be had: under X
// with Mesa). Aims: open to the first spectrogram under 1 s, the cut end to
// end under 300 ms. The open and the cut of the document are printed against
// their aims from CPU-time medians (run with --benchmark_repetitions=5). The
// first open of a process also pays for the system's first touch of the
// document's memory (about 425 MB): it is printed on its own, against the
// aim of the open to the first spectrogram. A cut of a band (2-4 kHz) and
// an inpainting of a band (1-8 kHz, both directions, and along time alone)
// over the document's whole length are timed on the clock on the wall, as
// the user waits for it, with the growth of the process's peak resident
// memory while it runs (its undo copy of the replaced samples included), and
// printed with the number of cores.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "base/parallel.h"
#include "bench_file.h"
#include "bench_memory.h"
#include "bench_report.h"
#include "dsp/utils.h"
#include "editor/editcore.h"
#include "editor/vexel.h"
#include "graph/glcontext3.h"
#include "graph/graphcontrol10.h"

namespace {
const int kRate = kBenchRate;
const int kFrames = kBenchFrames;

// A 16-bit WAV of white noise at about -8 dBFS.
const BenchFile& File() {
  static BenchFile file("/tmp/zq-bench-editor-", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        [noise = 1u](int, double* l, double* r) mutable {
                          for (double* v : {l, r}) {
                            noise = noise * 1664525u + 1013904223u;
                            *v = 0.4 * ((noise >> 8) / 16777216.0 - 0.5);
                          }
                        });
  return file;
}

// The editor as the host makes it, and the benchmark's own OpenGL context
// for its graph (none without a display: the graph is then not rendered).
class Editor {
 public:
  Editor() : mPlug(static_cast<Vexel*>(MakePlug(nullptr, nullptr))) {
    mPlug->SetReporter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
    if (std::getenv("DISPLAY")) {
      mContext.reset(new GLContext3("zq-bench", nullptr));
      mGL = mContext->Enter() && mContext->HasFloatTextures();
    }
  }
  ~Editor() {
    mPlug.reset();
    if (mContext) mContext->Leave();
  }
  Vexel* Plug() { return mPlug.get(); }
  // What the next frame does with the graph: render it, finished on the card.
  void Render() {
    if (!mGL) return;
    mPlug->GetGraph()->DrawGL(true);
    glFinish();
  }
  const char* Label() const { return mGL ? "graph rendered" : "no OpenGL: graph not rendered"; }

 private:
  std::unique_ptr<GLContext3> mContext;
  std::unique_ptr<Vexel> mPlug;
  bool mGL = false;
};

// The first open of the process, in milliseconds (negative until timed).
double gFirstOpenMs = -1.0;

// Registered first, so that its first open is the process's first.
void BM_EditorOpenToFirstSpectrogram(benchmark::State& state) {
  Editor editor;
  // The file is written before the clock starts.
  File();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!editor.Plug()->OpenFile(File().Path())) state.SkipWithError("the file did not open");
    editor.Render();
    if (gFirstOpenMs < 0.0)
      gFirstOpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetLabel(editor.Label());
}
BENCHMARK(BM_EditorOpenToFirstSpectrogram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibsndfileRead(benchmark::State& state) {
  std::vector<double> frames(size_t(kFrames) * 2);
  for (auto _ : state) {
    SF_INFO info = {};
    SNDFILE* f = sf_open(File().Path().c_str(), SFM_READ, &info);
    benchmark::DoNotOptimize(sf_readf_double(f, frames.data(), info.frames));
    sf_close(f);
  }
}
BENCHMARK(BM_LibsndfileRead)->Unit(benchmark::kMillisecond);

void BM_EditorOpen(benchmark::State& state) {
  Document doc;
  EditCore core(&doc, kRate);
  std::string message;
  for (auto _ : state) {
    if (!doc.Open(File().Path(), kRate, &message)) state.SkipWithError(message.c_str());
    core.DocumentChanged();
  }
}
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond);

void BM_EditorCutTenSeconds(benchmark::State& state) {
  Document doc;
  EditCore core(&doc, kRate);
  std::string message;
  if (!doc.Open(File().Path(), kRate, &message)) state.SkipWithError(message.c_str());
  core.DocumentChanged();
  double n = doc.GetPaddedLength();
  // Ten seconds from minute 5, 500 Hz .. 5 kHz on the logarithmic axis.
  NormRect sel{300.0 * kRate / n, 0.35, 310.0 * kRate / n, 0.8};
  for (auto _ : state) benchmark::DoNotOptimize(core.Cut(sel));
}
// The CPU time of every thread: the edit runs on all cores.
BENCHMARK(BM_EditorCutTenSeconds)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A full-length edit of a band: wall time and peak memory growth of its
// last run, in ms and MB (negative until it ran).
struct FullLength {
  double ms = -1.0, mb = -1.0;
};
FullLength gFullCut, gFullInpaint, gFullInpaintTime;

// The band from lowHz to highHz over the document's whole length.
NormRect FullLengthBand(double lowHz, double highHz) {
  return NormRect{0.0, Utils::LogScaleNormInv(lowHz / (kRate / 2), 1.0, 3.5), 1.0,
                  Utils::LogScaleNormInv(highHz / (kRate / 2), 1.0, 3.5)};
}

// Times edit on a core of its own for each run (no history, no buffers kept
// from the previous one), the document as opened.
void FullLengthEdit(benchmark::State& state, FullLength* result, const std::function<bool(EditCore*)>& edit) {
  Document doc;
  std::string message;
  if (!doc.Open(File().Path(), kRate, &message)) state.SkipWithError(message.c_str());
  auto original = *doc.GetChannels();
  for (auto _ : state) {
    state.PauseTiming();
    *doc.GetChannels() = original;
    auto core = std::make_unique<EditCore>(&doc, kRate);
    core->DocumentChanged();
    malloc_trim(0);
    double base = StatusMB("VmRSS");
    if (!ResetPeakMemory()) state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (!edit(core.get())) state.SkipWithError("the edit changed nothing");
    result->ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    result->mb = StatusMB("VmHWM") - base;
    core.reset();
    state.ResumeTiming();
  }
}

void BM_EditorFullLengthBandCut(benchmark::State& state) {
  FullLengthEdit(state, &gFullCut, [](EditCore* core) { return core->Cut(FullLengthBand(2000.0, 4000.0)); });
}
BENCHMARK(BM_EditorFullLengthBandCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The replace edit: the band filled in from its edges, both directions.
void BM_EditorFullLengthBandInpaint(benchmark::State& state) {
  FullLengthEdit(state, &gFullInpaint,
                 [](EditCore* core) { return core->Replace(FullLengthBand(1000.0, 8000.0), true, true); });
}
BENCHMARK(BM_EditorFullLengthBandInpaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same along time alone: the fill's rings are two columns each.
void BM_EditorFullLengthBandInpaintAlongTime(benchmark::State& state) {
  FullLengthEdit(state, &gFullInpaintTime,
                 [](EditCore* core) { return core->Replace(FullLengthBand(1000.0, 8000.0), true, false); });
}
BENCHMARK(BM_EditorFullLengthBandInpaintAlongTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A 10-second cut through the editor: slices, edit, write-back, then what
// the display shows refreshed and rendered; and that refresh alone.
void CutSetUp(Editor* editor) {
  editor->Plug()->OpenFile(File().Path());
  double n = editor->Plug()->GetDocument()->GetPaddedLength();
  editor->Plug()->ShowSelection(NormRect{300.0 * kRate / n, 0.35, 310.0 * kRate / n, 0.8});
  editor->Render();
}

void BM_EditorCutWithDisplayRefresh(benchmark::State& state) {
  Editor editor;
  CutSetUp(&editor);
  for (auto _ : state) {
    editor.Plug()->DoCutCommand();
    editor.Render();
  }
  state.SetLabel(editor.Label());
}
BENCHMARK(BM_EditorCutWithDisplayRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorDisplayRefresh(benchmark::State& state) {
  Editor editor;
  CutSetUp(&editor);
  for (auto _ : state) {
    editor.Plug()->RefreshData();
    editor.Render();
  }
  state.SetLabel(editor.Label());
}
BENCHMARK(BM_EditorDisplayRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  RecordingReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  double open = reporter.Time("BM_EditorOpen"), read = reporter.Time("BM_LibsndfileRead");
  double cut = reporter.Time("BM_EditorCutTenSeconds");
  if (gFirstOpenMs >= 0)
    printf("first open of the process to the first spectrogram: %.0f ms (aim: under 1000 ms)\n", gFirstOpenMs);
  if (open > 0) printf("open of 10 min stereo: %.1f ms of CPU time (aim: under 1000 ms)\n", open);
  if (open > 0 && read > 0) printf("open / libsndfile's reading alone: %.2f\n", open / read);
  if (cut > 0) printf("cut of 10 s of 10 min stereo: %.1f ms of CPU time (aim: under 300 ms)\n", cut);
  const std::pair<const char*, const FullLength*> fullLength[] = {
      {"cut", &gFullCut}, {"inpaint", &gFullInpaint}, {"inpaint along time", &gFullInpaintTime}};
  for (const auto& [name, edit] : fullLength)
    if (edit->ms >= 0)
      printf("full-length band %s of 10 min stereo: %.0f ms, peak extra memory %.0f MB, %d cores\n", name, edit->ms,
             edit->mb, BASE_NumCores());
  benchmark::Shutdown();
  return 0;
}
