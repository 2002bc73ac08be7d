/*
 * Changes one channel's magnitudes and phases inside a frequency band: silencing, scaling,
 * inpainting or overwriting with a copied band. SetSelection stores the band as linear bin
 * fractions, GetDataBoundsSlice turns these into rows, and the helpers walk those rows in place or
 * carry them through a flat buffer whose size must match the band exactly. ApplySlice backs a
 * slice up, lends its inner columns to Apply and takes them back. An edit made in blocks uses
 * BeginColumns and ApplyColumns, or ApplyBand, instead. A paste needs its order: select, copy,
 * select the target, then BeginColumns before ApplyColumns.
 */
#include "editor/editcommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/inpaint.h"
#include "dsp/utils.h"

namespace {
// Both directions of the axis conversion must use this one value, or a selection would not come
// back where it was set. The editor core has its own constant for playback masks, which has to
// stay equal so that the band heard is the band edited.
const double kLogFactor = 3.5;
// The tiles of the flat-layout copies: 16 columns by 64 rows.
const int kTileColumns = 16;
const int kTileRows = 64;

int Columns(const SliceLines& slice) { return static_cast<int>(slice.size()); }
// The first line stands for the height of the whole slice. Lines of another length are tolerated
// because the copies check each line's own size.
int Rows(const SliceLines& slice) { return slice.empty() ? 0 : slice[0].GetSize(); }

// Sizes a flat buffer to rows * columns values (either may be negative:
// none); false, with buf empty, when that many cannot be held, a count past
// the largest buffer included.
bool SizeFlat(BASE_TypedBuf<double>* buf, int rows, int columns) {
  // Widened before multiplying: 100000 rows by 100000 columns are 10^10 values, which would
  // overflow an int before the INT_MAX test could refuse them.
  int64_t n = static_cast<int64_t>(std::max(0, rows)) * std::max(0, columns);
  if (n <= INT_MAX && buf->Resize(static_cast<int>(n))) return true;
  buf->Clear();
  return false;
}

// Whether buf holds rows * columns values.
bool HoldsFlat(const BASE_TypedBuf<double>& buf, int rows, int columns) {
  return buf.GetSize() == static_cast<int64_t>(rows) * columns;
}

// The flat layout is copied to and from the lines in tiles of a few columns
// by a few rows, so that both sides are walked in short runs that stay in
// the cache rather than a row apart.

// Rows [s, e) of every column of slice into flat, as columns first.. of a
// band total columns wide (row r, column c at (r - s) * total + first + c);
// rows a short line lacks read as 0.
void ToFlat(const SliceLines& slice, int s, int e, double* flat, int first, int total) {
  int n = Columns(slice);
  for (int r0 = s; r0 < e; r0 += kTileRows) {
    int r1 = std::min(e, r0 + kTileRows);
    for (int c0 = 0; c0 < n; c0 += kTileColumns) {
      for (int c = c0; c < std::min(n, c0 + kTileColumns); c++) {
        const double* line = slice[c].Get();
        double* column = flat + first + c;
        // The outer max keeps the zero fill inside this tile. For a line of 100 values and a band
        // starting at s = 128, the min gives 100; without the max the fill would start at row 100
        // and write before the start of flat.
        int rows = std::max(r0, std::min(r1, slice[c].GetSize()));
        for (int r = r0; r < rows; r++) column[(r - s) * total] = line[r];
        for (int r = rows; r < r1; r++) column[(r - s) * total] = 0.0;
      }
    }
  }
}

// The inverse of ToFlat; rows a short line lacks are skipped.
void FromFlat(const double* flat, int s, int e, SliceLines* slice, int first, int total) {
  int n = Columns(*slice);
  for (int r0 = s; r0 < e; r0 += kTileRows) {
    int r1 = std::min(e, r0 + kTileRows);
    for (int c0 = 0; c0 < n; c0 += kTileColumns) {
      for (int c = c0; c < std::min(n, c0 + kTileColumns); c++) {
        double* line = (*slice)[c].Get();
        const double* column = flat + first + c;
        int rows = std::min(r1, (*slice)[c].GetSize());
        for (int r = r0; r < rows; r++) line[r] = column[(r - s) * total];
      }
    }
  }
}

// Runs f(line, rows) on each line with the rows [s, e) it has.
template <class F>
void ForBandRows(SliceLines* slice, int s, int e, F f) {
  for (BASE_TypedBuf<double>& line : *slice) {
    // A line that ends at or below s gives no positive count, so f never sees an empty or negative
    // run.
    int end = std::min(e, line.GetSize());
    if (end > s) f(line.Get() + s, end - s);
  }
}

// Moves the columns offset .. n - offset - 1 of slice to out (as ExtractAux
// copies them).
void MoveInner(SliceLines* slice, int offset, SliceLines* out) {
  int n = Columns(*slice);
  // With 10 columns and an offset of 3, columns 3 to 6 move. With 6 or fewer there is no inner
  // column and out stays as it was.
  if (n <= 2 * offset) return;
  for (int c = offset; c < n - offset; c++) out->push_back(std::move((*slice)[c]));
}
}  // namespace

