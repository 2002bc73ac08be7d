#include "editor/editcore.h"

#include <algorithm>
#include <cmath>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

namespace {
const double kLogFactor = 3.5;
const int kBins = EditCore::kFrame / 2;

// Lines l whose frame [l * hop, l * hop + frame) reaches past sample s.
long FirstLineTouching(double s, int hop, int frame) { return static_cast<long>(std::floor((s - frame) / hop)) + 1; }

// Lines l whose frame starts before sample s.
long LastLineBefore(double s, int hop) { return static_cast<long>(std::ceil(s / hop)) - 1; }

// A position on the display's logarithmic frequency axis (0..1) as a bin.
double ToBins(double y) { return Utils::LogScaleNorm(y, 1.0, kLogFactor) * kBins; }

// Two blocks of n zeros; false when they cannot be held.
bool ZeroBlocks(std::vector<BASE_TypedBuf<double>>* blocks, int n) {
  blocks->resize(2);
  for (BASE_TypedBuf<double>& b : *blocks) {
    if (b.GetSize() != n && !b.Resize(n)) return false;
    Utils::FillAllZero(&b);
  }
  return true;
}

// to becomes a copy of from; false when a line's copy cannot be held.
bool CopyLines(const SliceLines& from, SliceLines* to) {
  *to = from;
  for (size_t l = 0; l < from.size(); l++)
    if ((*to)[l].GetSize() != from[l].GetSize()) return false;
  return true;
}
}  // namespace

EditCore::EditCore(Document* document, double sampleRate) : mDocument(document) {
  FftProcessObj16::Init();
  std::vector<ProcessObj*> objs;
  for (auto& obj : mEditObjs) {
    obj.reset(new SpectroEditFftObj2(kFrame, mOverlap, 1, sampleRate));
    objs.push_back(obj.get());
  }
  mEngine.reset(new FftProcessObj16(objs, 2, 0, kFrame, mOverlap, 1, sampleRate));
  mEngine->SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  mEngine->SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  mEngine->SetKeepSynthesisEnergy(-1, false);
}

EditCore::~EditCore() = default;

int EditCore::NumChannels() const { return std::min(mDocument->GetNumChannels(), 2); }

double EditCore::DocSamples() const { return static_cast<double>(mDocument->GetPaddedLength()); }

void EditCore::Reset(double sampleRate) {
  mEngine->Reset(kFrame, mOverlap, 1, sampleRate > 0.0 ? sampleRate : -1.0);
  mHistory.Clear();
  mEditCounts.clear();
}

void EditCore::SetOverlap(int overlap) {
  // The hop must be a whole number of samples the windows add up over.
  bool known = overlap == 4 || overlap == 8 || overlap == 16 || overlap == 32;
  if (!known || overlap == mOverlap) return;
  mOverlap = overlap;
  Reset(-1.0);
  mClipboard[0].reset();
  mClipboard[1].reset();
  mPasteJustDone = false;
}

void EditCore::DocumentChanged() {
  for (int c = 0; c < 2; c++) {
    mEditObjs[c]->SetSamples(c < NumChannels() ? mDocument->GetChannel(c) : nullptr);
    mEditObjs[c]->SetMode(SpectroEditFftObj2::BYPASS);
    mEditObjs[c]->SetSelectionEnabled(false);
  }
  mPlayEndLine = -1.0;
  mEngine->Reset();
  mHistory.Clear();
  mEditCounts.clear();
  // A pasted block of the previous document cannot be dragged in this one.
  mPasteJustDone = false;
}

bool EditCore::Normalise(NormRect* sel) {
  if (sel->x0 > sel->x1) std::swap(sel->x0, sel->x1);
  if (sel->y0 > sel->y1) std::swap(sel->y0, sel->y1);
  sel->x0 = std::clamp(sel->x0, 0.0, 1.0);
  sel->x1 = std::clamp(sel->x1, 0.0, 1.0);
  sel->y0 = std::clamp(sel->y0, 0.0, 1.0);
  sel->y1 = std::clamp(sel->y1, 0.0, 1.0);
  return sel->x1 > sel->x0 && sel->y1 > sel->y0;
}

