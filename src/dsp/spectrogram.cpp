/*
 * Keeps a scrolling store of spectrum columns, magnitudes beside phases, and turns it into float
 * images, colour tables and debug files. AddLine warps, shrinks and converts a line in working
 * buffers, and PushColumn then adds it to three parallel stores: magnitudes, raw phases and phases
 * unwrapped as the display flags ask. The raw phases are what a flag change unwraps afresh, while
 * images of phase differences read the unwrapped ones. Loaders rebuild a store through AddColumn,
 * which skips the conversion because saved columns already have it.
 */
#include "dsp/spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/cnumbers.h"
#include "dsp/colormap.h"
#include "dsp/debugdump.h"
#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

using utilsimpl::CopyInto;
using utilsimpl::SetValues;

using utilsimpl::CopyColumns;

namespace {

constexpr double kTurn = 2.0 * M_PI;

// One colour stop. Within each ramp the positions rise from 0 to 1.
struct RampPoint {
  double position;
  unsigned char r, g, b;
};

// The array has room for the longest ramp, so count tells how many points are real; the rest are
// zero-filled and must not be added to a colour map.
struct Ramp {
  int count;
  RampPoint points[11];
};

// Built-in ramps; ids 0..9 are the editor's colour-map choices.
const Ramp kRamps[13] = {
    {5, {{0, 0, 0, 0}, {0.25, 68, 22, 68}, {0.5, 32, 122, 190}, {0.75, 172, 212, 250}, {1, 255, 255, 255}}},
    {5, {{0, 32, 42, 26}, {0.25, 66, 108, 60}, {0.5, 98, 150, 82}, {0.75, 166, 206, 148}, {1, 255, 255, 255}}},
    {3, {{0, 0, 0, 0}, {0.5, 128, 128, 128}, {1, 255, 255, 255}}},
    {5, {{0, 0, 0, 0}, {0.2, 0, 150, 150}, {0.5, 0, 255, 255}, {0.8, 255, 0, 255}, {1, 255, 255, 255}}},
    {3, {{0, 0, 0, 0}, {0.25, 0, 255, 0}, {1, 255, 0, 0}}},
    {11,
     {{0, 0, 0, 128},
      {0.1, 0, 0, 246},
      {0.2, 0, 77, 255},
      {0.3, 0, 177, 255},
      {0.4, 38, 255, 209},
      {0.5, 125, 255, 122},
      {0.6, 206, 255, 40},
      {0.7, 255, 200, 0},
      {0.8, 255, 100, 0},
      {0.9, 241, 8, 0},
      {1, 132, 0, 0}}},
    {4, {{0, 0, 0, 0}, {0.25, 0, 255, 255}, {0.75, 255, 128, 0}, {1, 255, 228, 130}}},
    {5, {{0, 0, 0, 0}, {0.25, 22, 35, 68}, {0.5, 190, 90, 32}, {0.75, 250, 220, 96}, {1, 255, 255, 255}}},
    {5, {{0, 4, 6, 19}, {0.25, 58, 61, 126}, {0.5, 67, 126, 184}, {0.75, 73, 173, 208}, {1, 232, 251, 252}}},
    {5, {{0, 4, 35, 53}, {0.25, 90, 61, 154}, {0.5, 185, 97, 125}, {0.75, 245, 136, 71}, {1, 233, 246, 88}}},
    {9,
     {{0, 255, 48, 80},
      {0.114, 255, 112, 0},
      {0.212, 255, 245, 0},
      {0.318, 115, 255, 0},
      {0.416, 0, 255, 26},
      {0.581, 0, 255, 246},
      {0.787, 25, 0, 255},
      {0.935, 231, 0, 255},
      {1, 255, 0, 195}}},
    {6,
     {{0, 51, 51, 153},
      {0.15, 2, 148, 250},
      {0.286, 37, 111, 109},
      {0.494, 253, 254, 152},
      {0.743, 128, 92, 84},
      {1, 255, 255, 255}}},
    {6,
     {{0, 0, 0, 0},
      {0.2, 143, 0, 0},
      {0.337, 236, 0, 0},
      {0.535, 255, 116, 0},
      {0.706, 255, 234, 0},
      {1, 255, 255, 255}}},
};
}  // namespace

