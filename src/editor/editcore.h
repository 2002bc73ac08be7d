// EditCore: the editor's headless heart. It owns the edit engine (a
// short-time Fourier transform engine of two channels, frames of 2048
// samples) with its two edit objects (one per document channel), the undo
// history and the clipboard, and works on a Document it does not own.
//
// Every edit reads the spectral slice of the selected stretch of each
// channel (the frames that touch the selection plus a margin of 8 lines on
// each side), lets one command per channel change it, resynthesises the
// difference between the edited and the unedited lines and adds it to the
// document: samples under no edited frame come back bit-identical and
// nothing of the document's spectrum (the Nyquist bin included) is lost
// outside the edit. An edit streams through its stretch in blocks of lines
// on every core (BlockEdit), so its working memory does not grow with its
// length. Commands keep the samples they replaced, so undo restores them
// exactly.
//
// Selections (NormRect) are x normalised to the whole padded document and y
// on the display's logarithmic frequency axis, both 0..1; they are clamped
// and sorted on the way in.
//
// Threads: every operation runs on the main thread under the plug-in mutex,
// except Process, which the audio thread runs under the same mutex.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectroeditfftobj.h"
#include "editor/blockedit.h"
#include "editor/commandhistory.h"
#include "editor/document.h"

struct NormRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class EditCore {
 public:
  static const int kFrame = 2048;
  static const int kHistorySize = 20;
  static const int kExportFade = 64;

  EditCore(Document* document, double sampleRate);
  ~EditCore();
  EditCore(const EditCore&) = delete;
  EditCore& operator=(const EditCore&) = delete;

  // Called with every stretch of count samples from pos that an edit or
  // undo wrote into a channel (the editor keeps its waveform pyramid with
  // it), on the calling thread once the write is complete.
  void SetWriteObserver(std::function<void(int channel, long pos, long count)> f) { mWriteObserver = std::move(f); }

  // Resets the engine at a sample rate (<= 0 keeps it) and clears the
  // history; the clipboard stays.
  void Reset(double sampleRate);
  // After the document was replaced or resampled: the edit objects take its
  // channels, stop and lose their selection; the history is cleared.
  void DocumentChanged();

  // ---- edits (each false when it changed nothing)
  bool Cut(NormRect sel);
  bool Gain(NormRect sel, double factor);
  bool Replace(NormRect sel, bool horizontal, bool vertical);
  // Fills the clipboard from the selection; nothing enters the history.
  bool Copy(NormRect sel);
  // Pastes the clipboard at sel's start; *pasted receives the pasted block.
  bool Paste(NormRect sel, NormRect* pasted);
  // Undoes the newest edit, on every channel it changed; *undone receives
  // its selection (for a paste, the pasted block). keepPasteJustDone is for
  // the drag of a pasted block, which undoes its own paste. Everything the
  // undo puts back is read first: false, with the document, the history and
  // the clipboard as they were, when that fails (RanOutOfMemory,
  // HistoryFileError).
  bool Undo(NormRect* undone, bool keepPasteJustDone = false);

  bool HasClipboard() const { return mClipboard[0] != nullptr; }
  bool IsPasteJustDone() const { return mPasteJustDone; }
  void SetPasteJustDone(bool done) { mPasteJustDone = done; }
  int GetHistorySize() const { return mHistory.GetSize(); }
  // Whether the last edit, copy, paste, undo or slice write that changed
  // nothing failed for want of memory (the document, history and clipboard
  // are as they were).
  bool RanOutOfMemory() const { return mOutOfMemory; }
  // The system's error number (errno) of the history's file when that is
  // why the last edit, paste or undo changed nothing: its write failed (a
  // disk full: ENOSPC) or its read did; 0 otherwise.
  int HistoryFileError() const { return mHistoryError; }
  // Whether the last undo wrote part of its samples back before a read of
  // the history's file failed: the edit stays in the history, and undoing it
  // again puts back the whole stretch.
  bool PartlyUndone() const { return mPartlyUndone; }
  // Whether the last edit failed and the samples it had already changed
  // could not all be read back from the history's file: part of the stretch
  // stays edited (HistoryFileError gives the read's reason).
  bool EditLeftPartly() const { return mEditLeftPartly; }
  // Bytes of replaced samples the history holds in memory at most (< 0: a
  // quarter of the physical memory, the default); the rest goes to its
  // temporary file.
  void SetHistoryBudget(int64_t bytes) { mStore->SetBudget(bytes); }
  const SampleStore& GetHistoryStore() const { return *mStore; }
  int GetUndoableEdits() const { return static_cast<int>(mEditCounts.size()); }

