// Edit commands: each changes one channel's spectral slice inside a selected
// frequency band and can give the slice back as it was.
//
// A spectral slice is one list of lines (one BASE_TypedBuf<double> per
// analysis frame, one value per bin, bin 0 = 0 Hz) of magnitudes and one of
// phases; lines are called columns here (time) and bins rows (frequency).
// A flat band buffer holds a rectangle of a slice row by row: row r, column c
// of a band starting at row s is at (r - s) * columns + c.
//
// The selection is x normalised to the whole document (the command does not
// use it; the editor reads it back to find the stretch again) and y the bin
// fraction on a linear scale, 0..1 (SetSelection clamps it). Commands also
// keep the document samples that the edit replaced (in memory or in the
// history's file, SampleBackup), so that undo puts them back exactly.
//
// Commands are shared (std::shared_ptr) by the undo history, the clipboard
// and the edit that is running. Main thread only, under the plug-in mutex.
#pragma once

#include <memory>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/samplestore.h"

typedef std::vector<BASE_TypedBuf<double>> SliceLines;

class Command {
 public:
  Command();
  virtual ~Command() = default;

  // logScale: y0, y1 are positions on the display's logarithmic frequency
  // axis and are turned into linear bin fractions first.
  void SetSelection(double x0, double y0, double x1, double y1, bool logScale);
  void GetSelection(double* x0, double* y0, double* x1, double* y1, bool logScale) const;

  // Backs up the whole slice, edits the columns offset .. n - offset - 1 and
  // writes them back; the margin columns are not touched. Without memory for
  // the backups nothing is edited.
  virtual void ApplySlice(SliceLines* magns, SliceLines* phases, int offset);
  // Edits the columns it is given.
  virtual void Apply(SliceLines* magns, SliceLines* phases) = 0;
  // Puts the backups of the last ApplySlice back (a slice of another size
  // is left alone).
  virtual void Undo(SliceLines* magns, SliceLines* phases);

  // The document samples an edit replaced on channel, from sample position
  // pos on (null: none).
  void SetSampleBackup(int channel, long pos, std::unique_ptr<SampleBackup> samples);
  int GetSampleBackupChannel() const { return mSampleBackupChannel; }
  long GetSampleBackupPos() const { return mSampleBackupPos; }
  const SampleBackup* GetSampleBackup() const { return mSampleBackup.get(); }
  // Whether the replaced samples held in the history's file can all be read
  // (SampleBackup::Verify); true without any.
  bool VerifySampleBackup() const { return !mSampleBackup || mSampleBackup->Verify(); }

  // Flat-buffer helpers (columns c, rows r: buf[r * n + c]). DataToBuf:
  // false, with buf empty, when the buffer cannot be held.
  static bool DataToBuf(const SliceLines& slice, BASE_TypedBuf<double>* buf);
  static void BufToData(SliceLines* slice, const BASE_TypedBuf<double>& buf);
  // Appends copies of the columns offset .. n - offset - 1 of in to out.
  static void ExtractAux(SliceLines* out, const SliceLines& in, int offset);

  // The selected rows [rowStart, rowEnd) of slice; false without a band
  // (no columns or no rows), true with a possibly empty one.
  bool GetDataBoundsSlice(const SliceLines& slice, int* rowStart, int* rowEnd) const;
  // The band of slice as a flat band buffer (out untouched without a band,
  // empty when it cannot be held).
  void GetSelectedDataY(const SliceLines& slice, BASE_TypedBuf<double>* out) const;
  // Writes a flat band buffer back; nothing unless its size fits the band.
  void ReplaceSelectedDataY(SliceLines* slice, const BASE_TypedBuf<double>& in) const;
  // The same two for the columns of slice as columns first .. first + n - 1
  // of a flat band buffer total columns wide (band: (rowEnd - rowStart) *
  // total values, else nothing is read or written).
  void GetSelectedColumns(const SliceLines& slice, BASE_TypedBuf<double>* band, int first, int total) const;
  void ReplaceSelectedColumns(SliceLines* slice, const BASE_TypedBuf<double>& band, int first, int total) const;

  // ---- an edit handed over block by block (a long stretch)
  // Whether each inner column is edited from itself alone (and the copied
  // band): such an edit may hand its inner columns over in blocks, to
  // ApplyColumns. The other kinds take the band of all inner columns at
  // once, in ApplyBand.
  virtual bool IsColumnLocal() const { return true; }
  // Sets what Apply sets besides the columns (a paste: its pasted selection
  // and paste-done), once before the blocks.
  virtual void BeginColumns() {}
  // Edits the columns given as Apply edits them among all inner columns,
  // they being inner columns first .. first + n - 1 of total. Changes
  // nothing but their rows of GetDataBoundsSlice (and reads no other), so
  // that threads may edit different columns at once. Column-local kinds
  // only.
  virtual void ApplyColumns(SliceLines* /*magns*/, SliceLines* /*phases*/, int /*first*/, int /*total*/) const {}
  // Edits the flat magnitude band of all total inner columns at once; the
  // kinds that are not column-local.
  virtual void ApplyBand(BASE_TypedBuf<double>* /*band*/, int /*total*/) {}