// A maxCols of 0 or less means no limit: the store then starts empty and drops no columns. With a
// limit it starts full of silent columns.
ZqSpectrogram3::ZqSpectrogram3(int height, int maxCols)
    : mHeight(height),
      mMaxCols(maxCols),
      mRange(0.0),
      mContrast(0.5),
      mYLogScale(false),
      mYLogScaleFactor(1.0),
      mDisplayMagns(true),
      mDisplayPhasesX(false),
      mDisplayPhasesY(false),
      mDisplayDPhases(false),
      mTotalLineNum(0),
      mColorMap(nullptr) {
  // Relies on the initialisers above: SetColorMap deletes the old map, here null, and reads the
  // range and contrast.
  SetColorMap(0);
  if (maxCols > 0) FillWithZeros();
  // FillWithZeros counts its silent columns as lines, so the total is put back to 0 to count just
  // the lines added later.
  mTotalLineNum = 0;
}

ZqSpectrogram3::~ZqSpectrogram3() { delete mColorMap; }

// Lines may be longer than mHeight and are then shrunk to it; shorter ones are refused. False
// means the line was dropped and the stores are unchanged.
bool ZqSpectrogram3::AddLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases) {
  if (mHeight <= 0 || magns.GetSize() < mHeight || phases.GetSize() < mHeight) return false;

  // Everything that needs memory is done in the working buffers first: a
  // line that cannot get it is dropped with the stores as they were.
  if (!CopyInto(&mLineMagns, magns) || !CopyInto(&mLinePhases, phases)) return false;
  // A row covering several bins shows the largest, so a tone keeps its
  // level wherever the warp compresses bins into one row.
  if (mYLogScale &&
      !(Utils::LogScaleXMax(&mLineMagns, mYLogScaleFactor) && Utils::LogScaleX(&mLinePhases, mYLogScaleFactor)))
    return false;
  // Each pointer refers either to the line buffer or to its decimated copy, so the steps below
  // work in whichever holds the result.
  BASE_TypedBuf<double>* m = DecimatedLine(&mLineMagns, &mLineDecimated);
  BASE_TypedBuf<double>* p = DecimatedLine(&mLinePhases, &mLinePhasesDecimated);
  // In place, the dB conversion cannot fail.
  return m && p && Utils::AmpToDBNorm(m, 1e-15, -120.0) && PushColumn(m, p);
}

// Decimation starts from a copy of its input, as done in place.
BASE_TypedBuf<double>* ZqSpectrogram3::DecimatedLine(BASE_TypedBuf<double>* line, BASE_TypedBuf<double>* work) const {
  // A line that already fits is returned itself, without a copy. Otherwise 2048 values for a
  // height of 512 give a factor of 0.25.
  if (line->GetSize() <= mHeight) return line;
  bool done = CopyInto(work, *line) && Utils::DecimateSamples(work, *line, (double)mHeight / line->GetSize());
  return done ? work : nullptr;
}

bool ZqSpectrogram3::PushColumn(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases) {
  // The last step that can fail for want of memory before the stores change. The raw phases stay
  // in *phases, and the unwrapping works on this copy.
  if (!CopyInto(&mLineUnwrapped, *phases)) return false;
  // Has to run before TakeOldest: in a store limited to one column, the column it uses as
  // reference is the one about to be taken out.
  if (mDisplayPhasesX) UnwrapLineX(&mLineUnwrapped);
  if (mDisplayPhasesY) UnwrapLineY(&mLineUnwrapped);
  // The new columns are swapped in; the blocks of the oldest ones, when the
  // stores are full, come back to hold the next line.
  BASE_TypedBuf<double> m = TakeOldest(&mMagns), p = TakeOldest(&mPhases), u = TakeOldest(&mUnwrappedPhases);
  // After the swaps the caller's buffers hold the oldest column's memory, or nothing while the
  // store is still filling. Their values are stale, and AddLine overwrites them with the next
  // line.
  std::swap(m, *magns);
  std::swap(p, *phases);
  std::swap(u, mLineUnwrapped);
  mMagns.push_back(std::move(m));
  mPhases.push_back(std::move(p));
  mUnwrappedPhases.push_back(std::move(u));

  // TakeOldest has already made room for the new column, so this trims only a store that was over
  // its limit before.
  DropOldColumns();
  mTotalLineNum++;
  return true;
}

// Gives an empty column while the store is below its limit or has none.
BASE_TypedBuf<double> ZqSpectrogram3::TakeOldest(Columns* columns) const {
  BASE_TypedBuf<double> column;
  if (mMaxCols > 0 && (int)columns->size() >= mMaxCols) {
    column = std::move(columns->front());
    columns->pop_front();
  }
  return column;
}