EditCore::Stretch EditCore::StretchFor(double x0, double x1) const {
  double n = DocSamples();
  long first = FirstLineTouching(x0 * n, Hop(), kFrame);
  long last = std::max(first, LastLineBefore(x1 * n, Hop()));
  Stretch s;
  s.startLine = first - Margin();
  s.endLine = last + 1 + Margin();
  return s;
}

EditCore::Stretch EditCore::StretchAt(double x, int columns) const {
  long first = FirstLineTouching(x * DocSamples(), Hop(), kFrame);
  Stretch s;
  s.startLine = first - Margin();
  s.endLine = first + columns + Margin();
  return s;
}

// ---- slice I/O

EditCore::PlayState EditCore::SaveState() {
  PlayState state;
  for (int c = 0; c < 2; c++) mEditObjs[c]->GetNormSelection(state.sel[c]);
  state.mode = mEditObjs[0]->GetMode();
  state.enabled = mEditObjs[0]->IsSelectionEnabled();
  return state;
}

void EditCore::RestoreState(const PlayState& state) {
  mEngine->Reset();
  for (int c = 0; c < 2; c++) {
    mEditObjs[c]->SetNormSelection(state.sel[c]);
    mEditObjs[c]->RewindToStartSelection();
    mEditObjs[c]->SetMode(state.mode);
    mEditObjs[c]->SetSelectionEnabled(state.enabled);
  }
}

void EditCore::Arm(const Stretch& s, SpectroEditFftObj2::Mode mode) {
  mEngine->Reset();
  double frames = static_cast<double>(Hop()) / kFrame;
  for (int c = 0; c < 2; c++) {
    SpectroEditFftObj2* obj = mEditObjs[c].get();
    obj->SetDataSelection(s.startLine * frames, 0, s.endLine * frames, kBins);
    obj->RewindToStartSelection();
    // A channel the document lacks is neither read nor written.
    obj->SetMode(c < NumChannels() ? mode : SpectroEditFftObj2::BYPASS);
  }
}

bool EditCore::ReadSlices(const Stretch& s, Slices* slices) {
  if (!ZeroBlocks(&mZeros, kFrame)) return false;
  Arm(s, SpectroEditFftObj2::GEN_DATA);
  long n = s.Columns();
  // n frames need the first frame's samples and a hop for every further one.
  long samples = kFrame + (n - 1) * Hop();
  // A block the engine could not take, a frame left waiting for memory or a
  // line that could not be held would leave the stretch short or its lines
  // shifted.
  bool whole = true;
  for (long fed = 0; fed < samples && whole; fed += kFrame) {
    whole = mEngine->Process(mZeros, {}, nullptr);
    for (int c = 0; c < NumChannels(); c++)
      whole = mEditObjs[c]->TakeGeneratedData(&slices->magns[c], &slices->phases[c]) && whole;
  }
  for (int c = 0; c < NumChannels() && whole; c++) {
    for (SliceLines* lines : {&slices->magns[c], &slices->phases[c]}) {
      if (static_cast<long>(lines->size()) < n) whole = false;
      if (static_cast<long>(lines->size()) > n) lines->resize(n);
    }
  }
  return whole;
}

bool EditCore::Resynthesise(const Stretch& s, Slices* slices, std::vector<BASE_TypedBuf<double>>* result) {
  // The last frame ends (n - 1) hops and a frame after the stretch's start;
  // the engine delivers it a frame later still.
  long length = (s.Columns() - 1) * Hop() + kFrame;
  result->resize(NumChannels());
  for (BASE_TypedBuf<double>& r : *result)
    if (!r.Resize(static_cast<int>(length))) return false;
  if (!ZeroBlocks(&mZeros, kFrame) || !ZeroBlocks(&mBlocks, kFrame)) return false;
  Arm(s, SpectroEditFftObj2::REPLACE_DATA);
  for (int c = 0; c < NumChannels(); c++) {
    mEditObjs[c]->SetReplaceData(std::move(slices->magns[c]), std::move(slices->phases[c]));
    slices->magns[c].clear();
    slices->phases[c].clear();
  }
  bool delivered = true;
  for (long fed = 0; fed < length + kFrame; fed += kFrame) {
    for (BASE_TypedBuf<double>& b : mBlocks) Utils::FillAllZero(&b);
    delivered = Delivered(mEngine->Process(mZeros, {}, &mBlocks), fed);
    if (!delivered) break;
    // Block samples fed - kFrame .. fed of the stretch, as far as it goes.
    long from = std::max(0L, kFrame - fed);
    long to = std::min<long>(kFrame, length + kFrame - fed);
    for (int c = 0; c < NumChannels() && from < to; c++)
      std::copy(mBlocks[c].Get() + from, mBlocks[c].Get() + to, (*result)[c].Get() + fed - kFrame + from);
  }
  for (int c = 0; c < NumChannels(); c++) mEditObjs[c]->TakeReplaceData(&slices->magns[c], &slices->phases[c]);
  return delivered;
}