  // The same over time as well: the selected rectangle is the columns
  // [colStart, colEnd) (from x, as a fraction of the slice's columns) of the
  // rows [rowStart, rowEnd); false without a band. The rectangle may reach
  // past either side of the slice.
  bool GetDataBounds(const SliceLines& slice, int* colStart, int* rowStart, int* colEnd, int* rowEnd) const;
  // The rectangle row by row, (colEnd - colStart) values a row; values of
  // columns outside the slice read as 0 (out untouched without a band,
  // empty when it cannot be held).
  void GetSelectedData(const SliceLines& slice, BASE_TypedBuf<double>* out) const;
  // Writes such a buffer back (columns outside the slice are skipped);
  // nothing unless its size fits the rectangle.
  void ReplaceSelectedData(SliceLines* slice, const BASE_TypedBuf<double>& in) const;

 protected:
  double mSelection[4];
  BASE_TypedBuf<double> mMagnsBackup;
  BASE_TypedBuf<double> mPhasesBackup;
  int mSampleBackupChannel = 0;
  long mSampleBackupPos = 0;
  std::unique_ptr<SampleBackup> mSampleBackup;
};

// Silences the band.
class CutCommand : public Command {
 public:
  void Apply(SliceLines* magns, SliceLines* phases) override;
  void ApplyColumns(SliceLines* magns, SliceLines* phases, int first, int total) const override;
};

// Multiplies the band's magnitudes by a linear factor.
class GainCommand : public Command {
 public:
  explicit GainCommand(double factor) : mFactor(factor) {}
  void Apply(SliceLines* magns, SliceLines* phases) override;
  void ApplyColumns(SliceLines* magns, SliceLines* phases, int first, int total) const override;

 private:
  double mFactor;
};

// Rebuilds the band's magnitudes by inpainting from its border, along time
// (horizontal), frequency (vertical) or both.
class ReplaceCommand : public Command {
 public:
  ReplaceCommand(bool horizontal, bool vertical) : mHorizontal(horizontal), mVertical(vertical) {}
  void Apply(SliceLines* magns, SliceLines* phases) override;
  // The fill reaches from the border across the whole band.
  bool IsColumnLocal() const override { return false; }
  void ApplyBand(BASE_TypedBuf<double>* band, int total) override;

 private:
  bool mHorizontal;
  bool mVertical;
};

// Carries a band (magnitudes and phases) to another time position. Copy
// takes the band once; every paste (Apply) writes it at the selection's x0
// with the copied band and width in columns.
class CopyPasteCommand : public Command {
 public:
  CopyPasteCommand() = default;
  // A fresh entry: the copied band, its selection, margin and width; no
  // backups, not pasted.
  CopyPasteCommand(const CopyPasteCommand& other);
  CopyPasteCommand& operator=(const CopyPasteCommand&) = delete;
  // Such a fresh entry, or null when its copy of the band cannot be held.
  std::shared_ptr<CopyPasteCommand> FreshCopy() const;

  // slice: freshly read for the selection, with margin columns each side.
  void Copy(const SliceLines& magns, const SliceLines& phases, int margin);
  // The same from the band already taken out (flat band buffers of the
  // selection's rows by the columns between the margins), moved in.
  void SetCopy(BASE_TypedBuf<double> magns, BASE_TypedBuf<double> phases, int margin, int columns);
  // Pasted selection = (x0, copied y0, x0 + copied width, copied y1). With
  // docSamples above 0 and a known copied width in samples, the width is
  // that duration in a document of docSamples samples (a paste into another
  // document); else the copied width as a document fraction. Apply uses the
  // document length of the last call.
  void ComputePastedSelection(double docSamples = 0.0);
  void Apply(SliceLines* magns, SliceLines* phases) override;
  void BeginColumns() override;
  void ApplyColumns(SliceLines* magns, SliceLines* phases, int first, int total) const override;
  // Only after a paste: restores the pasted selection and the backups.
  void Undo(SliceLines* magns, SliceLines* phases) override;

  void GetPastedSelection(double out[4], bool logScale) const;
  bool IsPasteDone() const { return mPasteDone; }
  int GetOffsetXLines() const { return mCopyMargin; }
  // Columns of the copied band (the copied stretch without its margins).
  int GetCopiedColumns() const { return mCopiedColumns; }
  // The copied width in samples (so that a paste into a document of another
  // length keeps the copy's duration); set by the editor at copy time.
  void SetCopiedSamples(double samples) { mCopiedSamples = samples; }
  double GetCopiedSamples() const { return mCopiedSamples; }

 private:
  BASE_TypedBuf<double> mCopiedMagns;
  BASE_TypedBuf<double> mCopiedPhases;
  int mCopyMargin = 0;
  int mCopiedColumns = 0;
  double mCopiedSamples = 0.0;
  double mPasteDocSamples = 0.0;
  double mCopiedSelection[4] = {0, 0, 0, 0};
  double mPastedSelection[4] = {0, 0, 0, 0};
  bool mPasteDone = false;
};