Command::Command() : mSelection{0, 0, 0, 0} {}

// The axis conversion comes before the clamp, since the limits 0 and 1 are meant for bin
// fractions. The x values are stored unclamped, and swapped ends are not put in order here.
void Command::SetSelection(double x0, double y0, double x1, double y1, bool logScale) {
  if (logScale) {
    y0 = Utils::LogScaleNorm(y0, 1.0, kLogFactor);
    y1 = Utils::LogScaleNorm(y1, 1.0, kLogFactor);
  }
  mSelection[0] = x0;
  mSelection[1] = std::max(0.0, y0);
  mSelection[2] = x1;
  mSelection[3] = std::min(1.0, y1);
}

void Command::GetSelection(double* x0, double* y0, double* x1, double* y1, bool logScale) const {
  *x0 = mSelection[0];
  *y0 = mSelection[1];
  *x1 = mSelection[2];
  *y1 = mSelection[3];
  if (logScale) {
    *y0 = Utils::LogScaleNormInv(*y0, 1.0, kLogFactor);
    *y1 = Utils::LogScaleNormInv(*y1, 1.0, kLogFactor);
  }
}

// The backup covers the margins too, so it must be taken before any column is moved out. Apply
// must keep the number and order of the inner columns, because they return by index: inner column
// i goes to offset + i.
void Command::ApplySlice(SliceLines* magns, SliceLines* phases, int offset) {
  // No edit that could not be undone.
  if (!DataToBuf(*magns, &mMagnsBackup) || !DataToBuf(*phases, &mPhasesBackup)) return;
  // The inner columns are lent to Apply and come back to their places.
  SliceLines innerMagns, innerPhases;
  MoveInner(magns, offset, &innerMagns);
  MoveInner(phases, offset, &innerPhases);
  Apply(&innerMagns, &innerPhases);
  for (size_t i = 0; i < innerMagns.size(); i++) (*magns)[offset + i] = std::move(innerMagns[i]);
  for (size_t i = 0; i < innerPhases.size(); i++) (*phases)[offset + i] = std::move(innerPhases[i]);
}

void Command::Undo(SliceLines* magns, SliceLines* phases) {
  BufToData(magns, mMagnsBackup);
  BufToData(phases, mPhasesBackup);
}

// The previous backup is released. A paste passes null here before its edit runs, so that the
// entry holds no samples of an earlier one.
void Command::SetSampleBackup(int channel, long pos, std::unique_ptr<SampleBackup> samples) {
  mSampleBackupChannel = channel;
  mSampleBackupPos = pos;
  mSampleBackup = std::move(samples);
}

bool Command::DataToBuf(const SliceLines& slice, BASE_TypedBuf<double>* buf) {
  int n = Columns(slice), m = Rows(slice);
  if (n == 0) return true;
  // Lines without rows have nothing to lose, so they count as backed up whatever the sizing
  // answered; only a real backup that cannot be held stops the edit.
  if (!SizeFlat(buf, m, n)) return m == 0;
  ToFlat(slice, 0, m, buf->Get(), 0, n);
  return true;
}