void ZqSpectrogram3::DropOldColumns() {
  if (mMaxCols <= 0) return;
  while ((int)mMagns.size() > mMaxCols) mMagns.pop_front();
  while ((int)mPhases.size() > mMaxCols) mPhases.pop_front();
  while ((int)mUnwrappedPhases.size() > mMaxCols) mUnwrappedPhases.pop_front();
}

// Continues each row from the newest stored column, which must still be the previous line when
// this is called. The first column has no predecessor and stays as it is.
void ZqSpectrogram3::UnwrapLineX(BASE_TypedBuf<double>* column) const {
  if (mUnwrappedPhases.empty()) return;
  const BASE_TypedBuf<double>& last = mUnwrappedPhases.back();
  // Stored columns need not share the new column's height, so only the rows both have are
  // continued.
  int n = std::min(column->GetSize(), last.GetSize());
  double* v = column->Get();
  for (int r = 0; r < n; r++) {
    double ref = last.Get()[r];
    // The reference is first brought into relation to 0, as UnwrapAllPhases does with the first
    // column's values.
    Utils::FindNextPhase(&ref, 0.0);
    Utils::FindNextPhase(&v[r], ref);
  }
}

// Works on a copy that replaces *columns at the end, so running out of memory leaves them as they
// were.
bool ZqSpectrogram3::UnwrapAllPhases(Columns* columns, bool alongTime, bool alongFrequency) {
  if (columns->empty()) return true;
  Columns work;
  if (!CopyColumns(*columns, &work)) return false;
  if (alongTime) {
    int rows = work.front().GetSize();
    // Each row is followed through time on its own, with ref carrying the value just unwrapped
    // into the next column. The columns therefore have to be visited from oldest to newest.
    for (int r = 0; r < rows; r++) {
      double ref = work.front().Get()[r];
      Utils::FindNextPhase(&ref, 0.0);
      for (BASE_TypedBuf<double>& col : work) {
        // A row ends at the first column too short to hold it, since there is no value to carry
        // further.
        if (r >= col.GetSize()) break;
        Utils::FindNextPhase(&col.Get()[r], ref);
        ref = col.Get()[r];
      }
    }
  }
  // Runs on the result of the pass along time, so with both flags on the two unwrappings build on
  // each other.
  if (alongFrequency)
    for (BASE_TypedBuf<double>& col : work) UnwrapLineY(&col);
  *columns = std::move(work);
  return true;
}

void ZqSpectrogram3::UnwrapLineY(BASE_TypedBuf<double>* column) { Utils::UnwrapPhases(column); }

// Height, column limit, display flags and colour map stay as they are.
void ZqSpectrogram3::Reset() {
  mMagns.clear();
  mPhases.clear();
  mUnwrappedPhases.clear();
  mTotalLineNum = 0;
}

// The new size has to be stored before the fill, which reads it. If the fill cannot get memory,
// the store stays empty, as the call to Reset left it.
void ZqSpectrogram3::Reset(int height, int maxCols) {
  Reset();
  mHeight = height;
  mMaxCols = maxCols;
  if (maxCols > 0) FillWithZeros();
}

// As many silent lines as the store keeps, their phases shown as they are:
// built aside and swapped in, so that without memory the store stays as it
// was.
bool ZqSpectrogram3::FillWithZeros() {
  if (mHeight <= 0) return true;
  BASE_TypedBuf<double> zeros, silent;
  // Silence is zero amplitude put through the same conversion as AddLine's magnitudes, so filler
  // columns look like real silent lines.
  if (!zeros.Set(nullptr, mHeight) || !CopyInto(&silent, zeros) || !Utils::AmpToDBNorm(&silent, 1e-15, -120.0))
    return false;
  // A negative limit, which stands for no limit, would turn into a huge size when passed to the
  // containers.
  int cols = std::max(mMaxCols, 0);
  Columns magns(cols), phases(cols), unwrapped;
  for (int i = 0; i < cols; i++) {
    if (!CopyInto(&magns[i], silent) || !CopyInto(&phases[i], zeros)) return false;
  }
  // Without a limit no columns are made, and the unwrapped store simply becomes a plain copy of
  // the stored phases.
  if (!CopyColumns(cols > 0 ? phases : mPhases, &unwrapped)) return false;
  if (cols > 0) {
    std::swap(magns, mMagns);
    std::swap(phases, mPhases);
    mTotalLineNum += cols;
  }
  std::swap(unwrapped, mUnwrappedPhases);
  return true;
}

