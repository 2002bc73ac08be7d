#include "editor/blockedit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "base/parallel.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/polar.h"
#include "dsp/utils.h"
#include "dsp/utilsimpl.h"
#include "dsp/window.h"

namespace {
// Blocks per thread of a segment of an edit.
const long kBlocksPerWorker = 2;
// The most bytes of old samples the segments of an edit hold at a time.
const long kSegmentBytes = 96L << 20;
// Samples read back at a time when an edit is undone half way, and copied
// into a backup's memory per task.
const long kRestorePiece = 1L << 20;
const long kBackupPiece = 1L << 18;

// The cross-fade of the difference at the stretch's two ends (a, b as
// fractions of the rewritten count), the samples at a document end taken
// unfaded: the weight the single pass gives sample i of the stretch.
struct Fade {
  long count = 0;
  long half = 0;
  double a = 0.0, b = 0.0;
  long keepStart = 0, keepEnd = 0;
  // Samples [plainFrom, plainTo) have the weight 1.
  long plainFrom = 0, plainTo = 0;

  void Set(long n, bool atStart, bool atEnd) {
    count = n;
    half = static_cast<long>(0.5 * static_cast<int>(n));
    b = std::min(3072.0 / n, 0.5);
    a = std::min(2048.0 / n, b);
    keepStart = atStart ? static_cast<long>(n * b) : 0;
    keepEnd = atEnd ? static_cast<long>(n * b) : 0;
    double m = static_cast<double>(n - 1);
    plainFrom = static_cast<long>(std::ceil(b * m));
    plainTo = static_cast<long>(std::ceil((1.0 - b) * m));
    if (plainFrom > half || plainTo < half) plainFrom = plainTo = 0;
  }

  double Apply(long i, double d) const {
    if (d == 0.0 || i < keepStart || i >= count - keepEnd || (i >= plainFrom && i < plainTo)) return d;
    double m = static_cast<double>(count - 1);
    if (i < half) return d * utilsimpl::Ramp(static_cast<int>(i), m, a, b);
    return d * (1.0 - utilsimpl::Ramp(static_cast<int>(i), m, 1.0 - b, 1.0 - a));
  }
};

// Sizes a scratch buffer; running out of memory ends the edit.
template <class T>
T* Need(BASE_TypedBuf<T>* buf, long n) {
  if (n > INT_MAX || (!buf->Resize(static_cast<int>(n), false) && n > 0)) throw std::bad_alloc();
  return buf->Get();
}
}  // namespace

struct BlockEdit::Scratch {
  BASE_TypedBuf<double> frame;
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  // The command's rows of one spectrum, as complex values and as magnitudes
  // and phases.
  BASE_TypedBuf<BASE_FFT_COMPLEX> band;
  BASE_TypedBuf<double> bandMagns, bandPhases;
  // A difference spectrum: zero but for the command's rows and their
  // mirrors, which each difference overwrites.
  BASE_TypedBuf<BASE_FFT_COMPLEX> difference;
  std::pair<int, int> differenceRows{0, 0};
  SliceLines magns, phases;
  // The command's rows of the lines as read (row by row of each line),
  // before the command edited them.
  BASE_TypedBuf<double> readMagns, readPhases;
  // The change of magnitude of each of those rows of a line.
  BASE_TypedBuf<double> change;
  BASE_TypedBuf<double> out;
};

struct BlockEdit::Segment {
  // Lines [s0, s1), which own samples [o0, o1) and read samples [from, to).
  long s0 = 0, s1 = 0;
  long from = 0, to = 0, o0 = 0, o1 = 0;
  // Each channel's samples [from, to) as they were.
  std::vector<BASE_TypedBuf<double>> samples;
  // Whether samples [o0, o1) are (being) rewritten in the document and not
  // yet known to be in the backups.
  bool rewritten = false;
};