bool EditCore::Delivered(bool answer, long fed) { return answer || fed < mEngine->ComputeLatency(kFrame); }

bool EditCore::ReadSelection(NormRect* sel, Slices* slices) {
  ClearFailure();
  if (mDocument->IsEmpty() || !Normalise(sel)) return false;
  PlayState state = SaveState();
  bool read = ReadSlices(StretchFor(sel->x0, sel->x1), slices);
  RestoreState(state);
  mOutOfMemory = !read;
  return read;
}

void EditCore::Recycle(Slices* slices) {
  for (int c = 0; c < 2; c++) {
    for (SliceLines* lines : {&slices->magns[c], &slices->phases[c]}) {
      if (lines->size() > static_cast<size_t>(kSpareLines)) lines->resize(kSpareLines);
      mEditObjs[c]->GiveSpareLines(lines);
    }
  }
}

void EditCore::WriteChannel(int c, long pos, const BASE_TypedBuf<double>& samples) {
  BASE_TypedBuf<double>* channel = mDocument->GetChannel(c);
  long count = std::min<long>(samples.GetSize(), channel->GetSize() - pos);
  if (pos < 0 || count <= 0) return;
  std::copy(samples.Get(), samples.Get() + count, channel->Get() + pos);
  NotifyWrite(c, pos, count);
}

bool EditCore::WriteBackup(int c, long pos, const SampleBackup& samples, BASE_TypedBuf<double>* block, bool* wrote) {
  BASE_TypedBuf<double>* channel = mDocument->GetChannel(c);
  long count = std::min<long>(samples.GetSize(), channel->GetSize() - pos);
  if (pos < 0 || count <= 0) return true;
  // A piece at a time through the block, so that a failed read leaves the
  // document's piece as it was.
  const long piece = block->GetSize();
  if (piece <= 0) return false;
  long done = 0;
  for (; done < count; done += piece) {
    long n = std::min(piece, count - done);
    if (!samples.Read(done, n, block->Get())) break;
    std::copy(block->Get(), block->Get() + n, channel->Get() + pos + done);
    *wrote = true;
  }
  NotifyWrite(c, pos, std::min(done, count));
  return done >= count;
}

void EditCore::NotifyWrite(int c, long pos, long count) {
  if (mWriteObserver) mWriteObserver(c, pos, count);
}

BlockEdit EditCore::NewBlockEdit() const {
  BlockEdit edit(kFrame, mOverlap);
  edit.SetBlocks(mBlockLines > 0 ? mBlockLines : BlockEdit::kDefaultBlockLines, mMaxWorkers);
  return edit;
}

bool EditCore::StreamEdit(const Stretch& s, const std::vector<std::shared_ptr<Command>>& commands) {
  std::vector<BASE_TypedBuf<double>*> channels;
  std::vector<Command*> edits;
  for (int c = 0; c < NumChannels(); c++) {
    channels.push_back(mDocument->GetChannel(c));
    edits.push_back(c < static_cast<int>(commands.size()) ? commands[c].get() : nullptr);
  }
  long from = 0, count = 0;
  BlockEdit edit = NewBlockEdit();
  mStore->ClearError();
  if (!edit.Run(channels, edits, BlockEdit::Stretch{s.startLine, s.endLine, Margin()}, mStore, &from, &count)) {
    mOutOfMemory = edit.OutOfMemory();
    mHistoryError = mStore->GetError();
    mEditLeftPartly = edit.RestoreFailed();
    // What could not be put back is shown as it is.
    for (int c = 0; mEditLeftPartly && c < NumChannels(); c++)
      if (edits[c]) NotifyWrite(c, 0, channels[c]->GetSize());
    return false;
  }
  for (int c = 0; c < NumChannels(); c++)
    if (edits[c]) NotifyWrite(c, from, count);
  return true;
}