// Index 0 is the oldest column. The phases are the raw ones, not the unwrapped ones, and *magns is
// replaced last, after both copies have succeeded.
bool ZqSpectrogram3::GetLine(int index, BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases) const {
  if (index < 0 || index >= (int)mMagns.size() || index >= (int)mPhases.size()) return false;
  BASE_TypedBuf<double> m;
  if (!CopyInto(&m, mMagns[index]) || !CopyInto(phases, mPhases[index])) return false;
  *magns = std::move(m);
  return true;
}

// The buffer must hold width * height floats and be aligned for them. Time runs along x from the
// oldest column, and the first image row shows row 0 of the store.
void ZqSpectrogram3::GetImageDataFloat(int width, int height, unsigned char* data) {
  if (mColorMap) {
    mColorMap->SetRange(mRange);
    mColorMap->SetContrast(mContrast);
  }
  if (width <= 0 || height <= 0 || !data) return;
  float* image = reinterpret_cast<float*>(data);
  // Cleared first because the store may have fewer columns or rows than the image; what it does
  // not cover stays 0.
  std::memset(image, 0, sizeof(float) * size_t(width) * size_t(height));
  const Columns* shown = &mMagns;
  double scale = 1.0;
  if (mDisplayDPhases) {
    // A difference of a turn in each direction summed shows as 1.
    if (!ComputeDPhases(mUnwrappedPhases, &mDPhases)) return;  // the image stays blank
    shown = &mDPhases;
    // With one direction a difference of pi shows as 0.5, with both directions the divisor is two
    // turns. The lower bound of 1 avoids a division by zero when neither flag is set.
    scale = 1.0 / (kTurn * std::max(1, int(mDisplayPhasesX) + int(mDisplayPhasesY)));
  }
  // Nothing is stretched to the image: columns beyond the width and rows beyond the height are
  // left out.
  int cols = std::min((int)shown->size(), width);
  int rows = std::min(mHeight, height);
  for (int c = 0; c < cols; c++) {
    const BASE_TypedBuf<double>& col = (*shown)[c];
    int n = std::min(rows, col.GetSize());
    for (int r = 0; r < n; r++) {
      double v = col.Get()[r] * scale;
      image[size_t(r) * width + c] = (float)(v > 1.0 ? 1.0 : v);
    }
  }
}

// Without a colour map this reports success and leaves the table alone.
bool ZqSpectrogram3::GetColormapImageDataRGBA(BASE_TypedBuf<unsigned int>* table) const {
  return !mColorMap || mColorMap->GetDataRGBA(table);
}

void ZqSpectrogram3::SetColorMap(int id) {
  // Ids outside 0..12 leave the current map in place.
  if (id < 0 || id >= 13) return;
  delete mColorMap;
  mColorMap = new ColorMap4(true);
  const Ramp& ramp = kRamps[id];
  for (int i = 0; i < ramp.count; i++) {
    const RampPoint& p = ramp.points[i];
    mColorMap->AddColor(p.r, p.g, p.b, 255, p.position);
  }
  // The new map knows nothing of the current settings, so they are applied again, before Generate
  // builds the table from stops and settings together.
  mColorMap->SetRange(mRange);
  mColorMap->SetContrast(mContrast);
  mColorMap->Generate();
}

void ZqSpectrogram3::SetRange(double range) {
  mRange = range;
  if (mColorMap) mColorMap->SetRange(range);
}

void ZqSpectrogram3::SetContrast(double contrast) {
  mContrast = contrast;
  if (mColorMap) mColorMap->SetContrast(contrast);
}

// Applies to lines added from now on. Stored columns were warped on entry, and their original bins
// are not kept.
void ZqSpectrogram3::SetYLogScale(bool on, double factor) {
  mYLogScale = on;
  mYLogScaleFactor = factor;
}

// True means the flag now has the wanted value, including when it had it already. The flag changes
// only once the whole store has been unwrapped to match, so PushColumn continues columns of the
// same kind; without memory both stay as they were.
bool ZqSpectrogram3::SetDisplayPhasesX(bool on) {
  if (on == mDisplayPhasesX || !Unwrap(on, mDisplayPhasesY)) return on == mDisplayPhasesX;
  mDisplayPhasesX = on;
  return true;
}

bool ZqSpectrogram3::SetDisplayPhasesY(bool on) {
  if (on == mDisplayPhasesY || !Unwrap(mDisplayPhasesX, on)) return on == mDisplayPhasesY;
  mDisplayPhasesY = on;
  return true;
}