struct BlockEdit::Job {
  std::vector<BASE_TypedBuf<double>*> channels;
  std::vector<Command*> commands;
  // Each channel's samples as they were before the edit, from sample
  // sourceFrom on (its part of the span that the running blocks read).
  std::vector<const double*> source;
  long sourceFrom = 0;
  long startLine = 0, endLine = 0;
  // Inner lines [inner0, inner1), total of them.
  long inner0 = 0, inner1 = 0;
  // Each command's rows [rowStart, rowEnd): all it may change of a line.
  std::vector<int> rowStart, rowEnd;
  int total = 0;
  long from = 0, to = 0;
  Fade fade;
  // The edited bands of the commands that are not column-local.
  std::vector<BASE_TypedBuf<double>> bands;

  bool Edits(int c) const { return c < static_cast<int>(commands.size()) && commands[c]; }
};

BlockEdit::BlockEdit(int frame, int overlap) : mFrame(frame), mOverlap(overlap), mHop(frame / overlap) {}

bool BlockEdit::HaveWindows() {
  return mAnalysisWindow.GetSize() == mFrame ||
         FftProcessObj16::MakeWindows(mFrame, mOverlap, FftProcessObj16::WindowHanningPowOverlap,
                                      FftProcessObj16::WindowHanningPowOverlap, &mAnalysisWindow, &mSynthesisWindow);
}

void BlockEdit::SetBlocks(long lines, int maxWorkers) {
  mBlockLines = std::max(1L, lines);
  mMaxWorkers = std::max(0, maxWorkers);
}

namespace {
// Runs run(c, first, end, scratch) for the blocks of `lines` lines of
// [first, end) of every channel c that `want` names, on every core, each
// thread with its own of scratch (one per thread, kept from call to call).
// The tasks alongside run first, each a task of its own beside the blocks.
template <class S>
void ForBlocks(int channels, long first, long end, long lines, int maxWorkers, const std::function<bool(int)>& want,
               std::vector<S>* scratch, const std::function<void(int, long, long, S*)>& run,
               const std::vector<std::function<void()>>& alongside = {}) {
  std::vector<int> wanted;
  for (int c = 0; c < channels; c++)
    if (want(c)) wanted.push_back(c);
  long blocks = end > first ? (end - first + lines - 1) / lines : 0;
  int extra = static_cast<int>(alongside.size());
  int tasks = static_cast<int>(blocks * static_cast<long>(wanted.size())) + extra;
  int workers = BASE_ParallelWorkers(tasks, maxWorkers);
  if (static_cast<int>(scratch->size()) < workers) scratch->resize(workers);
  BASE_RunParallel(
      tasks,
      [&](int task, int worker) {
        if (task < extra) return alongside[task]();
        task -= extra;
        long b0 = first + (task / static_cast<long>(wanted.size())) * lines;
        run(wanted[task % wanted.size()], b0, std::min(end, b0 + lines), &(*scratch)[worker]);
      },
      maxWorkers);
}
}  // namespace

bool BlockEdit::Prepare(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
                        const Stretch& stretch, Job* job) {
  if (channels.empty()) return false;
  job->channels = channels;
  job->commands = commands;
  job->startLine = stretch.startLine;
  job->endLine = stretch.endLine;
  job->inner0 = stretch.startLine + stretch.margin;
  job->inner1 = std::max(job->inner0, stretch.endLine - stretch.margin);
  job->total = static_cast<int>(job->inner1 - job->inner0);
  // The span of the stretch's frames, clipped to the document.
  long start = stretch.startLine * mHop;
  long length = (stretch.endLine - stretch.startLine - 1) * mHop + mFrame;
  long docLength = channels[0]->GetSize();
  job->from = std::max(0L, start);
  job->to = std::min(docLength, start + length);
  long n = job->to - job->from;
  if (n <= 0) return false;
  job->fade.Set(n, start < 0, start + length >= docLength);
  int numChannels = static_cast<int>(channels.size());
  job->rowStart.assign(numChannels, 0);
  job->rowEnd.assign(numChannels, 0);
  // Each command's rows, found on a line of the engine's size.
  SliceLines probe(1);
  if (!probe[0].Resize(mFrame / 2)) {
    mOutOfMemory = true;
    return false;
  }
  for (int c = 0; c < numChannels; c++)
    if (job->Edits(c)) commands[c]->GetDataBoundsSlice(probe, &job->rowStart[c], &job->rowEnd[c]);
  return true;
}