bool EditCore::WriteSlices(const Stretch& s, Slices* edited) {
  std::vector<BASE_TypedBuf<double>>* before = &mBefore;
  std::vector<BASE_TypedBuf<double>>& after = mAfter;
  bool made = Resynthesise(s, edited, &after);
  Recycle(edited);
  if (!made) return false;
  long start = s.startLine * Hop();
  long length = (*before)[0].GetSize();
  long docLength = static_cast<long>(DocSamples());
  long from = std::max(0L, start);
  long to = std::min(docLength, start + length);
  long count = to - from;
  if (count <= 0) return true;
  if (!mWritten.Resize(static_cast<int>(count), false)) return false;
  // The cross-fades at both ends of the stretch; the edited lines lie inside
  // them, so they only matter for a stretch cut short by the document's ends.
  double b = std::min(3072.0 / count, 0.5);
  double a = std::min(2048.0 / count, b);
  long keepStart = start < 0 ? static_cast<long>(count * b) : 0;
  long keepEnd = start + length >= docLength ? static_cast<long>(count * b) : 0;
  for (int c = 0; c < NumChannels(); c++) {
    // The difference goes into after's samples, its faded form into before's.
    double* diff = after[c].Get() + (from - start);
    double* faded = (*before)[c].Get() + (from - start);
    for (long j = 0; j < count; j++) diff[j] -= faded[j];
    std::fill(faded, faded + count, 0.0);
    Utils::DoubleFade(faded, diff, static_cast<int>(count), a, b);
    std::copy(diff, diff + keepStart, faded);
    std::copy(diff + count - keepEnd, diff + count, faded + count - keepEnd);

    const double* doc = mDocument->GetChannel(c)->Get() + from;
    double* out = mWritten.Get();
    for (long j = 0; j < count; j++) out[j] = std::min(1.0, std::max(-1.0, doc[j] + faded[j]));
    WriteChannel(c, from, mWritten);
  }
  // The buffers of a long stretch are not worth keeping.
  if (length > kKeptSamples) {
    mBefore.clear();
    mAfter.clear();
    mWritten = BASE_TypedBuf<double>();
  }
  return true;
}

bool EditCore::ReadSlice(double x0, double x1, std::vector<SliceLines>* magns, std::vector<SliceLines>* phases,
                         int* margin) {
  NormRect sel{x0, 0.0, x1, 1.0};
  Slices slices;
  if (!ReadSelection(&sel, &slices)) return false;
  magns->assign(NumChannels(), SliceLines());
  phases->assign(NumChannels(), SliceLines());
  for (int c = 0; c < NumChannels(); c++) {
    (*magns)[c] = std::move(slices.magns[c]);
    (*phases)[c] = std::move(slices.phases[c]);
  }
  if (margin) *margin = Margin();
  return true;
}

