#include "editor/blockedit.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/parallel.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/utils.h"
#include "dsp/utilsimpl.h"
#include "dsp/window.h"

namespace {
// Samples per task of the undo copies.
const long kCopyChunk = 1L << 20;

// The cross-fade of the difference at the stretch's two ends (a, b as
// fractions of the rewritten count), the samples at a document end taken
// unfaded: the weight the single pass gives sample i of the stretch.
struct Fade {
  long count = 0;
  long half = 0;
  double a = 0.0, b = 0.0;
  long keepStart = 0, keepEnd = 0;

  double Apply(long i, double d) const {
    if (d == 0.0 || i < keepStart || i >= count - keepEnd) return d;
    double m = static_cast<double>(count - 1);
    if (i < half) return d * utilsimpl::Ramp(static_cast<int>(i), m, a, b);
    return d * (1.0 - utilsimpl::Ramp(static_cast<int>(i), m, 1.0 - b, 1.0 - a));
  }
};

bool SameLine(const BASE_TypedBuf<double>& x, const BASE_TypedBuf<double>& y) {
  return x.GetSize() == y.GetSize() && std::memcmp(x.Get(), y.Get(), sizeof(double) * size_t(x.GetSize())) == 0;
}
}  // namespace

struct BlockEdit::Scratch {
  BASE_TypedBuf<double> frame;
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  SliceLines magns, phases;
  // The lines as read, before the command edited them.
  SliceLines readMagns, readPhases;
  BASE_TypedBuf<double> out;
};

struct BlockEdit::Job {
  std::vector<BASE_TypedBuf<double>*> channels;
  std::vector<Command*> commands;
  // Each channel's undo copy of samples [from, to).
  std::vector<const double*> source;
  long startLine = 0, endLine = 0;
  // Inner lines [inner0, inner1), total of them.
  long inner0 = 0, inner1 = 0;
  int total = 0;
  long from = 0, to = 0;
  Fade fade;
  // The edited bands of the commands that are not column-local.
  std::vector<BASE_TypedBuf<double>> bands;

  bool Edits(int c) const { return c < static_cast<int>(commands.size()) && commands[c]; }
};

BlockEdit::BlockEdit(int frame, int overlap) : mFrame(frame), mOverlap(overlap), mHop(frame / overlap) {
  FftProcessObj16::MakeWindows(frame, overlap, FftProcessObj16::WindowHanningPowOverlap,
                               FftProcessObj16::WindowHanningPowOverlap, &mAnalysisWindow, &mSynthesisWindow);
}

void BlockEdit::SetBlocks(long lines, int maxWorkers) {
  mBlockLines = std::max(1L, lines);
  mMaxWorkers = std::max(0, maxWorkers);
}

namespace {
// Runs run(c, first, end, scratch) for the blocks of `lines` lines of
// [first, end) of every channel c that `want` names, on every core; each
// thread has its own scratch.
template <class S>
void ForBlocks(int channels, long first, long end, long lines, int maxWorkers, const std::function<bool(int)>& want,
               const std::function<void(int, long, long, S*)>& run) {
  std::vector<int> wanted;
  for (int c = 0; c < channels; c++)
    if (want(c)) wanted.push_back(c);
  long blocks = end > first ? (end - first + lines - 1) / lines : 0;
  int tasks = static_cast<int>(blocks * static_cast<long>(wanted.size()));
  std::vector<S> scratch(BASE_ParallelWorkers(tasks, maxWorkers));
  BASE_RunParallel(
      tasks,
      [&](int task, int worker) {
        long b0 = first + (task / static_cast<long>(wanted.size())) * lines;
        run(wanted[task % wanted.size()], b0, std::min(end, b0 + lines), &scratch[worker]);
      },
      maxWorkers);
}
}  // namespace