bool BlockEdit::Run(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
                    const Stretch& stretch, const std::shared_ptr<SampleStore>& store, long* from, long* count) {
  // A paste takes its pasted selection, and with it its rows.
  for (Command* command : commands)
    if (command) command->BeginColumns();
  mOutOfMemory = !HaveWindows();
  mRestoreFailed = false;
  Job job;
  if (mOutOfMemory || !Prepare(channels, commands, stretch, &job)) return false;
  int numChannels = static_cast<int>(channels.size());
  std::vector<std::unique_ptr<SampleBackup>> backups(numChannels);
  for (int c = 0; c < numChannels; c++)
    if (job.Edits(c)) backups[c].reset(new SampleBackup(store));
  // Three segments at a time: the one being rewritten, the one before it,
  // whose old samples go to the backups meanwhile, and the next one, whose
  // samples are copied aside meanwhile. Samples [job.from, backedUp) are in
  // the backups.
  Segment segments[3];
  Segment *before = &segments[0], *now = &segments[1], *next = &segments[2];
  for (Segment& segment : segments) segment.samples.resize(numChannels);
  long backedUp = job.from;
  bool appended = true;
  // The tasks that give the old samples of the segment before to the
  // backups: those that memory holds are copied in pieces on every thread
  // (fresh memory is slow to write first), the others go to the store's
  // file in one task (the store serves one thread).
  auto backUp = [&](std::vector<std::function<void()>>* tasks) {
    std::vector<int> toFile;
    long n = before->o1 - before->o0;
    for (int c = 0; c < numChannels; c++) {
      if (!job.Edits(c)) continue;
      const double* old = before->samples[c].Get() + (before->o0 - before->from);
      double* place = backups[c]->Extend(n);
      if (!place) toFile.push_back(c);
      for (long at = 0; place && at < n; at += kBackupPiece)
        tasks->push_back([=] { std::copy(old + at, old + std::min(n, at + kBackupPiece), place + at); });
    }
    if (toFile.empty()) return;
    const Segment* segment = before;
    tasks->push_back([&, segment, toFile, n] {
      for (int c : toFile)
        if (appended) appended = backups[c]->Append(segment->samples[c].Get() + (segment->o0 - segment->from), n);
    });
  };
  auto restore = [&] {
    mOutOfMemory = true;
    for (int c = 0; c < numChannels; c++) {
      if (!job.Edits(c)) continue;
      double* doc = channels[c]->Get();
      if (!ReadBack(*backups[c], backedUp - job.from, doc + job.from)) mRestoreFailed = true;
      for (const Segment& segment : segments) {
        long a = std::max(backedUp, segment.o0);
        if (segment.rewritten && segment.o1 > a)
          std::copy(segment.samples[c].Get() + (a - segment.from),
                    segment.samples[c].Get() + (segment.o1 - segment.from), doc + a);
      }
    }
    return false;
  };
  std::vector<Scratch> scratch;
  try {
    // Nothing is written yet: a band edited whole is read from the document.
    job.sourceFrom = job.from;
    for (BASE_TypedBuf<double>* channel : channels) job.source.push_back(channel->Get() + job.from);
    EditBands(&job);
    // Blocks own the samples of their lines' hops, over every line whose
    // hop holds a sample of the span. They run a segment at a time; a
    // segment's frames read the samples of overlap - 1 hops beyond it on
    // each side as they were.
    long endHop = stretch.endLine + mOverlap - 1;
    long segmentLines = SegmentLines(numChannels);
    auto plan = [&](Segment* segment, long s0) {
      auto clip = [&job](long s) { return std::clamp(s, job.from, job.to); };
      segment->s0 = s0;
      // The last segment's old samples go to the backups with nothing
      // alongside: it is a short one.
      long tail = std::max(mBlockLines, segmentLines / 4);
      long lines = endHop - s0 <= segmentLines && endHop - s0 > tail ? endHop - s0 - tail : segmentLines;
      segment->s1 = std::min(endHop, s0 + lines);
      segment->from = clip((s0 - mOverlap + 1) * mHop);
      segment->to = clip((segment->s1 + mOverlap - 1) * mHop);
      segment->o0 = clip(s0 * mHop);
      segment->o1 = clip(segment->s1 * mHop);
      segment->rewritten = false;
    };
    // A segment's samples before o0 are rewritten in the document by then:
    // they come from the segment before it.
    auto copyAside = [&](Segment* segment, const Segment& previous, int c) {
      double* w = Need(&segment->samples[c], segment->to - segment->from);
      if (segment->o0 > segment->from) {
        const double* old = previous.samples[c].Get() + (segment->from - previous.from);
        std::copy(old, old + (segment->o0 - segment->from), w);
      }
      const double* doc = channels[c]->Get();
      std::copy(doc + segment->o0, doc + segment->to, w + (segment->o0 - segment->from));
    };
    plan(now, job.startLine);
    for (int c = 0; c < numChannels; c++)
      if (job.Edits(c)) copyAside(now, *before, c);
    while (true) {
      for (int c = 0; c < numChannels; c++) job.source[c] = now->samples[c].Get();
      job.sourceFrom = now->from;
      now->rewritten = true;
      std::vector<std::function<void()>> alongside;
      if (before->rewritten && before->o1 > before->o0) backUp(&alongside);
      bool more = now->s1 < endHop;
      if (more) {
        plan(next, now->s1);
        for (int c = 0; c < numChannels; c++)
          if (job.Edits(c)) alongside.push_back([&, c] { copyAside(next, *now, c); });
      }
      ForBlocks<Scratch>(
          numChannels, now->s0, now->s1, mBlockLines, mMaxWorkers, [&](int c) { return job.Edits(c); }, &scratch,
          [&](int c, long b0, long b1, Scratch* s) { RewriteBlock(job, c, b0, b1, s); }, alongside);
      if (!appended) return restore();
      if (before->rewritten) backedUp = std::max(backedUp, before->o1);
      before->rewritten = false;
      std::swap(before, now);
      if (!more) break;
      std::swap(now, next);
    }
    // The last segment's alone.
    if (before->o1 > before->o0) {
      std::vector<std::function<void()>> tasks;
      backUp(&tasks);
      BASE_RunParallel(
          static_cast<int>(tasks.size()), [&tasks](int task, int) { tasks[task](); }, mMaxWorkers);
    }
    if (!appended) return restore();
    backedUp = std::max(backedUp, before->o1);
  } catch (const std::bad_alloc&) {
    // Out of memory half way: the document gets back what it held.
    return restore();
  }
  for (int c = 0; c < numChannels; c++)
    if (job.Edits(c)) commands[c]->SetSampleBackup(c, job.from, std::move(backups[c]));
  *from = job.from;
  *count = job.to - job.from;
  return true;
}