void Command::BufToData(SliceLines* slice, const BASE_TypedBuf<double>& buf) {
  int n = Columns(*slice), m = Rows(*slice);
  if (n == 0 || !HoldsFlat(buf, m, n)) return;
  FromFlat(buf.Get(), 0, m, slice, 0, n);
}

void Command::ExtractAux(SliceLines* out, const SliceLines& in, int offset) {
  int n = Columns(in);
  if (n <= 2 * offset) return;
  for (int c = offset; c < n - offset; c++) out->push_back(in[c]);
}

// The end is rounded from the rounded start, so the height depends on the width of the band and
// not on its position, unless h cuts it. With h = 10 and 0.24..0.56 the start is 2 and the end is
// round(2 + 3.2) = 5, where rounding 5.6 by itself would give 6. Swapped fractions can give an end
// below the start, which callers have to expect.
bool Command::GetDataBoundsSlice(const SliceLines& slice, int* rowStart, int* rowEnd) const {
  int h = Rows(slice);
  if (Columns(slice) == 0 || h == 0) return false;
  // Rows never reach outside 0..h, whatever the selection holds.
  double y0 = std::clamp(mSelection[1], 0.0, 1.0);
  double y1 = std::clamp(mSelection[3], 0.0, 1.0);
  *rowStart = static_cast<int>(std::lround(h * y0));
  *rowEnd = std::min(h, static_cast<int>(std::lround(*rowStart + h * (y1 - y0))));
  return true;
}

void Command::GetSelectedDataY(const SliceLines& slice, BASE_TypedBuf<double>* out) const {
  int s, e;
  if (!GetDataBoundsSlice(slice, &s, &e)) return;
  int n = Columns(slice);
  // A negative height is sized as no rows, so swapped bounds leave an empty buffer instead of a
  // failed one.
  if (!SizeFlat(out, e - s, n)) return;
  GetSelectedColumns(slice, out, 0, n);
}

void Command::ReplaceSelectedDataY(SliceLines* slice, const BASE_TypedBuf<double>& in) const {
  ReplaceSelectedColumns(slice, in, 0, Columns(*slice));
}

// Lets several blocks fill one wide band. In a band 12 columns wide, a block of 4 fits at first =
// 8 and is refused at 9, since 9 > 12 - 4. Subtracting avoids the overflow that first + 4 could
// meet.
void Command::GetSelectedColumns(const SliceLines& slice, BASE_TypedBuf<double>* band, int first, int total) const {
  int s, e;
  if (!GetDataBoundsSlice(slice, &s, &e) || e <= s) return;
  // total is not negative once the band holds (e - s) * total values.
  if (!HoldsFlat(*band, e - s, total) || first < 0 || first > total - Columns(slice)) return;
  ToFlat(slice, s, e, band->Get(), first, total);
}

// The rows are worked out again from the current selection, so the band must have been taken with
// the same y range and slice height. A mismatch in size writes nothing and is not reported.
void Command::ReplaceSelectedColumns(SliceLines* slice, const BASE_TypedBuf<double>& band, int first, int total) const {
  int s, e;
  if (!GetDataBoundsSlice(*slice, &s, &e) || e <= s) return;
  if (!HoldsFlat(band, e - s, total) || first < 0 || first > total - Columns(*slice)) return;
  FromFlat(band.Get(), s, e, slice, first, total);
}

bool Command::GetDataBounds(const SliceLines& slice, int* colStart, int* rowStart, int* colEnd, int* rowEnd) const {
  if (!GetDataBoundsSlice(slice, rowStart, rowEnd)) return false;
  int n = Columns(slice);
  *colStart = static_cast<int>(std::lround(n * mSelection[0]));
  *colEnd = static_cast<int>(std::lround(*colStart + n * (mSelection[2] - mSelection[0])));
  return true;
}