bool EditCore::WriteSlice(double x0, double x1, const std::vector<SliceLines>& magns,
                          const std::vector<SliceLines>& phases) {
  NormRect sel{x0, 0.0, x1, 1.0};
  if (mDocument->IsEmpty() || !Normalise(&sel)) return false;
  Stretch s = StretchFor(sel.x0, sel.x1);
  size_t columns = static_cast<size_t>(s.Columns());
  if (static_cast<int>(magns.size()) < NumChannels() || static_cast<int>(phases.size()) < NumChannels()) return false;
  for (int c = 0; c < NumChannels(); c++)
    if (magns[c].size() != columns || phases[c].size() != columns) return false;
  ClearFailure();
  PlayState state = SaveState();
  Slices current, edited;
  // Nothing is written unless every line fits and every buffer is held.
  auto refuse = [&](bool outOfMemory) {
    Recycle(&current);
    RestoreState(state);
    mOutOfMemory = outOfMemory;
    return false;
  };
  if (!ReadSlices(s, &current)) return refuse(true);
  // Every line must have as many bins as the engine makes.
  for (int c = 0; c < NumChannels(); c++) {
    bool fits = current.magns[c].size() >= columns && current.phases[c].size() >= columns;
    for (size_t l = 0; fits && l < columns; l++)
      fits = magns[c][l].GetSize() == current.magns[c][l].GetSize() &&
             phases[c][l].GetSize() == current.phases[c][l].GetSize();
    if (!fits) return refuse(false);
    if (!CopyLines(magns[c], &edited.magns[c]) || !CopyLines(phases[c], &edited.phases[c])) return refuse(true);
  }
  if (!Resynthesise(s, &current, &mBefore)) return refuse(true);
  Recycle(&current);
  if (!WriteSlices(s, &edited)) return refuse(true);
  RestoreState(state);
  return true;
}

// ---- edits

void EditCore::PushEdit(const std::vector<std::shared_ptr<Command>>& commands) {
  for (const std::shared_ptr<Command>& command : commands) mHistory.AddCommand(command);
  mEditCounts.push_back(static_cast<int>(commands.size()));
  int held = 0;
  for (int k : mEditCounts) held += k;
  // The history dropped its oldest commands one by one: forget them here too.
  for (int excess = held - mHistory.GetSize(); excess > 0; excess--) {
    if (--mEditCounts.front() == 0) mEditCounts.erase(mEditCounts.begin());
  }
}

bool EditCore::ApplyCommands(NormRect sel, const std::function<std::shared_ptr<Command>()>& make) {
  ClearFailure();
  if (mDocument->IsEmpty() || !Normalise(&sel)) return false;
  std::vector<std::shared_ptr<Command>> commands;
  for (int c = 0; c < NumChannels(); c++) {
    commands.push_back(make());
    commands[c]->SetSelection(sel.x0, sel.y0, sel.x1, sel.y1, true);
  }
  PlayState state = SaveState();
  bool done = StreamEdit(StretchFor(sel.x0, sel.x1), commands);
  RestoreState(state);
  if (!done) return false;
  PushEdit(commands);
  mPasteJustDone = false;
  mClipboard[0].reset();
  mClipboard[1].reset();
  return true;
}

bool EditCore::Cut(NormRect sel) {
  return ApplyCommands(sel, [] { return std::make_shared<CutCommand>(); });
}

bool EditCore::Gain(NormRect sel, double factor) {
  return ApplyCommands(sel, [factor] { return std::make_shared<GainCommand>(factor); });
}

bool EditCore::Replace(NormRect sel, bool horizontal, bool vertical) {
  return ApplyCommands(sel, [horizontal, vertical] { return std::make_shared<ReplaceCommand>(horizontal, vertical); });
}

bool EditCore::Copy(NormRect sel) {
  ClearFailure();
  if (mDocument->IsEmpty() || !Normalise(&sel)) return false;
  std::shared_ptr<CopyPasteCommand> entries[2];
  std::vector<BASE_TypedBuf<double>*> channels;
  std::vector<Command*> commands;
  for (int c = 0; c < NumChannels(); c++) {
    entries[c] = std::make_shared<CopyPasteCommand>();
    entries[c]->SetSelection(sel.x0, sel.y0, sel.x1, sel.y1, true);
    channels.push_back(mDocument->GetChannel(c));
    commands.push_back(entries[c].get());
  }
  // The band is read block by block, never the whole stretch's lines. As
  // after every read of the document, playback starts again at its
  // selection's start, in the mode it had.
  Stretch s = StretchFor(sel.x0, sel.x1);
  std::vector<BASE_TypedBuf<double>> magns, phases;
  PlayState state = SaveState();
  BlockEdit edit = NewBlockEdit();
  bool gathered =
      edit.Gather(channels, commands, BlockEdit::Stretch{s.startLine, s.endLine, Margin()}, &magns, &phases);
  RestoreState(state);
  if (!gathered) {
    mOutOfMemory = edit.OutOfMemory();
    return false;
  }
  for (int c = 0; c < 2; c++) {
    mClipboard[c] = entries[c];
    if (!entries[c]) continue;
    entries[c]->SetCopy(std::move(magns[c]), std::move(phases[c]), Margin(),
                        static_cast<int>(s.Columns()) - 2 * Margin());
    entries[c]->SetCopiedSamples((sel.x1 - sel.x0) * DocSamples());
  }
  mPasteJustDone = false;
  return true;
}