  // ---- playback
  // The selection playback follows (null: no mask, the whole document).
  void SetPlaySelection(const NormRect* sel);
  // A selection from x to the document's end (not into its padding), all
  // frequencies: where a click on the graph puts the cursor bar.
  void SetPlaySelectionFromBar(double x);
  // Starts playback at the selection's start (without a selection, at the
  // start it had, led in by the frames before it).
  void StartPlay();
  void StopPlay();
  bool PlayStarted() const;
  // 0..1 through the playback selection.
  double GetSelPlayPosition() const;
  // 0..1 through the document, never before the playback selection's start.
  double GetPlayPosition() const;
  // The playback selection's start, 0..1 through the document: where the
  // next start begins.
  double GetPlayStart() const;
  // Rewinds the edit objects to where playback starts.
  void RewindPlay();
  // Audio thread: fills the first nFrames of out[0..numOut) (buffers at
  // least that long) with the next nFrames of the document as playback masks
  // it, looping at the selection's end; a one-channel document plays on
  // every output. No allocation once the block size stays.
  void Process(std::vector<BASE_TypedBuf<double>>* out, int numOut, int nFrames);

  // Renders the selection's time range band-limited to its band, trimmed to
  // its length (*length samples per channel), with fades of 64 samples (or a
  // third of a shorter length), to be read with ReadRender; false for an
  // empty selection or no document, or when memory runs out
  // (RanOutOfMemory). Playback state is kept: EndRender puts it back.
  bool StartRender(NormRect sel, long* length);
  // Samples [pos, pos + n) of channel c of the render into out (zeros past
  // its length). Each channel is read in order from 0 on and the channels
  // about together, so that only the samples between the channels' reading
  // positions are kept. False without a render or when memory runs out.
  bool ReadRender(int c, long pos, long n, double* out);
  void EndRender();

  FftProcessObj16* GetEngine() { return mEngine.get(); }
  SpectroEditFftObj2* GetEditObj(int c) { return mEditObjs[c].get(); }
  int GetOverlap() const { return mOverlap; }
  // Frames per hop of the edit engine: 4 (the default), 8, 16 or 32; more
  // frames give smoother edits for more work. A new overlap resets the
  // engine and clears the history and the clipboard (their lines were cut
  // at the old hop); the same overlap, or any other value, changes nothing.
  void SetOverlap(int overlap);
  // Lines per block of an edit and the most threads it uses (0: one per
  // core); the defaults serve the user, others compare the blocked edit
  // with a single pass (a block longer than the stretch).
  void SetEditBlocks(long lines, int maxWorkers) {
    mBlockLines = lines;
    mMaxWorkers = maxWorkers;
  }

  // ---- slices of the whole document (no history, no clipboard)
  // The magnitude and phase lines of every document channel over the frames
  // that touch [x0, x1) (normalised to the padded document) plus *margin
  // lines on each side, which an edit leaves alone; false without a document
  // or for an empty range.
  bool ReadSlice(double x0, double x1, std::vector<SliceLines>* magns, std::vector<SliceLines>* phases, int* margin);
  // Writes lines of the same stretch back (as many lines per channel as
  // ReadSlice gave): the document changes by what the lines changed, so
  // lines written back unchanged leave every sample as it was. False, with
  // nothing written, when the line counts differ or memory runs out
  // (RanOutOfMemory).
  bool WriteSlice(double x0, double x1, const std::vector<SliceLines>& magns, const std::vector<SliceLines>& phases);

 private:
  static const int kDefaultOverlap = 4;
  int Hop() const { return kFrame / mOverlap; }
  // Lines of the 4096 samples an edit reads beyond each end of its stretch.
  int Margin() const { return 2 * mOverlap; }
  // Lines the slice operations keep from call to call per list: the frames
  // of about 24 seconds at 4 frames per hop (3 seconds at 32); samples of
  // the write-back buffers kept, about 24 seconds.
  static const int kSpareLines = 2048;
  static constexpr long kKeptSamples = 1L << 20;

  // Lines [startLine, endLine) of a stretch; line l is the frame at sample
  // l * hop. Its inner lines (all but Margin() at each end) are edited.
  struct Stretch {
    long startLine = 0;
    long endLine = 0;
    long Columns() const { return endLine - startLine; }
  };
  struct Slices {
    SliceLines magns[2];
    SliceLines phases[2];
  };
  // The playback state the slice operations put back.
  struct PlayState {
    double sel[2][4];
    SpectroEditFftObj2::Mode mode;
    bool enabled;
  };

  // Forgets why the last operation failed, as every operation starts.
  void ClearFailure() {
    mOutOfMemory = false;
    mHistoryError = 0;
    mPartlyUndone = false;
    mEditLeftPartly = false;
  }
  static bool Normalise(NormRect* sel);
  // The stretch whose inner lines are the frames touching [x0, x1).
  Stretch StretchFor(double x0, double x1) const;
  // The stretch whose inner lines start at the first frame touching x and
  // number columns.
  Stretch StretchAt(double x, int columns) const;
  int NumChannels() const;
  double DocSamples() const;