void Command::GetSelectedData(const SliceLines& slice, BASE_TypedBuf<double>* out) const {
  int c0, r0, c1, r1;
  if (!GetDataBounds(slice, &c0, &r0, &c1, &r1)) return;
  int w = std::max(0, c1 - c0);
  int h = std::max(0, r1 - r0);
  if (!SizeFlat(out, h, w)) return;
  // The loops write only cells the slice has, so the zeros remain for columns past its sides and
  // for rows a short line lacks.
  Utils::FillAllZero(out);
  for (int c = std::max(0, c0); c < std::min(c1, Columns(slice)); c++)
    for (int r = r0; r < std::min(r1, slice[c].GetSize()); r++) out->Get()[(r - r0) * w + c - c0] = slice[c].Get()[r];
}

void Command::ReplaceSelectedData(SliceLines* slice, const BASE_TypedBuf<double>& in) const {
  int c0, r0, c1, r1;
  // Swapped or empty bounds must be refused before w is formed, as two negative extents would
  // multiply to a plausible positive size.
  if (!GetDataBounds(*slice, &c0, &r0, &c1, &r1) || c1 <= c0 || r1 <= r0) return;
  int w = c1 - c0;
  if (!HoldsFlat(in, r1 - r0, w)) return;
  for (int c = std::max(0, c0); c < std::min(c1, Columns(*slice)); c++)
    for (int r = r0; r < std::min(r1, (*slice)[c].GetSize()); r++)
      (*slice)[c].Get()[r] = in.Get()[(r - r0) * w + c - c0];
}

// ---- the kinds

void CutCommand::Apply(SliceLines* magns, SliceLines* phases) { ApplyColumns(magns, phases, 0, Columns(*magns)); }

// Only magnitudes are cleared; the phases stay. Each column depends on itself alone, so its place
// among the others is not needed.
void CutCommand::ApplyColumns(SliceLines* magns, SliceLines*, int, int) const {
  int s, e;
  if (!GetDataBoundsSlice(*magns, &s, &e)) return;
  ForBandRows(magns, s, e, [](double* rows, int n) { std::fill(rows, rows + n, 0.0); });
}

void GainCommand::Apply(SliceLines* magns, SliceLines* phases) { ApplyColumns(magns, phases, 0, Columns(*magns)); }

// Scales in place without limiting the result, and leaves the phases alone.
void GainCommand::ApplyColumns(SliceLines* magns, SliceLines*, int, int) const {
  int s, e;
  if (!GetDataBoundsSlice(*magns, &s, &e)) return;
  ForBandRows(magns, s, e, [this](double* rows, int n) { Utils::MultValues(rows, n, mFactor); });
}

// The fill needs its surroundings in time as well as frequency, so the band of all columns goes
// through one flat buffer. If that buffer cannot be held it stays empty, and the size check on the
// way back keeps it from being written.
void ReplaceCommand::Apply(SliceLines* magns, SliceLines*) {
  int s, e;
  if (!GetDataBoundsSlice(*magns, &s, &e) || e <= s) return;
  BASE_TypedBuf<double> band;
  GetSelectedDataY(*magns, &band);
  ApplyBand(&band, Columns(*magns));
  ReplaceSelectedDataY(magns, band);
}

void ReplaceCommand::ApplyBand(BASE_TypedBuf<double>* band, int total) {
  // The height is not passed but derived: 3000 values at 100 columns make 30 rows. A size that is
  // no whole number of rows is refused.
  if (total <= 0 || band->GetSize() % total != 0) return;
  ImageInpaint2::Inpaint(band->Get(), total, band->GetSize() / total, 0.1, mHorizontal, mVertical);
}

// A copy constructor has no return value to report a buffer it could not hold, so the sizes are
// compared afterwards.
std::shared_ptr<CopyPasteCommand> CopyPasteCommand::FreshCopy() const {
  auto copy = std::make_shared<CopyPasteCommand>(*this);
  bool whole = copy->mCopiedMagns.GetSize() == mCopiedMagns.GetSize() &&
               copy->mCopiedPhases.GetSize() == mCopiedPhases.GetSize();
  return whole ? copy : nullptr;
}