bool EditCore::Paste(NormRect sel, NormRect* pasted) {
  ClearFailure();
  if (mDocument->IsEmpty() || !HasClipboard()) return false;
  Normalise(&sel);
  // The pasted entries live on in the history; the clipboard gets fresh ones.
  if (mClipboard[0]->IsPasteDone() && !FreshClipboard()) {
    mOutOfMemory = true;
    return false;
  }
  std::vector<std::shared_ptr<Command>> commands;
  for (int c = 0; c < NumChannels() && mClipboard[c]; c++) {
    mClipboard[c]->SetSelection(sel.x0, sel.y0, sel.x1, sel.y1, true);
    mClipboard[c]->ComputePastedSelection(DocSamples());
    mClipboard[c]->SetSampleBackup(c, 0, nullptr);
    commands.push_back(mClipboard[c]);
  }
  int columns = mClipboard[0]->GetCopiedColumns();
  if (columns <= 0) return false;
  PlayState state = SaveState();
  bool done = StreamEdit(StretchAt(sel.x0, columns), commands);
  RestoreState(state);
  if (!done) return false;
  PushEdit(commands);
  double out[4];
  mClipboard[0]->GetPastedSelection(out, true);
  *pasted = NormRect{out[0], out[1], out[2], out[3]};
  mPasteJustDone = true;
  return true;
}

bool EditCore::FreshClipboard() {
  std::shared_ptr<CopyPasteCommand> fresh[2];
  for (int c = 0; c < 2; c++)
    if (mClipboard[c] && !(fresh[c] = mClipboard[c]->FreshCopy())) return false;
  for (int c = 0; c < 2; c++) mClipboard[c] = fresh[c];
  return true;
}

bool EditCore::FailUndo() {
  mHistoryError = mStore->GetError();
  mOutOfMemory = mHistoryError == 0;
  return false;
}

bool EditCore::Undo(NormRect* undone, bool keepPasteJustDone) {
  ClearFailure();
  if (mDocument->IsEmpty() || mEditCounts.empty()) return false;
  int count = mEditCounts.back();
  // Before anything changes, the samples in the history's file are read
  // through once (a block at a time, so an undo takes no more memory than
  // an edit) and the clipboard gets its fresh copies (it may share commands
  // with the history).
  mStore->ClearError();
  int64_t longest = 0;
  for (int i = 0; i < count; i++) {
    std::shared_ptr<Command> command = mHistory.GetCommand(i);
    if (command && !command->VerifySampleBackup()) return FailUndo();
    if (command && command->GetSampleBackup()) longest = std::max(longest, command->GetSampleBackup()->GetSize());
  }
  // The block the samples pass through on their way back.
  BASE_TypedBuf<double> block;
  if ((longest > 0 && !block.Resize(static_cast<int>(std::min<int64_t>(kKeptSamples, longest)))) || !FreshClipboard()) {
    mOutOfMemory = true;
    return false;
  }
  // The samples go back, newest edit first, while the edit is still in the
  // history: should the file fail to read now, undoing again finishes it.
  bool wrote = false;
  for (int i = 0; i < count; i++) {
    std::shared_ptr<Command> command = mHistory.GetCommand(i);
    if (command && command->GetSampleBackup() && command->GetSampleBackupChannel() < NumChannels() &&
        !WriteBackup(command->GetSampleBackupChannel(), command->GetSampleBackupPos(), *command->GetSampleBackup(),
                     &block, &wrote)) {
      mPartlyUndone = wrote;
      return FailUndo();
    }
  }
  mEditCounts.pop_back();
  SliceLines noMagns, noPhases;
  for (int i = 0; i < count; i++) {
    std::shared_ptr<Command> command = mHistory.UndoLastCommand(&noMagns, &noPhases);
    if (!command) break;
    command->GetSelection(&undone->x0, &undone->y0, &undone->x1, &undone->y1, true);
  }
  if (!keepPasteJustDone) mPasteJustDone = false;
  return true;
}