bool BlockEdit::Run(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
                    const Stretch& stretch, long* from, long* count) {
  if (channels.empty()) return false;
  Job job;
  job.channels = channels;
  job.commands = commands;
  job.startLine = stretch.startLine;
  job.endLine = stretch.endLine;
  job.inner0 = stretch.startLine + stretch.margin;
  job.inner1 = std::max(job.inner0, stretch.endLine - stretch.margin);
  job.total = static_cast<int>(job.inner1 - job.inner0);
  // The span of the stretch's frames, clipped to the document.
  long start = stretch.startLine * mHop;
  long length = (stretch.endLine - stretch.startLine - 1) * mHop + mFrame;
  long docLength = channels[0]->GetSize();
  job.from = std::max(0L, start);
  job.to = std::min(docLength, start + length);
  long n = job.to - job.from;
  if (n <= 0) return false;
  Fade& fade = job.fade;
  fade.count = n;
  fade.half = static_cast<long>(0.5 * static_cast<int>(n));
  fade.b = std::min(3072.0 / n, 0.5);
  fade.a = std::min(2048.0 / n, fade.b);
  fade.keepStart = start < 0 ? static_cast<long>(n * fade.b) : 0;
  fade.keepEnd = start + length >= docLength ? static_cast<long>(n * fade.b) : 0;

  // The undo copies, whole before any block writes.
  int numChannels = static_cast<int>(channels.size());
  std::vector<BASE_TypedBuf<double>> copies(numChannels);
  for (int c = 0; c < numChannels; c++)
    if (job.Edits(c)) copies[c].Resize(static_cast<int>(n), false);
  long chunks = (n + kCopyChunk - 1) / kCopyChunk;
  BASE_RunParallel(
      static_cast<int>(chunks * numChannels),
      [&](int task, int) {
        int c = static_cast<int>(task % numChannels);
        long c0 = (task / numChannels) * kCopyChunk, c1 = std::min(n, c0 + kCopyChunk);
        if (job.Edits(c)) std::copy(channels[c]->Get() + job.from + c0, channels[c]->Get() + job.from + c1,
                                    copies[c].Get() + c0);
      },
      mMaxWorkers);
  job.source.assign(numChannels, nullptr);
  for (int c = 0; c < numChannels; c++) {
    if (!job.Edits(c)) continue;
    commands[c]->SetSampleBackup(c, job.from, std::move(copies[c]));
    job.source[c] = commands[c]->GetSampleBackup().Get();
    commands[c]->BeginColumns();
  }

  EditBands(&job);
  // Blocks own the samples of their lines' hops, over every line whose hop
  // holds a sample of the span.
  long endHop = stretch.endLine + mOverlap - 1;
  ForBlocks<Scratch>(numChannels, job.startLine, endHop, mBlockLines, mMaxWorkers,
                     [&](int c) { return job.Edits(c); },
                     [&](int c, long b0, long b1, Scratch* s) { RewriteBlock(job, c, b0, b1, s); });
  *from = job.from;
  *count = n;
  return true;
}

void BlockEdit::Analyse(const Job& job, int c, long first, long end, Scratch* s) const {
  long lines = end - first;
  s->magns.resize(lines);
  s->phases.resize(lines);
  s->frame.Resize(mFrame);
  const double* source = job.source[c];
  for (long i = 0; i < lines; i++) {
    // The frame's samples from the undo copy; none outside the document.
    long pos = (first + i) * mHop;
    double* x = s->frame.Get();
    for (int j = 0; j < mFrame; j++) {
      long p = pos + j;
      x[j] = p >= job.from && p < job.to ? source[p - job.from] : 0.0;
    }
    Window::Apply(mAnalysisWindow, &s->frame);
    FftProcessObj16::ComputeFft(s->frame, &s->spectrum, 1);
    Utils::TakeHalf(&s->spectrum);
    Utils::ComplexToMagnPhase(&s->magns[i], &s->phases[i], s->spectrum);
  }
}

void BlockEdit::EditBands(Job* job) {
  int numChannels = static_cast<int>(job->channels.size());
  job->bands.assign(numChannels, BASE_TypedBuf<double>());
  auto needs = [job](int c) { return job->Edits(c) && !job->commands[c]->IsColumnLocal(); };
  bool any = false;
  for (int c = 0; c < numChannels; c++) {
    if (!needs(c)) continue;
    // The command's rows, found on a line of the engine's size.
    SliceLines probe(1);
    probe[0].Resize(mFrame / 2);
    int s = 0, e = 0;
    if (!job->commands[c]->GetDataBoundsSlice(probe, &s, &e) || e <= s) continue;
    job->bands[c].Resize((e - s) * job->total);
    any = true;
  }
  if (!any) return;
  auto gathers = [job, needs](int c) { return needs(c) && job->bands[c].GetSize() > 0; };
  ForBlocks<Scratch>(numChannels, job->inner0, job->inner1, mBlockLines, mMaxWorkers, gathers,
                     [&](int c, long b0, long b1, Scratch* s) {
                       Analyse(*job, c, b0, b1, s);
                       job->commands[c]->GetSelectedColumns(s->magns, &job->bands[c],
                                                            static_cast<int>(b0 - job->inner0), job->total);
                     });
  BASE_RunParallel(
      numChannels,
      [&](int c, int) {
        if (gathers(c)) job->commands[c]->ApplyBand(&job->bands[c], job->total);
      },
      mMaxWorkers);
}

