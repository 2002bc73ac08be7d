// BlockEdit: one edit of a stretch of the document, streamed through the
// stretch in blocks of lines, the blocks and the channels on every core, so
// that its working memory does not grow with the stretch's length.
//
// The stretch is lines [startLine, endLine): line l is the frame of `frame`
// samples from sample l * hop (hop = frame / overlap), analysed with the
// edit engine's windows into a magnitude and a phase line of frame / 2 bins.
// All but `margin` lines at each end are the inner lines, which one command
// per channel edits. The stretch's samples are the span of its frames,
// clipped to the document. A block owns the samples of its lines' hops and
// analyses the frames that reach into them (the overlap-add's margin of
// overlap - 1 lines before it); the difference between the edited and the
// read lines is resynthesised, cross-faded at the stretch's ends like the
// single pass over the whole stretch, added to the samples read and clipped
// to -1..1. The result is that of the single pass within rounding (1e-15 of
// full scale).
//
// The blocks run a segment of a couple of blocks per core at a time (fewer
// where a bound on the segments' memory, 96 MB, says so). Every frame is
// analysed from the samples as they were: a segment's samples (and those of
// the overlap - 1 hops on each side that its frames read) are copied aside
// before its blocks rewrite it, so blocks may rewrite the document while
// others still read. Once rewritten, the segment's old samples go to each
// command's SampleBackup (the undo copy: in memory within the history's
// budget, copied in pieces on every thread, else in its file) while the
// next segment is rewritten, and the samples of the segment after it are
// copied aside meanwhile (the last segment, whose old samples go to the
// backups alone, is a short one): three segments are held, and neither the
// edit nor its undo copy needs the stretch in memory whole. Each thread
// keeps its scratch from segment to segment.
//
// A command changes only its rows (GetDataBoundsSlice), so only those are
// analysed into magnitudes and phases and compared.
//
// A command that is not column-local (inpainting: its fill reaches across
// the whole band) gets the band of all its inner columns at once: a first
// streamed pass gathers it, the command edits it whole, and the second pass
// writes it back block by block. Only that band (rows by inner columns) is
// held whole.
//
// Main thread, under the plug-in mutex; it runs its own threads and touches
// neither the edit engine nor the edit objects, which playback uses.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/samplestore.h"
#include "editor/editcommands.h"

class BlockEdit {
 public:
  // Lines per block by default: about three seconds at overlap 4, a few MB
  // of lines per thread.
  static const int kDefaultBlockLines = 256;

  BlockEdit(int frame, int overlap);

  // Lines per block (at least 1) and the most threads to use (0: one per
  // core); a block larger than the stretch runs it in one pass.
  void SetBlocks(long lines, int maxWorkers);

  struct Stretch {
    long startLine = 0;
    long endLine = 0;
    int margin = 0;
  };
  // Edits channels[c] with commands[c] (a null command leaves its channel
  // alone); every channel is as long as the first. Each command gets its
  // channel's replaced samples as a backup in store. *from and *count
  // receive the samples that were rewritten. False, with the document as it
  // was and no backup given, when the stretch holds no sample of it or
  // memory (or the store's file) runs out.
  bool Run(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
           const Stretch& stretch, const std::shared_ptr<SampleStore>& store, long* from, long* count);
  // Reads, without writing, the band of every inner line of the stretch
  // that commands[c] selects into (*magns)[c] and (*phases)[c] (flat band
  // buffers, rows by inner columns; empty for a null command or no rows).
  // False when the stretch holds no sample or memory runs out.
  bool Gather(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
              const Stretch& stretch, std::vector<BASE_TypedBuf<double>>* magns,
              std::vector<BASE_TypedBuf<double>>* phases);
  // Whether the last Run or Gather failed for want of memory (or of room
  // in the store's file).
  bool OutOfMemory() const { return mOutOfMemory; }
  // Whether the last Run failed and then could not read back all of the
  // samples it had replaced from the store's file: the stretch is then
  // partly edited, and the edit must not be taken for undone.
  bool RestoreFailed() const { return mRestoreFailed; }

 private:
  struct Scratch;
  struct Segment;
  struct Job;
  // Lines per segment of an edit of that many channels.
  long SegmentLines(int channels) const;
  // The first n samples of backup into out, a piece at a time; false when a
  // piece could not be read (the others are read all the same).
  static bool ReadBack(const SampleBackup& backup, long n, double* out);
  // Makes the windows on first use; false when they cannot get their memory.
  bool HaveWindows();
  // The lines, samples, rows and fade of an edit of the stretch; false when
  // it holds no sample or memory runs out.
  bool Prepare(const std::vector<BASE_TypedBuf<double>*>& channels, const std::vector<Command*>& commands,
               const Stretch& stretch, Job* job);
  // The band of every inner line of the channels want names, magnitudes
  // (and phases when asked), streamed in blocks.
  void GatherBands(Job* job, const std::function<bool(int)>& want, std::vector<BASE_TypedBuf<double>>* magns,
                   std::vector<BASE_TypedBuf<double>>* phases) const;
  // Lines [first, end) of a channel analysed from its undo copy.
  void Analyse(const Job& job, int c, long first, long end, Scratch* scratch) const;
  // The band of every inner line of non-column-local commands, edited whole.
  void EditBands(Job* job);
  // Rewrites the samples of lines [first, end) of channel c.
  void RewriteBlock(const Job& job, int c, long first, long end, Scratch* scratch) const;
  // Adds the resynthesis of the difference between line i of scratch as
  // edited and as read (channel c), its frame starting at sample pos, into
  // scratch's out (samples from outStart on).
  void AddDifference(const Job& job, int c, long i, long pos, Scratch* scratch, long outStart) const;

  int mFrame;
  int mOverlap;
  int mHop;
  long mBlockLines = kDefaultBlockLines;
  int mMaxWorkers = 0;
  bool mOutOfMemory = false;
  bool mRestoreFailed = false;
  BASE_TypedBuf<double> mAnalysisWindow;
  BASE_TypedBuf<double> mSynthesisWindow;
};