// ---- playback

void EditCore::SetPlaySelection(const NormRect* sel) {
  mPlayEndLine = -1.0;
  if (!sel) {
    for (auto& obj : mEditObjs) obj->SetSelectionEnabled(false);
    return;
  }
  NormRect r = *sel;
  Normalise(&r);
  double frames = DocSamples() / kFrame;
  for (auto& obj : mEditObjs) obj->SetDataSelection(r.x0 * frames, ToBins(r.y0), r.x1 * frames, ToBins(r.y1));
}

void EditCore::SetPlaySelectionFromBar(double x) {
  double n = DocSamples();
  double end = n > 0.0 ? mDocument->GetLength() / n : 1.0;
  NormRect sel{std::min(x, end), 0.0, end, 1.0};
  SetPlaySelection(&sel);
  // All frequencies from the bar on: no mask, so that playback leads in to
  // the bar and every bin of the file sounds; it loops after the line of the
  // document's end, as the mask would.
  for (auto& obj : mEditObjs) obj->SetSelectionEnabled(false);
  mPlayEndLine = sel.x1 * DocSamples() / Hop();
}

void EditCore::StartPlay() {
  RewindPlay();
  for (auto& obj : mEditObjs) obj->SetMode(SpectroEditFftObj2::PLAY);
}
void EditCore::RewindPlay() {
  for (auto& obj : mEditObjs) {
    obj->RewindToStartSelection();
    // Without a selection nothing masks the frames before the start: they
    // lead in, so the first samples sound at full level instead of rising
    // with the overlap of the first frames.
    if (!obj->IsSelectionEnabled()) obj->SetLineCount(obj->GetLineCount() - (mOverlap - 1));
  }
}

void EditCore::StopPlay() {
  for (auto& obj : mEditObjs) {
    obj->SetMode(SpectroEditFftObj2::BYPASS);
    obj->RewindToStartSelection();
  }
}

bool EditCore::PlayStarted() const {
  SpectroEditFftObj2::Mode mode = mEditObjs[0]->GetMode();
  return mode == SpectroEditFftObj2::PLAY || mode == SpectroEditFftObj2::PLAY_RENDER;
}

double EditCore::GetSelPlayPosition() const { return mEditObjs[0]->GetSelPlayPosition(); }

double EditCore::GetPlayPosition() const {
  // The frames that lead in belong to the start.
  return std::max(mEditObjs[0]->GetPlayPosition(), GetPlayStart());
}

double EditCore::GetPlayStart() const {
  double sel[4];
  mEditObjs[0]->GetNormSelection(sel);
  return sel[0];
}

void EditCore::Process(std::vector<BASE_TypedBuf<double>>* out, int numOut, int nFrames) {
  int channels = NumChannels();
  // Without its blocks (a new block size and no memory) playback is silent.
  if (ZeroBlocks(&mPlayIn, nFrames) && ZeroBlocks(&mPlayOut, nFrames))
    mEngine->Process(mPlayIn, {}, &mPlayOut);
  else
    channels = 0;
  for (int i = 0; i < numOut && i < static_cast<int>(out->size()); i++) {
    double* dst = (*out)[i].Get();
    if (channels == 0) {
      std::fill(dst, dst + nFrames, 0.0);
      continue;
    }
    const double* src = mPlayOut[std::min(i, channels - 1)].Get();
    std::copy(src, src + nFrames, dst);
  }
  bool pastEnd = mPlayEndLine >= 0.0 && mEditObjs[0]->GetLineCount() > mPlayEndLine;
  if (mEditObjs[0]->SelectionPlayFinished() || pastEnd) RewindPlay();
}

