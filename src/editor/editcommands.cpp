#include "editor/editcommands.h"

#include <algorithm>
#include <cmath>

#include "dsp/inpaint.h"
#include "dsp/utils.h"

namespace {
const double kLogFactor = 3.5;
const int kBlock = 8;

int Columns(const SliceLines& slice) { return static_cast<int>(slice.size()); }
int Rows(const SliceLines& slice) { return slice.empty() ? 0 : slice[0].GetSize(); }
}  // namespace

Command::Command() : mSelection{0, 0, 0, 0} {}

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

void Command::ApplySlice(SliceLines* magns, SliceLines* phases, int offset) {
  DataToBuf(*magns, &mMagnsBackup);
  DataToBuf(*phases, &mPhasesBackup);
  SliceLines innerMagns, innerPhases;
  ExtractAux(&innerMagns, *magns, offset);
  ExtractAux(&innerPhases, *phases, offset);
  Apply(&innerMagns, &innerPhases);
  for (size_t i = 0; i < innerMagns.size(); i++) (*magns)[offset + i] = innerMagns[i];
  for (size_t i = 0; i < innerPhases.size(); i++) (*phases)[offset + i] = innerPhases[i];
}

void Command::Undo(SliceLines* magns, SliceLines* phases) {
  BufToData(magns, mMagnsBackup);
  BufToData(phases, mPhasesBackup);
}

void Command::SetSampleBackup(int channel, long pos, const BASE_TypedBuf<double>& samples) {
  mSampleBackupChannel = channel;
  mSampleBackupPos = pos;
  mSampleBackup = samples;
}

// Slices are copied to and from the flat layout in blocks of columns, so that
// both sides are walked a few values at a time rather than a row apart.
void Command::DataToBuf(const SliceLines& slice, BASE_TypedBuf<double>* buf) {
  int n = Columns(slice), m = Rows(slice);
  if (n == 0) return;
  buf->Resize(n * m);
  double* out = buf->Get();
  for (int c0 = 0; c0 < n; c0 += kBlock) {
    int c1 = std::min(n, c0 + kBlock);
    for (int r = 0; r < m; r++)
      for (int c = c0; c < c1; c++) out[r * n + c] = r < slice[c].GetSize() ? slice[c].Get()[r] : 0.0;
  }
}

void Command::BufToData(SliceLines* slice, const BASE_TypedBuf<double>& buf) {
  int n = Columns(*slice), m = Rows(*slice);
  if (n == 0 || buf.GetSize() != n * m) return;
  const double* in = buf.Get();
  for (int c0 = 0; c0 < n; c0 += kBlock) {
    int c1 = std::min(n, c0 + kBlock);
    for (int r = 0; r < m; r++)
      for (int c = c0; c < c1; c++)
        if (r < (*slice)[c].GetSize()) (*slice)[c].Get()[r] = in[r * n + c];
  }
}

void Command::ExtractAux(SliceLines* out, const SliceLines& in, int offset) {
  int n = Columns(in);
  if (n <= 2 * offset) return;
  for (int c = offset; c < n - offset; c++) out->push_back(in[c]);
}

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
  int rows = std::max(0, e - s);
  out->Resize(rows * n);
  for (int c = 0; c < n; c++)
    for (int r = s; r < e; r++) out->Get()[(r - s) * n + c] = slice[c].Get()[r];
}

void Command::ReplaceSelectedDataY(SliceLines* slice, const BASE_TypedBuf<double>& in) const {
  int s, e;
  if (!GetDataBoundsSlice(*slice, &s, &e)) return;
  int n = Columns(*slice);
  if (n == 0 || e <= s || in.GetSize() != (e - s) * n) return;
  for (int c = 0; c < n; c++)
    for (int r = s; r < e; r++) (*slice)[c].Get()[r] = in.Get()[(r - s) * n + c];
}

// ---- the kinds

void CutCommand::Apply(SliceLines* magns, SliceLines*) {
  BASE_TypedBuf<double> band;
  GetSelectedDataY(*magns, &band);
  Utils::FillAllZero(&band);
  ReplaceSelectedDataY(magns, band);
}

void GainCommand::Apply(SliceLines* magns, SliceLines*) {
  BASE_TypedBuf<double> band;
  GetSelectedDataY(*magns, &band);
  Utils::MultValues(&band, mFactor);
  ReplaceSelectedDataY(magns, band);
}

void ReplaceCommand::Apply(SliceLines* magns, SliceLines*) {
  int s, e;
  if (!GetDataBoundsSlice(*magns, &s, &e) || e <= s) return;
  BASE_TypedBuf<double> band;
  GetSelectedDataY(*magns, &band);
  ImageInpaint2::Inpaint(band.Get(), Columns(*magns), e - s, 0.1, mHorizontal, mVertical);
  ReplaceSelectedDataY(magns, band);
}

CopyPasteCommand::CopyPasteCommand(const CopyPasteCommand& other)
    : Command(), mCopiedMagns(other.mCopiedMagns), mCopiedPhases(other.mCopiedPhases),
      mCopyMargin(other.mCopyMargin), mCopiedColumns(other.mCopiedColumns), mCopiedSamples(other.mCopiedSamples) {
  std::copy(other.mCopiedSelection, other.mCopiedSelection + 4, mCopiedSelection);
}

void CopyPasteCommand::Copy(const SliceLines& magns, const SliceLines& phases, int margin) {
  std::copy(mSelection, mSelection + 4, mCopiedSelection);
  SliceLines innerMagns, innerPhases;
  ExtractAux(&innerMagns, magns, margin);
  ExtractAux(&innerPhases, phases, margin);
  GetSelectedDataY(innerMagns, &mCopiedMagns);
  GetSelectedDataY(innerPhases, &mCopiedPhases);
  mCopyMargin = margin;
  mCopiedColumns = Columns(innerMagns);
}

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
  ComputePastedSelection(mPasteDocSamples);
  std::copy(mPastedSelection, mPastedSelection + 4, mSelection);
  ReplaceSelectedDataY(magns, mCopiedMagns);
  ReplaceSelectedDataY(phases, mCopiedPhases);
  mPasteDone = true;
}

void CopyPasteCommand::Undo(SliceLines* magns, SliceLines* phases) {
  if (!mPasteDone) return;
  std::copy(mPastedSelection, mPastedSelection + 4, mSelection);
  Command::Undo(magns, phases);
}

void CopyPasteCommand::GetPastedSelection(double out[4], bool logScale) const {
  std::copy(mPastedSelection, mPastedSelection + 4, out);
  if (logScale) {
    out[1] = Utils::LogScaleNormInv(out[1], 1.0, kLogFactor);
    out[3] = Utils::LogScaleNormInv(out[3], 1.0, kLogFactor);
  }
}