void BlockEdit::RewriteBlock(const Job& job, int c, long first, long end, Scratch* s) const {
  long o0 = std::max(job.from, first * mHop), o1 = std::min(job.to, end * mHop);
  if (o0 >= o1) return;
  s->out.Resize(static_cast<int>(o1 - o0), false);
  Utils::FillAllZero(&s->out);
  // The edited frames that reach into the block's samples.
  long f0 = std::max(job.inner0, first - mOverlap + 1), f1 = std::min(job.inner1, end);
  if (f0 < f1) {
    Analyse(job, c, f0, f1, s);
    s->readMagns = s->magns;
    s->readPhases = s->phases;
    const Command* command = job.commands[c];
    int column = static_cast<int>(f0 - job.inner0);
    if (command->IsColumnLocal()) {
      command->ApplyColumns(&s->magns, &s->phases, column, job.total);
    } else {
      command->ReplaceSelectedColumns(&s->magns, job.bands[c], column, job.total);
    }
    for (long i = 0; i < f1 - f0; i++) AddDifference(static_cast<int>(i), (f0 + i) * mHop, s, o0, &s->out);
  }
  const double* source = job.source[c] + (o0 - job.from);
  const double* diff = s->out.Get();
  double* doc = job.channels[c]->Get() + o0;
  for (long j = 0; j < o1 - o0; j++) {
    double v = source[j] + job.fade.Apply(o0 - job.from + j, diff[j]);
    doc[j] = std::min(1.0, std::max(-1.0, v));
  }
}

void BlockEdit::AddDifference(int i, long pos, Scratch* s, long outStart, BASE_TypedBuf<double>* out) const {
  const BASE_TypedBuf<double>&m = s->magns[i], &p = s->phases[i];
  const BASE_TypedBuf<double>&rm = s->readMagns[i], &rp = s->readPhases[i];
  if (SameLine(m, rm) && SameLine(p, rp)) return;
  int bins = std::min({m.GetSize(), p.GetSize(), rm.GetSize(), rp.GetSize(), mFrame / 2});
  s->spectrum.Resize(mFrame);
  Utils::FillAllZero(&s->spectrum);
  BASE_FFT_COMPLEX* d = s->spectrum.Get();
  for (int k = 0; k < bins; k++) {
    if (m.Get()[k] == rm.Get()[k] && p.Get()[k] == rp.Get()[k]) continue;
    if (p.Get()[k] == rp.Get()[k]) {
      Utils::MagnPhaseToComplex(&d[k], m.Get()[k] - rm.Get()[k], p.Get()[k]);
      continue;
    }
    BASE_FFT_COMPLEX now, was;
    Utils::MagnPhaseToComplex(&now, m.Get()[k], p.Get()[k]);
    Utils::MagnPhaseToComplex(&was, rm.Get()[k], rp.Get()[k]);
    d[k] = BASE_FFT_COMPLEX{now.re - was.re, now.im - was.im};
  }
  Utils::FillSecondFftHalf(&s->spectrum);
  FftProcessObj16::ComputeInverseFft(s->spectrum, &s->frame, 1);
  // The frame's samples that fall into out, through the synthesis window.
  long j0 = std::max(0L, outStart - pos);
  long j1 = std::min<long>(mFrame, outStart + out->GetSize() - pos);
  const double* x = s->frame.Get();
  const double* w = mSynthesisWindow.Get();
  double* o = out->Get() + (pos - outStart);
  for (long j = j0; j < j1; j++) o[j] += x[j] * w[j];
}