// Starts from the raw phases each time, because turning a direction off needs the values from
// before that unwrapping.
bool ZqSpectrogram3::Unwrap(bool alongTime, bool alongFrequency) {
  Columns work;
  if (!CopyColumns(mPhases, &work) || !UnwrapAllPhases(&work, alongTime, alongFrequency)) return false;
  std::swap(work, mUnwrappedPhases);
  return true;
}

bool ZqSpectrogram3::PhasesToStdVector(const Columns& columns, std::vector<BASE_TypedBuf<double>>* out) {
  return CopyColumns(columns, out);
}

bool ZqSpectrogram3::StdVectorToPhases(const std::vector<BASE_TypedBuf<double>>& columns, Columns* out) {
  return CopyColumns(columns, out);
}

double ZqSpectrogram3::ComputeMaxPhaseValue(const Columns& columns) const {
  if (columns.empty() || !(mDisplayPhasesX || mDisplayPhasesY)) return 0.0;
  const BASE_TypedBuf<double>& last = columns.back();
  int n = last.GetSize();
  // With both directions on, values rise along time and along frequency, so the maximum is the top
  // row of the newest column.
  if (mDisplayPhasesX && mDisplayPhasesY) return n > 0 ? last.Get()[n - 1] : 0.0;
  // Along time the newest column is the highest in every row; along
  // frequency each column rises to its top row.
  double largest = -HUGE_VAL;
  if (mDisplayPhasesX) {
    for (int r = 0; r < n; r++) largest = std::max(largest, last.Get()[r]);
  } else {
    for (const BASE_TypedBuf<double>& col : columns)
      if (col.GetSize() > 0) largest = std::max(largest, col.Get()[col.GetSize() - 1]);
  }
  // Still the start value when no row was looked at, as with empty columns; 0 is reported then.
  return largest == -HUGE_VAL ? 0.0 : largest;
}

namespace {
// Zero columns of the same sizes as columns; false when one cannot be had.
bool ZerosLike(const ZqSpectrogram3::Columns& columns, ZqSpectrogram3::Columns* zeros) {
  // Matching the sizes column by column lets the difference methods index the result with the rows
  // of their input.
  zeros->resize(columns.size());
  for (size_t c = 0; c < columns.size(); c++) {
    if (!SetValues<double>(&(*zeros)[c], nullptr, columns[c].GetSize())) return false;
  }
  return true;
}
}  // namespace

// Column 0 has no predecessor and stays 0. Columns {1, 3} and {4, 3.5} give {0, 0} and {3, 0.5};
// rows that only one of two neighbours has stay 0 too.
bool ZqSpectrogram3::ComputeDPhasesX(const Columns& phases, Columns* dphases) {
  Columns out;
  if (!ZerosLike(phases, &out)) return false;
  for (size_t c = 1; c < phases.size(); c++) {
    const BASE_TypedBuf<double>& col = phases[c];
    const BASE_TypedBuf<double>& prev = phases[c - 1];
    int n = std::min(col.GetSize(), prev.GetSize());
    for (int r = 0; r < n; r++) out[c].Get()[r] = std::fabs(col.Get()[r] - prev.Get()[r]);
  }
  *dphases = std::move(out);
  return true;
}

// Row 0 has no lower neighbour and stays 0: a column of 1, 4, 2 gives 0, 3, 2.
bool ZqSpectrogram3::ComputeDPhasesY(const Columns& phases, Columns* dphases) {
  Columns out;
  if (!ZerosLike(phases, &out)) return false;
  for (size_t c = 0; c < phases.size(); c++) {
    const double* v = phases[c].Get();
    for (int r = 1; r < phases[c].GetSize(); r++) out[c].Get()[r] = std::fabs(v[r] - v[r - 1]);
  }
  *dphases = std::move(out);
  return true;
}