long BlockEdit::SegmentLines(int channels) const {
  // A couple of blocks per thread, the old samples of three segments within
  // kSegmentBytes.
  long bound = kSegmentBytes / (3L * std::max(1, channels) * mHop * static_cast<long>(sizeof(double)));
  long workers = BASE_ParallelWorkers(INT_MAX, mMaxWorkers);
  return std::max(std::min(mBlockLines * workers * kBlocksPerWorker, bound), 4L * mOverlap);
}

bool BlockEdit::ReadBack(const SampleBackup& backup, long n, double* out) {
  // A piece that cannot be read leaves its samples as they are; the others
  // are still read.
  bool all = true;
  for (long done = 0; done < n; done += kRestorePiece)
    if (!backup.Read(done, std::min(kRestorePiece, n - done), out + done)) all = false;
  return all;
}

bool BlockEdit::Gather(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
                       const Stretch& stretch, std::vector<BASE_TypedBuf<double>>* magns,
                       std::vector<BASE_TypedBuf<double>>* phases) {
  mOutOfMemory = !HaveWindows();
  Job job;
  if (mOutOfMemory || !Prepare(channels, commands, stretch, &job)) return false;
  // Nothing is written: the frames are read from the document itself.
  job.sourceFrom = job.from;
  for (BASE_TypedBuf<double>* channel : channels) job.source.push_back(channel->Get() + job.from);
  try {
    GatherBands(
        &job, [&job](int c) { return job.Edits(c); }, magns, phases);
  } catch (const std::bad_alloc&) {
    mOutOfMemory = true;
    return false;
  }
  return true;
}