// The base starts from its default constructor because the sample backup has a single owner and
// cannot be copied. The selection therefore starts at zero and must be set before a paste.
CopyPasteCommand::CopyPasteCommand(const CopyPasteCommand& other)
    : Command(),
      mCopiedMagns(other.mCopiedMagns),
      mCopiedPhases(other.mCopiedPhases),
      mCopyMargin(other.mCopyMargin),
      mCopiedColumns(other.mCopiedColumns),
      mCopiedSamples(other.mCopiedSamples) {
  std::copy(other.mCopiedSelection, other.mCopiedSelection + 4, mCopiedSelection);
}

void CopyPasteCommand::Copy(const SliceLines& magns, const SliceLines& phases, int margin) {
  SliceLines innerMagns, innerPhases;
  ExtractAux(&innerMagns, magns, margin);
  ExtractAux(&innerPhases, phases, margin);
  BASE_TypedBuf<double> bandMagns, bandPhases;
  GetSelectedDataY(innerMagns, &bandMagns);
  GetSelectedDataY(innerPhases, &bandPhases);
  SetCopy(std::move(bandMagns), std::move(bandPhases), margin, Columns(innerMagns));
}

// The selection is saved apart because a paste overwrites mSelection, while later pastes still
// need the copied y range and width. It must hold the copied stretch when this is called.
void CopyPasteCommand::SetCopy(BASE_TypedBuf<double> magns, BASE_TypedBuf<double> phases, int margin, int columns) {
  std::copy(mSelection, mSelection + 4, mCopiedSelection);
  mCopiedMagns = std::move(magns);
  mCopiedPhases = std::move(phases);
  mCopyMargin = margin;
  mCopiedColumns = columns;
}

// A copy of 48000 samples pasted into 480000 is 0.1 wide, so at x0 = 0.95 it ends at 1.05; the end
// is not clamped. Calling this again after the paste has set the selection gives the same result,
// as x0 is unchanged.
void CopyPasteCommand::ComputePastedSelection(double docSamples) {
  mPasteDocSamples = docSamples;
  double width = mCopiedSelection[2] - mCopiedSelection[0];
  if (docSamples > 0.0 && mCopiedSamples > 0.0) width = mCopiedSamples / docSamples;
  mPastedSelection[0] = mSelection[0];
  mPastedSelection[1] = mCopiedSelection[1];
  mPastedSelection[2] = mSelection[0] + width;
  mPastedSelection[3] = mCopiedSelection[3];
}

void CopyPasteCommand::Apply(SliceLines* magns, SliceLines* phases) {
  BeginColumns();
  ApplyColumns(magns, phases, 0, Columns(*magns));
}

// Must run before the columns are written: the target's y range is replaced by the copied one,
// which makes the band's rows match the copied buffers. Otherwise the size check could refuse
// them.
void CopyPasteCommand::BeginColumns() {
  ComputePastedSelection(mPasteDocSamples);
  std::copy(mPastedSelection, mPastedSelection + 4, mSelection);
  mPasteDone = true;
}

void CopyPasteCommand::ApplyColumns(SliceLines* magns, SliceLines* phases, int first, int total) const {
  ReplaceSelectedColumns(magns, mCopiedMagns, first, total);
  ReplaceSelectedColumns(phases, mCopiedPhases, first, total);
}

// The done flag stays set, so an entry once pasted still counts as used and the clipboard needs a
// fresh copy for the next paste.
void CopyPasteCommand::Undo(SliceLines* magns, SliceLines* phases) {
  if (!mPasteDone) return;
  std::copy(mPastedSelection, mPastedSelection + 4, mSelection);
  Command::Undo(magns, phases);
}

void CopyPasteCommand::GetPastedSelection(double out[4], bool logScale) const {
  std::copy(mPastedSelection, mPastedSelection + 4, out);
  // Only y is on the logarithmic axis; x is a document fraction either way.
  if (logScale) {
    out[1] = Utils::LogScaleNormInv(out[1], 1.0, kLogFactor);
    out[3] = Utils::LogScaleNormInv(out[3], 1.0, kLogFactor);
  }
}