bool EditCore::StartRender(NormRect sel, long* length) {
  EndRender();
  ClearFailure();
  if (mDocument->IsEmpty() || !Normalise(&sel)) return false;
  double n = DocSamples();
  long s0 = static_cast<long>(sel.x0 * n);
  long s1 = std::min(static_cast<long>(sel.x1 * n), mDocument->GetLength());
  if (s1 <= s0) return false;
  if (!ZeroBlocks(&mRender.in, kFrame)) {
    mOutOfMemory = true;
    return false;
  }
  mRender.play = SaveState();
  // Every frame that reaches into the selection plays, masked to its band.
  long first = FirstLineTouching(static_cast<double>(s0), Hop(), kFrame);
  long last = LastLineBefore(static_cast<double>(s1), Hop());
  double frames = static_cast<double>(Hop()) / kFrame;
  mEngine->Reset();
  for (auto& obj : mEditObjs) {
    obj->SetDataSelection(first * frames, ToBins(sel.y0), last * frames, ToBins(sel.y1));
    obj->RewindToStartSelection();
    obj->SetMode(SpectroEditFftObj2::PLAY_RENDER);
  }
  mRender.active = true;
  mRender.length = *length = s1 - s0;
  mRender.fade = std::min(static_cast<double>(kExportFade) / mRender.length, 1.0 / 3.0);
  // The engine's output lags by a frame; the selection starts skip samples
  // after the first frame's start.
  mRender.lead = kFrame + (s0 - first * Hop());
  mRender.made = mRender.bufferStart = 0;
  mRender.read[0] = mRender.read[1] = 0;
  for (BASE_TypedBuf<double>& b : mRender.buffer) b.Clear();
  return true;
}

bool EditCore::RenderTo(long end) {
  RenderState& r = mRender;
  const double m = static_cast<double>(r.length - 1);
  while (r.bufferStart + r.buffer[0].GetSize() < end) {
    if (!ZeroBlocks(&r.block, kFrame) || !Delivered(mEngine->Process(r.in, {}, &r.block), r.made)) return false;
    // Engine samples [made, made + kFrame) are render samples from made - lead.
    long o0 = std::max(0L, r.made - r.lead), o1 = std::min(r.length, r.made + kFrame - r.lead);
    for (int c = 0; c < NumChannels() && o1 > o0; c++) {
      double* x = r.buffer[c].Add(r.block[c].Get() + (o0 + r.lead - r.made), static_cast<int>(o1 - o0));
      if (!x) return false;
      // The fades of the whole render, in and then out.
      for (long i = o0; i < o1; i++) {
        double& v = x[i - o0];
        v *= utilsimpl::Ramp(static_cast<int>(i), m, 0.0, r.fade);
        v *= 1.0 - utilsimpl::Ramp(static_cast<int>(i), m, 1.0 - r.fade, 1.0);
      }
    }
    r.made += kFrame;
  }
  return true;
}

bool EditCore::ReadRender(int c, long pos, long n, double* out) {
  RenderState& r = mRender;
  if (!r.active || c < 0 || c >= NumChannels() || pos < r.bufferStart) return false;
  long end = std::min(pos + n, r.length);
  if (!RenderTo(end)) return false;
  for (long i = pos; i < pos + n; i++) out[i - pos] = i < end ? r.buffer[c].Get()[i - r.bufferStart] : 0.0;
  r.read[c] = std::max(r.read[c], pos + n);
  // What every channel has read goes, once there is a fair amount of it.
  long done = r.read[0];
  for (int k = 1; k < NumChannels(); k++) done = std::min(done, r.read[k]);
  long drop = std::min<long>(done - r.bufferStart, r.buffer[0].GetSize());
  if (drop >= kKeptSamples) {
    for (int k = 0; k < NumChannels(); k++) {
      double* kept = r.buffer[k].Get();
      int left = r.buffer[k].GetSize() - static_cast<int>(drop);
      std::copy(kept + drop, kept + drop + left, kept);
      r.buffer[k].Truncate(left, false);
    }
    r.bufferStart += drop;
  }
  return true;
}

void EditCore::EndRender() {
  if (!mRender.active) return;
  RestoreState(mRender.play);
  mRender.active = false;
  for (BASE_TypedBuf<double>& b : mRender.buffer) b = BASE_TypedBuf<double>();
}