void BlockEdit::GatherBands(Job* job, const std::function<bool(int)>& want, std::vector<BASE_TypedBuf<double>>* magns,
                            std::vector<BASE_TypedBuf<double>>* phases) const {
  int numChannels = static_cast<int>(job->channels.size());
  magns->assign(numChannels, BASE_TypedBuf<double>());
  if (phases) phases->assign(numChannels, BASE_TypedBuf<double>());
  auto gathers = [job, want](int c) { return want(c) && job->rowEnd[c] > job->rowStart[c]; };
  for (int c = 0; c < numChannels; c++) {
    if (!gathers(c)) continue;
    long size = static_cast<long>(job->rowEnd[c] - job->rowStart[c]) * job->total;
    Need(&(*magns)[c], size);
    if (phases) Need(&(*phases)[c], size);
  }
  std::vector<Scratch> scratch;
  ForBlocks<Scratch>(numChannels, job->inner0, job->inner1, mBlockLines, mMaxWorkers, gathers, &scratch,
                     [&](int c, long b0, long b1, Scratch* s) {
                       Analyse(*job, c, b0, b1, s);
                       int column = static_cast<int>(b0 - job->inner0);
                       job->commands[c]->GetSelectedColumns(s->magns, &(*magns)[c], column, job->total);
                       if (phases) job->commands[c]->GetSelectedColumns(s->phases, &(*phases)[c], column, job->total);
                     });
}

void BlockEdit::Analyse(const Job& job, int c, long first, long end, Scratch* s) const {
  long lines = end - first;
  int bins = mFrame / 2;
  int r0 = job.rowStart[c], rows = std::max(0, job.rowEnd[c] - r0);
  s->magns.resize(lines);
  s->phases.resize(lines);
  double* x = Need(&s->frame, mFrame);
  const double* source = job.source[c];
  for (long i = 0; i < lines; i++) {
    for (BASE_TypedBuf<double>* line : {&s->magns[i], &s->phases[i]}) {
      // Rows beyond the command's are never read: zero once.
      if (line->GetSize() != bins) Utils::FillAllZero(Need(line, bins), bins);
    }
    if (rows == 0) continue;
    // The frame's samples from the undo copy, through the analysis window;
    // none outside the document.
    long pos = (first + i) * mHop;
    long j0 = std::clamp(job.from - pos, 0L, static_cast<long>(mFrame));
    long j1 = std::clamp(job.to - pos, j0, static_cast<long>(mFrame));
    const double* in = source + (pos - job.sourceFrom);
    const double* w = mAnalysisWindow.Get();
    std::fill(x, x + j0, 0.0);
    for (long j = j0; j < j1; j++) x[j] = in[j] * w[j];
    std::fill(x + j1, x + mFrame, 0.0);
    // A thread's first transform makes its working memory.
    if (!FftProcessObj16::ComputeFft(s->frame, &s->spectrum, 1) || !s->band.Set(s->spectrum.Get() + r0, rows) ||
        !Utils::ComplexToMagnPhase(&s->bandMagns, &s->bandPhases, s->band))
      throw std::bad_alloc();
    std::copy(s->bandMagns.Get(), s->bandMagns.Get() + rows, s->magns[i].Get() + r0);
    std::copy(s->bandPhases.Get(), s->bandPhases.Get() + rows, s->phases[i].Get() + r0);
  }
}

void BlockEdit::EditBands(Job* job) {
  auto whole = [job](int c) { return job->Edits(c) && !job->commands[c]->IsColumnLocal(); };
  GatherBands(job, whole, &job->bands, nullptr);
  // One channel after the other: each edit of a band runs on every core
  // itself, and only one edit's working memory is held at a time.
  for (size_t c = 0; c < job->channels.size(); c++)
    if (job->bands[c].GetSize() > 0) job->commands[c]->ApplyBand(&job->bands[c], job->total);
}