// Chooses by the display flags: zeros for neither, one direction's differences for one, and their
// sum for both. That sum is why GetImageDataFloat divides by two turns when both flags are on.
bool ZqSpectrogram3::ComputeDPhases(const Columns& phases, Columns* dphases) const {
  Columns out;
  if (!mDisplayPhasesX && !mDisplayPhasesY) {
    if (!ZerosLike(phases, &out)) return false;
    *dphases = std::move(out);
    return true;
  }
  if (!mDisplayPhasesX) return ComputeDPhasesY(phases, dphases);
  Columns alongFrequency;
  if (mDisplayPhasesY && !ComputeDPhasesY(phases, &alongFrequency)) return false;
  if (!ComputeDPhasesX(phases, &out)) return false;
  // This container is empty when only the time direction is on, so the loop then does nothing.
  // Otherwise it has the shape of out, as both were sized from phases.
  for (size_t c = 0; c < alongFrequency.size(); c++)
    for (int r = 0; r < alongFrequency[c].GetSize(); r++) out[c].Get()[r] += alongFrequency[c].Get()[r];
  *dphases = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------
// Debug dumps and loads.

namespace {

// A null name counts as empty, since a std::string must not be built from a null pointer.
std::string Named(const char* name, const char* suffix) { return std::string(name ? name : "") + suffix; }

FILE* OpenDebugFile(const std::string& fileName, const char* mode) {
  char path[512];
  // The last argument tells GetPath whether the file is to be written, judged by the first letter
  // of the mode.
  if (!Debug::GetPath(fileName.c_str(), path, mode[0] == 'w')) return nullptr;
  return fopen(path, mode);
}

bool WriteColumns(const std::string& fileName, const ZqSpectrogram3::Columns& columns) {
  FILE* f = OpenDebugFile(fileName, "w");
  if (!f) return false;
  BASE_CNumbers c;
  bool ok = true;
  for (const BASE_TypedBuf<double>& col : columns) {
    // %g prints six significant digits, so 0.123456789 comes back from a load as 0.123457. After
    // the first failed write nothing more is printed.
    for (int r = 0; ok && r < col.GetSize(); r++) ok = fprintf(f, "%g ", col.Get()[r]) > 0;
    ok = ok && fputc('\n', f) != EOF;
  }
  // fclose stands first so that the file is closed even after a failure. Its result counts because
  // buffered text may only fail to reach the disk here.
  return fclose(f) == 0 && ok;
}

// One column per line; false when the file is missing, a line holds
// something else than numbers, or the lines differ in length.
bool ReadColumns(const std::string& fileName, ZqSpectrogram3::Columns* columns) {
  FILE* f = OpenDebugFile(fileName, "r");
  if (!f) return false;
  BASE_CNumbers c;
  char* line = nullptr;
  size_t capacity = 0;
  bool ok = true;
  std::vector<double> values;
  // getline allocates and enlarges the buffer itself, so one buffer serves all lines and is freed
  // once after the loop.
  while (ok && getline(&line, &capacity, f) >= 0) {
    values.clear();
    char* p = line;
    for (char* end;; p = end) {
      double v = strtod(p, &end);
      // strtod leaves end at p when it finds no further number, which ends the line with p at the
      // first unread character.
      if (end == p) break;
      values.push_back(v);
    }
    p += strspn(p, " \t\r\n");
    // Only white space may remain: "1 2 x" stops at the x and fails. Blank lines fail as well, and
    // each later line must match the first column's length.
    ok = *p == '\0' && !values.empty() && values.size() <= size_t(INT32_MAX) &&
         (columns->empty() || int(values.size()) == columns->front().GetSize());
    BASE_TypedBuf<double> col;
    ok = ok && col.Set(values.data(), int(values.size()));
    if (ok) columns->push_back(std::move(col));
  }
  free(line);
  fclose(f);
  return ok && !columns->empty();
}

// A display magnitude (0..1) and a phase as pixmap components of maxValue.
unsigned short Component(double v, int maxValue) {
  // Written as a negation so that NaN gives 0 as well. For other values 0.5 with maxValue 255 is
  // 127.5, rounded to 128.
  if (!(v > 0)) return 0;
  return (unsigned short)std::lround(std::min(v, 1.0) * maxValue);
}
// The fourth root gives quiet values more of the steps: 0.0625 becomes 0.5 and is stored as 128 of
// 255. ImageToSpectrogram reverses it with a fourth power, getting about 0.0635 back.
unsigned short MagnitudeComponent(double magn, int maxValue) { return Component(std::sqrt(std::sqrt(magn)), maxValue); }
unsigned short PhaseComponent(double phase, int maxValue) {
  // Whole turns are lost here: phases 0 and 2 pi both land in the middle of the range, at 128 of
  // 255.
  double turn = std::remainder(phase, kTurn);  // -pi..pi
  return Component((turn + M_PI) / kTurn, maxValue);
}

// A value's 32-bit float pattern as two 16-bit components, and back.
void FloatBits(double v, unsigned short* high, unsigned short* low) {
  // Narrowing to float is the only loss; the bits then travel unchanged. 1.0 has the pattern
  // 0x3F800000, so high is 0x3F80 and low is 0.
  float f = (float)v;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  *high = (unsigned short)(bits >> 16);
  *low = (unsigned short)(bits & 0xffff);
}
double BitsFloat(unsigned short high, unsigned short low) {
  // The high half is widened before the shift, as moving a 16-bit value up by 16 could overflow a
  // signed int.
  uint32_t bits = uint32_t(high) << 16 | low;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Pixmaps put the highest row at the top.
size_t PixelAt(int column, int row, int width, int height) { return (size_t(height - 1 - row) * width + column) * 3; }

// Accepts null, so the loaders can pass on whatever reading gave them. An image may lack one of
// its two pixel arrays, and free ignores a null pointer.
void FreeImage(PPMFile::_PPMImage* image) {
  if (!image) return;
  free(image->data);
  free(image->data16);
  free(image);
}

PPMFile::_PPMImage* ReadDebugPixmap(const std::string& fileName, bool sixteenBits) {
  char path[512];
  if (!Debug::GetPath(fileName.c_str(), path, false)) return nullptr;
  return sixteenBits ? PPMFile::ReadPPM16(path) : PPMFile::ReadPPM(path);
}

// A new store of the image's size whose column c, row r comes from
// decode(pixel index).
template <class Decode>
ZqSpectrogram3* StoreFromPixels(int width, int height, Decode decode) {
  // The limit of -1 makes the store start without silent columns and keep all that are added, so
  // it ends up with exactly width columns. The unique_ptr frees it on the early returns; on
  // success the caller owns it.
  std::unique_ptr<ZqSpectrogram3> store(new ZqSpectrogram3(height, -1));
  for (int c = 0; c < width; c++) {
    BASE_TypedBuf<double> magns, phases;
    if (!magns.Resize(height) || !phases.Resize(height)) return nullptr;
    for (int r = 0; r < height; r++) decode(PixelAt(c, r, width, height), &magns.Get()[r], &phases.Get()[r]);
    if (!store->AddColumn(std::move(magns), std::move(phases))) return nullptr;
  }
  return store.release();
}

}  // namespace

// Takes columns already in display form, so no warp, decimation or dB conversion is applied. Both
// must have exactly mHeight values, otherwise the store is unchanged.
bool ZqSpectrogram3::AddColumn(BASE_TypedBuf<double>&& magns, BASE_TypedBuf<double>&& phases) {
  return magns.GetSize() == mHeight && phases.GetSize() == mHeight && PushColumn(&magns, &phases);
}

bool ZqSpectrogram3::Save(const char* name) const {
  bool magns = WriteColumns(Named(name, "-magns.txt"), mMagns);
  // The phases are written even when the magnitudes failed, because the earlier result is tested
  // last.
  return WriteColumns(Named(name, "-phases.txt"), mPhases) && magns;
}

ZqSpectrogram3* ZqSpectrogram3::Load(const char* name) {
  Columns magns, phases;
  // ReadColumns succeeds only with at least one column and equal lengths within a file, so front()
  // is valid here and comparing the first columns covers the rest.
  if (!ReadColumns(Named(name, "-magns.txt"), &magns) || !ReadColumns(Named(name, "-phases.txt"), &phases) ||
      magns.size() != phases.size() || magns.front().GetSize() != phases.front().GetSize()) {
    return nullptr;
  }
  std::unique_ptr<ZqSpectrogram3> store(new ZqSpectrogram3(magns.front().GetSize(), -1));
  for (size_t c = 0; c < magns.size(); c++) {
    if (!store->AddColumn(std::move(magns[c]), std::move(phases[c]))) return nullptr;
  }
  return store.release();
}

bool ZqSpectrogram3::SavePixmap(const char* name, int maxValue) const {
  int width = GetNumCols(), height = mHeight;
  if (width <= 0 || height <= 0) return false;
  // Zero-filled, so the blue component and the rows a short column lacks come out as 0. The
  // product is formed in size_t to keep large images from overflowing int.
  std::vector<unsigned short> rgb(size_t(width) * height * 3, 0);
  for (int c = 0; c < width; c++) {
    int n = std::min({height, mMagns[c].GetSize(), mPhases[c].GetSize()});
    for (int r = 0; r < n; r++) {
      unsigned short* pixel = &rgb[PixelAt(c, r, width, height)];
      // Red carries the magnitude and green the phase, the layout ImageToSpectrogram reads back.
      pixel[0] = MagnitudeComponent(mMagns[c].Get()[r], maxValue);
      pixel[1] = PhaseComponent(mPhases[c].Get()[r], maxValue);
    }
  }
  return PPMFile::SavePPMBinary(name, rgb.data(), width, height, maxValue);
}

bool ZqSpectrogram3::SavePPM(const char* name) const { return SavePixmap(name, 255); }
bool ZqSpectrogram3::SavePPM16(const char* name) const { return SavePixmap(name, 65535); }

// Spreads each value's float bits over red and green of a 16-bit pixmap, one file for magnitudes
// and one for phases. Unlike SavePixmap, it keeps values outside 0..1 and whole turns of phase.
bool ZqSpectrogram3::SavePPM32(const char* name) const {
  int width = GetNumCols(), height = mHeight;
  if (width <= 0 || height <= 0) return false;
  std::vector<unsigned short> magns(size_t(width) * height * 3, 0), phases(magns.size(), 0);
  for (int c = 0; c < width; c++) {
    int n = std::min({height, mMagns[c].GetSize(), mPhases[c].GetSize()});
    for (int r = 0; r < n; r++) {
      size_t at = PixelAt(c, r, width, height);
      FloatBits(mMagns[c].Get()[r], &magns[at], &magns[at + 1]);
      FloatBits(mPhases[c].Get()[r], &phases[at], &phases[at + 1]);
    }
  }
  // The maximum of 65535 lets all 16 bits of a component be used. As in Save, the second file is
  // written even if the first failed.
  bool m = PPMFile::SavePPMBinary(Named(name, "-magns.ppm").c_str(), magns.data(), width, height, 65535);
  return PPMFile::SavePPMBinary(Named(name, "-phases.ppm").c_str(), phases.data(), width, height, 65535) && m;
}

ZqSpectrogram3* ZqSpectrogram3::LoadPixmap(const char* name, bool sixteenBits) {
  PPMFile::_PPMImage* image = ReadDebugPixmap(Named(name, ""), sixteenBits);
  // The store gets its own decoded columns, so the image can be freed right after, whether or not
  // a store was made.
  ZqSpectrogram3* store = ImageToSpectrogram(image);
  FreeImage(image);
  return store;
}

ZqSpectrogram3* ZqSpectrogram3::LoadPPM(const char* name) { return LoadPixmap(name, false); }
ZqSpectrogram3* ZqSpectrogram3::LoadPPM16(const char* name) { return LoadPixmap(name, true); }

ZqSpectrogram3* ZqSpectrogram3::LoadPPM32(const char* name) {
  PPMFile::_PPMImage* magns = ReadDebugPixmap(Named(name, "-magns.ppm"), true);
  PPMFile::_PPMImage* phases = ReadDebugPixmap(Named(name, "-phases.ppm"), true);
  // Either image may be null at this point; ImagesToSpectrogram checks both and then returns null.
  ZqSpectrogram3* store = ImagesToSpectrogram(magns, phases);
  FreeImage(magns);
  FreeImage(phases);
  return store;
}

ZqSpectrogram3* ZqSpectrogram3::ImageToSpectrogram(const PPMFile::_PPMImage* image) {
  if (!image || image->x <= 0 || image->y <= 0 || (!image->data && !image->data16)) return nullptr;
  // The 16-bit array takes precedence when present, here and in value below, so the scale and the
  // samples agree.
  double maxValue = image->data16 ? 65535.0 : 255.0;
  auto value = [image](size_t i) { return image->data16 ? image->data16[i] : image->data[i]; };
  return StoreFromPixels(image->x, image->y, [&](size_t at, double* magn, double* phase) {
    // The fourth power undoes the fourth root of MagnitudeComponent, and the phase is spread from
    // 0..1 back over -pi..pi.
    double red = value(at) / maxValue;
    *magn = red * red * red * red;
    *phase = value(at + 1) / maxValue * kTurn - M_PI;
  });
}

ZqSpectrogram3* ZqSpectrogram3::ImagesToSpectrogram(const PPMFile::_PPMImage* magns, const PPMFile::_PPMImage* phases) {
  // Both pixmaps must be 16-bit, as half of a float pattern does not fit 8 bits, and equal in
  // size, because one pixel index is used for both.
  if (!magns || !phases || !magns->data16 || !phases->data16 || magns->x != phases->x || magns->y != phases->y ||
      magns->x <= 0 || magns->y <= 0) {
    return nullptr;
  }
  return StoreFromPixels(magns->x, magns->y, [&](size_t at, double* magn, double* phase) {
    *magn = BitsFloat(magns->data16[at], magns->data16[at + 1]);
    *phase = BitsFloat(phases->data16[at], phases->data16[at + 1]);
  });
}