  PlayState SaveState();
  void RestoreState(const PlayState& state);
  // Edit objects capture (read) or resynthesise (write) the stretch.
  void Arm(const Stretch& s, SpectroEditFftObj2::Mode mode);
  // False when memory runs out.
  bool ReadSlices(const Stretch& s, Slices* slices);
  // The lines of the stretch of sel's time range (sel normalised on the
  // way), playback left as it was; false without a document or for an
  // empty selection.
  bool ReadSelection(NormRect* sel, Slices* slices);
  // The stretch's samples resynthesised from slices, one buffer per document
  // channel (the lines are lent to the engine and come back); false when
  // memory runs out.
  bool Resynthesise(const Stretch& s, Slices* slices, std::vector<BASE_TypedBuf<double>>* result);
  // Whether the engine's answer for the block of kFrame samples fed to it
  // from sample fed on leaves its output whole: a false is sound only while
  // its latency fills; later it is a block it could not queue or a frame
  // that could not get its memory, and its output lacks samples.
  bool Delivered(bool answer, long fed);
  // Hands the lines of slices (at most kSpareLines a list) to the edit
  // objects, whose next reading fills them again instead of fresh memory.
  void Recycle(Slices* slices);
  // Adds the resynthesis of the edited lines less mBefore (the resynthesis
  // of the lines as read) into the document. Uses up mBefore and edited.
  // False, with nothing written, when memory runs out.
  bool WriteSlices(const Stretch& s, Slices* edited);
  // Edits the stretch with commands[c] on channel c, block by block; each
  // command keeps its channel's replaced samples in the history's store.
  // False, with the document as it was, when memory ran out.
  bool StreamEdit(const Stretch& s, const std::vector<std::shared_ptr<Command>>& commands);
  // A streamed edit at the present overlap and block settings.
  BlockEdit NewBlockEdit() const;
  void WriteChannel(int c, long pos, const BASE_TypedBuf<double>& samples);
  // Puts a command's replaced samples back into channel c from pos on, a
  // block's size at a time through block; false when a piece cannot be
  // read: the pieces before it are written (writing the backup again
  // finishes it). Sets *wrote once a piece is written.
  bool WriteBackup(int c, long pos, const SampleBackup& samples, BASE_TypedBuf<double>* block, bool* wrote);
  // Replaces every clipboard entry by a fresh copy; false, with the
  // clipboard as it was, when a copy cannot be held.
  bool FreshClipboard();
  // An undo that could not read the history's file (or get a block of
  // memory to read it with): records why; false.
  bool FailUndo();
  void NotifyWrite(int c, long pos, long count);

  // Cut, gain, replace: one command per channel over the selection.
  bool ApplyCommands(NormRect sel, const std::function<std::shared_ptr<Command>()>& make);
  void PushEdit(const std::vector<std::shared_ptr<Command>>& commands);

  Document* mDocument;
  int mOverlap = kDefaultOverlap;
  std::unique_ptr<SpectroEditFftObj2> mEditObjs[2];
  std::unique_ptr<FftProcessObj16> mEngine;
  // Where the history's commands keep the samples their edits replaced.
  std::shared_ptr<SampleStore> mStore = std::make_shared<SampleStore>();
  CommandHistory mHistory{kHistorySize};
  // Commands per edit, newest last, so that undo takes back exactly one edit.
  std::vector<int> mEditCounts;
  std::shared_ptr<CopyPasteCommand> mClipboard[2];
  bool mPasteJustDone = false;
  bool mOutOfMemory = false;
  int mHistoryError = 0;
  bool mPartlyUndone = false;
  bool mEditLeftPartly = false;
  // Playback without a mask from the bar loops after this line (-1: at the
  // end of the samples).
  double mPlayEndLine = -1.0;
  std::function<void(int, long, long)> mWriteObserver;
  // Lines per block of an edit (0: BlockEdit's default) and its most
  // threads (0: one per core).
  long mBlockLines = 0;
  int mMaxWorkers = 0;
  // The slice operations' zero input, engine output blocks and written
  // samples, kept from call to call.
  std::vector<BASE_TypedBuf<double>> mZeros;
  std::vector<BASE_TypedBuf<double>> mBlocks;
  // The stretch resynthesised from the lines as read and as edited.
  std::vector<BASE_TypedBuf<double>> mBefore;
  std::vector<BASE_TypedBuf<double>> mAfter;
  BASE_TypedBuf<double> mWritten;
  // A render being read: its playback state to put back, its length, fade
  // and lead (engine samples before its first), the engine samples made so
  // far, and the rendered samples of every channel from bufferStart on that
  // not every channel has read yet.
  struct RenderState {
    bool active = false;
    PlayState play;
    long length = 0;
    double fade = 0.0;
    long lead = 0;
    long made = 0;
    long bufferStart = 0;
    BASE_TypedBuf<double> buffer[2];
    long read[2] = {0, 0};
    std::vector<BASE_TypedBuf<double>> in, block;
  };
  // Runs the engine until the render's buffers reach sample end; false when
  // memory runs out.
  bool RenderTo(long end);
  RenderState mRender;
  // Playback's zero input and scratch output, sized once per block size.
  std::vector<BASE_TypedBuf<double>> mPlayIn;
  std::vector<BASE_TypedBuf<double>> mPlayOut;
};