void BlockEdit::RewriteBlock(const Job& job, int c, long first, long end, Scratch* s) const {
  long o0 = std::max(job.from, first * mHop), o1 = std::min(job.to, end * mHop);
  if (o0 >= o1) return;
  Utils::FillAllZero(Need(&s->out, o1 - o0), static_cast<int>(o1 - o0));
  // The edited frames that reach into the block's samples.
  long f0 = std::max(job.inner0, first - mOverlap + 1), f1 = std::min(job.inner1, end);
  int r0 = job.rowStart[c], rows = std::max(0, job.rowEnd[c] - r0);
  if (f0 < f1 && rows > 0) {
    Analyse(job, c, f0, f1, s);
    double* readMagns = Need(&s->readMagns, (f1 - f0) * rows);
    double* readPhases = Need(&s->readPhases, (f1 - f0) * rows);
    for (long i = 0; i < f1 - f0; i++) {
      std::copy(s->magns[i].Get() + r0, s->magns[i].Get() + r0 + rows, readMagns + i * rows);
      std::copy(s->phases[i].Get() + r0, s->phases[i].Get() + r0 + rows, readPhases + i * rows);
    }
    const Command* command = job.commands[c];
    int column = static_cast<int>(f0 - job.inner0);
    if (command->IsColumnLocal()) {
      command->ApplyColumns(&s->magns, &s->phases, column, job.total);
    } else {
      command->ReplaceSelectedColumns(&s->magns, job.bands[c], column, job.total);
    }
    for (long i = 0; i < f1 - f0; i++) AddDifference(job, c, i, (f0 + i) * mHop, s, o0);
  }
  const double* source = job.source[c] + (o0 - job.sourceFrom);
  const double* diff = s->out.Get();
  double* doc = job.channels[c]->Get() + o0;
  for (long j = 0; j < o1 - o0; j++) {
    double v = source[j] + job.fade.Apply(o0 - job.from + j, diff[j]);
    doc[j] = std::min(1.0, std::max(-1.0, v));
  }
}

void BlockEdit::AddDifference(const Job& job, int c, long i, long pos, Scratch* s, long outStart) const {
  int r0 = job.rowStart[c], rows = job.rowEnd[c] - r0;
  const double* m = s->magns[i].Get() + r0;
  const double* p = s->phases[i].Get() + r0;
  const double* rm = s->readMagns.Get() + i * rows;
  const double* rp = s->readPhases.Get() + i * rows;
  size_t bytes = sizeof(double) * size_t(rows);
  if (std::memcmp(m, rm, bytes) == 0 && std::memcmp(p, rp, bytes) == 0) return;
  if (s->difference.GetSize() != mFrame || s->differenceRows != std::make_pair(r0, rows)) {
    Need(&s->difference, mFrame);
    Utils::FillAllZero(&s->difference);
    s->differenceRows = std::make_pair(r0, rows);
  }
  BASE_FFT_COMPLEX* d = s->difference.Get() + r0;
  // The bins whose phase stayed (all of them, for most edits) change along
  // it by their change of magnitude, converted all at once; the others by
  // the difference of the two complex values.
  double* change = Need(&s->change, rows);
  bool turned = false;
  for (int k = 0; k < rows; k++) {
    bool stayed = p[k] == rp[k];
    change[k] = stayed && m[k] != rm[k] ? m[k] - rm[k] : 0.0;
    turned = turned || !stayed;
  }
  Polar::ToComplex(change, p, d, rows);
  for (int k = 0; turned && k < rows; k++) {
    if (p[k] == rp[k]) continue;
    BASE_FFT_COMPLEX now, was;
    Utils::MagnPhaseToComplex(&now, m[k], p[k]);
    Utils::MagnPhaseToComplex(&was, rm[k], rp[k]);
    d[k] = BASE_FFT_COMPLEX{now.re - was.re, now.im - was.im};
  }
  Utils::FillSecondFftHalf(&s->difference);
  if (!FftProcessObj16::ComputeInverseFft(s->difference, &s->frame, 1)) throw std::bad_alloc();
  // The frame's samples that fall into the block's, through the synthesis
  // window.
  long j0 = std::max(0L, outStart - pos);
  long j1 = std::min<long>(mFrame, outStart + s->out.GetSize() - pos);
  const double* x = s->frame.Get();
  const double* w = mSynthesisWindow.Get();
  double* o = s->out.Get() + (pos - outStart);
  for (long j = j0; j < j1; j++) o[j] += x[j] * w[j];
}
