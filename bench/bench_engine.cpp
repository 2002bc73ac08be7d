// The editor's heavy paths on a 10-minute stereo 44.1 kHz document: loading
// (against plain libsndfile reading of the same file, and a big-endian one
// whose many chunks are hidden from the library), resampling to 48 kHz,
// building the waveform pyramid, and capturing then rewriting a 10-second
// stereo stretch through the selection processor.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "bench_file.h"
#include "bench_report.h"
#include "dsp/audiofile.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/samplespyramid.h"
#include "dsp/spectroeditfftobj.h"

namespace {
const int kRate = kBenchRate;

// Steady tones: 440 Hz and 3 kHz on the left, 660 Hz on the right.
void Tones(int i, double* l, double* r) {
  double t = (double)i / kRate;
  *l = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 3000 * t);
  *r = 0.3 * std::sin(2 * M_PI * 660 * t);
}

// A float WAV of the tones.
const BenchFile& File() {
  static BenchFile file("/tmp/zq-bench-", SF_FORMAT_WAV | SF_FORMAT_FLOAT, Tones);
  return file;
}

// A big-endian WAV (RIFX) of the tones as 16-bit samples, with 65000 empty
// cue chunks after them (as a hostile file may hold), each of which Load
// hides from the library.
const BenchFile& RifxFile() {
  static BenchFile file("/tmp/zq-bench-", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, Tones);
  static bool appended = [] {
    const int kChunks = 65000;
    std::string chunks;
    for (int i = 0; i < kChunks; i++) chunks += std::string("cue \0\0\0\0", 8);
    FILE* f = std::fopen(file.Path().c_str(), "r+b");
    unsigned char size[4];
    bool ok = f && std::fseek(f, 4, SEEK_SET) == 0 && std::fread(size, 1, 4, f) == 4;
    uint32_t form = uint32_t(size[0]) << 24 | uint32_t(size[1]) << 16 | uint32_t(size[2]) << 8 | size[3];
    form += (uint32_t)chunks.size();
    for (int k = 0; k < 4; k++) size[k] = (unsigned char)(form >> (24 - 8 * k));
    ok = ok && std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, f) == 4 && std::fseek(f, 0, SEEK_END) == 0 &&
         std::fwrite(chunks.data(), 1, chunks.size(), f) == chunks.size();
    if (f) std::fclose(f);
    return ok;
  }();
  if (!appended) {
    std::fprintf(stderr, "benchmark: could not write %s\n", file.Path().c_str());
    std::exit(1);
  }
  return file;
}

std::unique_ptr<AudioFile> Loaded() { return std::unique_ptr<AudioFile>(AudioFile::Load(File().Path().c_str())); }
}  // namespace

static void BM_LoadAudioFile(benchmark::State& state) {
  File();
  for (auto _ : state) {
    std::unique_ptr<AudioFile> f = Loaded();
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_LoadAudioFile)->Unit(benchmark::kMillisecond);

// About as fast as BM_LoadAudioFile per byte: the chunks hidden from the
// library cost nothing where the reading is not near them.
static void BM_LoadRifxWithManyCueChunks(benchmark::State& state) {
  RifxFile();
  for (auto _ : state) {
    std::unique_ptr<AudioFile> f(AudioFile::Load(RifxFile().Path().c_str()));
    if (!f) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_LoadRifxWithManyCueChunks)->Unit(benchmark::kMillisecond);

// The floor: the library's own reading into one interleaved buffer, split
// into two channel vectors.
static void BM_LoadPlainLibsndfile(benchmark::State& state) {
  File();
  for (auto _ : state) {
    SF_INFO info = {};
    SNDFILE* f = sf_open(File().Path().c_str(), SFM_READ, &info);
    std::vector<double> left(info.frames), right(info.frames);
    std::vector<double> chunk(4096);
    sf_count_t pos = 0, n;
    while ((n = sf_readf_double(f, chunk.data(), 2048)) > 0) {
      for (sf_count_t i = 0; i < n; i++) {
        left[pos + i] = chunk[2 * i];
        right[pos + i] = chunk[2 * i + 1];
      }
      pos += n;
    }
    sf_close(f);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
}
BENCHMARK(BM_LoadPlainLibsndfile)->Unit(benchmark::kMillisecond);

static void BM_ResampleTo48k(benchmark::State& state) {
  std::unique_ptr<AudioFile> source = Loaded();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<BASE_TypedBuf<double>> channels(2);
    for (int c = 0; c < 2; c++) {
      BASE_TypedBuf<double>* b = nullptr;
      source->GetData(c, &b);
      channels[c] = *b;
    }
    AudioFile doc(2, kRate, source->GetInternalFormat(), &channels);
    state.ResumeTiming();
    doc.Resample(48000);
    benchmark::DoNotOptimize(channels[0].Get());
  }
}
BENCHMARK(BM_ResampleTo48k)->Unit(benchmark::kMillisecond);

static void BM_BuildPyramid(benchmark::State& state) {
  std::unique_ptr<AudioFile> source = Loaded();
  BASE_TypedBuf<double>* left = nullptr;
  source->GetData(0, &left);
  // What the editor's first waveform of a whole document costs: the
  // overview over the samples in place, read at 2048 points.
  BASE_TypedBuf<double> curve;
  for (auto _ : state) {
    SamplesPyramid2 pyramid;
    pyramid.SetSource(left);
    pyramid.GetValues(0, left->GetSize(), 2048, &curve);
    benchmark::DoNotOptimize(curve.Get());
  }
}
BENCHMARK(BM_BuildPyramid)->Unit(benchmark::kMillisecond);

// Capture then rewrite 10 s in the middle of the document, both channels,
// as the editor does for every edit (span widened by 4096 on each side).
static void BM_CaptureReplace10s(benchmark::State& state) {
  std::unique_ptr<AudioFile> source = Loaded();
  std::vector<BASE_TypedBuf<double>*> docs(2);
  SpectroEditFftObj2 left(2048, 4, 1, kRate), right(2048, 4, 1, kRate);
  std::vector<SpectroEditFftObj2*> objs = {&left, &right};
  for (int c = 0; c < 2; c++) {
    source->GetData(c, &docs[c]);
    objs[c]->SetSamples(docs[c]);
  }
  std::vector<ProcessObj*> procs = {&left, &right};
  FftProcessObj16 engine(procs, 2, 0, 2048, 4, 1, kRate);
  engine.SetAnalysisWindow(-1, (FftProcessObj16::WindowType)2);
  engine.SetSynthesisWindow(-1, (FftProcessObj16::WindowType)2);
  engine.SetKeepSynthesisEnergy(-1, false);

  const long start = 300L * kRate - 4096, end = 310L * kRate + 4096;
  const long startSample = 512 * (start / 512), endSample = 512 * ((end + 511) / 512);
  auto arm = [&](SpectroEditFftObj2::Mode mode) {
    engine.Reset();
    for (SpectroEditFftObj2* o : objs) {
      o->SetDataSelection(startSample / 2048.0, 0, endSample / 2048.0, 1024);
      o->RewindToStartSelection();
      o->SetMode(mode);
    }
  };
  std::vector<BASE_TypedBuf<double>> zeros(2), out(2);
  for (auto& z : zeros) BenchNeed(z.Resize(2048));
  // The rewritten samples land in buffers of the stretch's length, as the
  // editor's do.
  std::vector<BASE_TypedBuf<double>> result(2);
  for (auto& r : result) BenchNeed(r.Resize((int)(endSample - startSample)));
  for (auto _ : state) {
    std::vector<std::vector<BASE_TypedBuf<double>>> magns(2), phases(2);
    arm(SpectroEditFftObj2::GEN_DATA);
    for (long pos = startSample; pos < endSample; pos += 2048) {
      engine.Process(zeros, {}, nullptr);
      for (int c = 0; c < 2; c++) objs[c]->TakeGeneratedData(&magns[c], &phases[c]);
    }
    arm(SpectroEditFftObj2::REPLACE_DATA);
    for (int c = 0; c < 2; c++) {
      objs[c]->ClearReplaceData();
      objs[c]->SetReplaceData(std::move(magns[c]), std::move(phases[c]));
    }
    for (long pos = startSample; pos < endSample; pos += 2048) {
      for (auto& o : out) BenchNeed(o.Resize(2048));
      engine.Process(zeros, {}, &out);
      for (int c = 0; c < 2; c++) std::copy(out[c].Get(), out[c].Get() + 2048, result[c].Get() + (pos - startSample));
    }
    // The lines go back for the next capture to fill, as the editor's do.
    for (int c = 0; c < 2; c++) {
      objs[c]->TakeReplaceData(&magns[c], &phases[c]);
      objs[c]->GiveSpareLines(&magns[c]);
      objs[c]->GiveSpareLines(&phases[c]);
    }
    benchmark::DoNotOptimize(result[0].Get());
  }
}
// The warm-up leaves the edit objects holding the lines of one capture, as in
// a session that has edited before: the first capture of a process also pays
// for the system's first touch of every page its lines fill.
BENCHMARK(BM_CaptureReplace10s)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0);

int main(int argc, char** argv) {
  RecordingReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  double ms = reporter.Time("BM_CaptureReplace10s");
  if (ms > 0) printf("capture+replace of 10 s stereo: %.1f ms of CPU time (aim: under 100 ms)\n", ms);
  benchmark::Shutdown();
  return 0;
}
